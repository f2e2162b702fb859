// The real page loader on a real (virtual) display: a Qt WebEngine page against a small HTTP server on
// 127.0.0.1. It checks what the fake loader stands for: the start and end of main-frame loads, the HTTP
// status, the page's text, and cookies going both ways between the jar and the engine's profile.

#include "Gatepass/OVCookieJar.h"
#include "Gatepass/OVPageLoader.h"

#include "private_home.h"

#include <QApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

class TinyServer {
  public:
    TinyServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    QByteArray cookiesSentToToken;

  private:
    void answer(QTcpSocket* socket) {
        const QByteArray request = socket->readAll();
        const QByteArray path = request.split(' ').value(1);
        QByteArray status = "200 OK";
        QByteArray headers;
        QByteArray body = "<html><body>nothing</body></html>";
        if (path == "/backlot/api/dtsg") {
            for (const QByteArray& line : request.split('\n')) {
                if (line.toLower().startsWith("cookie:")) {
                    cookiesSentToToken = line.mid(7).trimmed();
                }
            }
            headers = "Set-Cookie: xtrn=granted; Path=/\r\nContent-Type: text/plain\r\n";
            body = R"(for (;;);{"token":"T","expire":1900000000})";
        } else if (path == "/missing") {
            status = "404 Not Found";
        } else if (path == "/favicon.ico") {
            status = "404 Not Found";
        }
        socket->write("HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
};

class Recorder final : public OVPageLoaderClient {
  public:
    void pageLoadStarted(const std::string& url) override { started.push_back(url); }
    void pageLoadFinished(const OVLoadedPage& page) override {
        finished = page;
        loop.quit();
    }
    std::vector<std::string> started;
    std::optional<OVLoadedPage> finished;
    QEventLoop loop;
};

OVLoadedPage load(OVPageLoader& loader, Recorder& recorder, const std::string& url) {
    recorder.finished.reset();
    loader.load(url);
    // A bound so that a broken engine fails the test instead of hanging it; not a speed check.
    QTimer::singleShot(60'000, &recorder.loop, [&] { recorder.loop.quit(); });
    recorder.loop.exec();
    return recorder.finished.value_or(OVLoadedPage{});
}

TEST(WebEnginePageLoader, ReportsStatusTextAndSharesCookiesWithTheJar) {
    TinyServer server;
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
    const OVLoginAddresses addresses(
        {"https://m.social.example", "https://www.social.example", origin, "https://www.backlot.example"});
    OVCookieJar jar(addresses);
    ASSERT_TRUE(jar.setCookie({"c_user", "4242", "127.0.0.1", "/", false}));
    const std::unique_ptr<OVPageLoader> loader = OVPageLoader::webEngine(jar, addresses);
    Recorder recorder;
    loader->setClient(&recorder);
    loader->widget()->resize(640, 360);
    loader->widget()->show();

    const OVLoadedPage token = load(*loader, recorder, origin + "/backlot/api/dtsg");
    EXPECT_EQ(token.httpStatus, 200);
    EXPECT_EQ(token.url, origin + "/backlot/api/dtsg");
    EXPECT_EQ(token.body, R"(for (;;);{"token":"T","expire":1900000000})");
    EXPECT_EQ(server.cookiesSentToToken, "c_user=4242");
    ASSERT_FALSE(recorder.started.empty());
    EXPECT_EQ(recorder.started.back(), origin + "/backlot/api/dtsg");
    const std::optional<OVCookie> granted = jar.cookieWithName("xtrn");
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->value, "granted");

    const OVLoadedPage missing = load(*loader, recorder, origin + "/missing");
    EXPECT_EQ(missing.httpStatus, 404);
    loader->setClient(nullptr);
}

} // namespace

int main(int argc, char** argv) {
    kelvo::testing::usePrivateHome();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
