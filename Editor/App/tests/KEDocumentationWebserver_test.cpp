#include "KEDocumentationWebserver.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class DocumentationWebserverTest : public testing::Test {
  protected:
    void SetUp() override {
        html_ = fs::path(folder_.path().toStdString()) / "html";
        fs::create_directories(html_ / "documentation");
        std::ofstream(html_ / "documentation" / "index.html") << "<h1>Start</h1>";
        std::ofstream(fs::path(folder_.path().toStdString()) / "secret.txt") << "secret";
    }
    // Sends the request and waits for the whole answer (the server closes the connection after it).
    static QByteArray ask(const KEDocumentationWebserver& server, const QByteArray& request) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        if (!socket.waitForConnected(5000)) {
            return {};
        }
        socket.write(request);
        QByteArray answer;
        for (int i = 0; i < 100 && socket.state() != QAbstractSocket::UnconnectedState; ++i) {
            closed.wait(50);
            answer += socket.readAll();
        }
        return answer + socket.readAll();
    }
    QTemporaryDir folder_;
    fs::path html_;
};

TEST_F(DocumentationWebserverTest, SharedServerIsOneWhileOwned) {
    std::shared_ptr<KEDocumentationWebserver> first = KEDocumentationWebserver::sharedServer(html_);
    std::shared_ptr<KEDocumentationWebserver> second = KEDocumentationWebserver::sharedServer(html_);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->isListening());
    EXPECT_NE(first->port(), 0);
    first.reset();
    second.reset();
    std::shared_ptr<KEDocumentationWebserver> third = KEDocumentationWebserver::sharedServer(html_);
    EXPECT_TRUE(third->isListening());
    EXPECT_EQ(third->documentationURL().host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(third->documentationURL().path(), QStringLiteral("/documentation/"));
}

TEST_F(DocumentationWebserverTest, ServesPagesOfTheFolderOnly) {
    KEDocumentationWebserver server(html_);
    struct Case {
        QByteArray request;
        QByteArray status;
        QByteArray body;
    };
    const Case cases[] = {
        {"GET /documentation/ HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.0 200 OK", "<h1>Start</h1>"},
        {"HEAD /documentation/index.html HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", ""},
        {"GET /documentation/missing.html HTTP/1.1\r\n\r\n", "HTTP/1.0 404 Not Found", "Not found\n"},
        {"GET /../secret.txt HTTP/1.1\r\n\r\n", "HTTP/1.0 404 Not Found", "Not found\n"},
        {"GET /%2e%2e/secret.txt HTTP/1.1\r\n\r\n", "HTTP/1.0 404 Not Found", "Not found\n"},
        {"POST /documentation/ HTTP/1.1\r\n\r\n", "HTTP/1.0 405 Method Not Allowed", "Only GET and HEAD\n"},
        {"nonsense\r\n\r\n", "HTTP/1.0 400 Bad Request", "Bad request\n"},
    };
    for (const Case& c : cases) {
        const QByteArray answer = ask(server, c.request);
        EXPECT_TRUE(answer.startsWith(c.status)) << c.request.toStdString() << " -> " << answer.toStdString();
        const qsizetype bodyAt = answer.indexOf("\r\n\r\n");
        ASSERT_GE(bodyAt, 0) << c.request.toStdString();
        EXPECT_EQ(answer.mid(bodyAt + 4), c.body) << c.request.toStdString();
    }
}

TEST_F(DocumentationWebserverTest, OversizedRequestHeadIsRefused) {
    KEDocumentationWebserver server(html_);
    const QByteArray answer =
        ask(server, "GET /documentation/ HTTP/1.1\r\nX: " +
                        QByteArray(KEDocumentationWebserver::kMaximumRequestBytes + 10, 'a') + "\r\n\r\n");
    EXPECT_TRUE(answer.startsWith("HTTP/1.0 400 Bad Request")) << answer.left(40).toStdString();
}

TEST_F(DocumentationWebserverTest, URLsNameTheLoopbackAndThePort) {
    KEDocumentationWebserver server(html_);
    EXPECT_EQ(server.documentationURLForPath("documentation/page.html").toString(),
              QStringLiteral("http://127.0.0.1:%1/documentation/page.html").arg(server.port()));
}

} // namespace
