#include "KEDocumentationWebserver.h"

#include "Outcome/KELog.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <variant>

namespace fs = std::filesystem;

namespace {

std::weak_ptr<KEDocumentationWebserver>& currentServer() {
    static std::weak_ptr<KEDocumentationWebserver> server;
    return server;
}

QByteArray statusLine(int code) {
    switch (code) {
    case 200:
        return "HTTP/1.0 200 OK";
    case 400:
        return "HTTP/1.0 400 Bad Request";
    case 404:
        return "HTTP/1.0 404 Not Found";
    case 405:
        return "HTTP/1.0 405 Method Not Allowed";
    default:
        return "HTTP/1.0 500 Internal Server Error";
    }
}

void reply(QTcpSocket* socket, int code, const QByteArray& type, const QByteArray& body, bool withBody) {
    QByteArray response = statusLine(code) + "\r\nContent-Type: " + type +
                          "\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\nX-Content-Type-Options: nosniff\r\n\r\n";
    if (withBody) {
        response += body;
    }
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace

std::shared_ptr<KEDocumentationWebserver> KEDocumentationWebserver::sharedServer(const fs::path& htmlFolder) {
    if (std::shared_ptr<KEDocumentationWebserver> server = currentServer().lock()) {
        return server;
    }
    auto server = std::make_shared<KEDocumentationWebserver>(htmlFolder);
    currentServer() = server;
    return server;
}

KEDocumentationWebserver::KEDocumentationWebserver(fs::path htmlFolder)
    : pages_(std::move(htmlFolder)), server_(new QTcpServer(this)) {
    // Loopback only, on a port the system picks while binding: nothing can take it in between.
    if (server_->listen(QHostAddress::LocalHost, 0)) {
        port_ = server_->serverPort();
    } else {
        KELog("The documentation web server could not listen: " + server_->errorString().toStdString());
    }
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            accept(socket);
        }
    });
}

KEDocumentationWebserver::~KEDocumentationWebserver() {
    server_->close();
}

bool KEDocumentationWebserver::isListening() const {
    return server_->isListening();
}

QUrl KEDocumentationWebserver::documentationURLForPath(const QString& path) const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port_);
    url.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    return url;
}

QUrl KEDocumentationWebserver::documentationURL() const {
    return documentationURLForPath(QStringLiteral("documentation/"));
}

void KEDocumentationWebserver::accept(QTcpSocket* socket) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    QTimer::singleShot(kRequestTimeoutMilliseconds, socket, [socket] { socket->abort(); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->read(kMaximumRequestBytes + 1 - buffer->size());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer->size() > kMaximumRequestBytes) {
                reply(socket, 400, "text/plain", "Request too large\n", true);
            }
            return;
        }
        const QByteArray head = buffer->left(end);
        buffer->clear();
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        answer(socket, head);
    });
}

void KEDocumentationWebserver::answer(QTcpSocket* socket, const QByteArray& head) {
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QList<QByteArray> parts = (lineEnd < 0 ? head : head.first(lineEnd)).split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.")) {
        reply(socket, 400, "text/plain", "Bad request\n", true);
        return;
    }
    const bool headOnly = parts[0] == "HEAD";
    if (parts[0] != "GET" && !headOnly) {
        reply(socket, 405, "text/plain", "Only GET and HEAD\n", true);
        return;
    }
    const QUrl target(QString::fromLatin1(parts[1]));
    if (!target.isValid() || !parts[1].startsWith('/')) {
        reply(socket, 400, "text/plain", "Bad request\n", true);
        return;
    }
    const auto loaded = pages_.loadPath(target.path(QUrl::FullyDecoded));
    if (const auto* page = std::get_if<KEDocumentationResponse>(&loaded)) {
        reply(socket, 200, page->mimeType.toLatin1(), page->data, !headOnly);
    } else {
        reply(socket, 404, "text/plain", "Not found\n", !headOnly);
    }
}
