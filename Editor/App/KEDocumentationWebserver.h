// KEDocumentationWebserver: serves the documentation folder over HTTP on the loopback interface, on a port
// the system picks, so that a browser could read the pages by an http URL. Nothing in the program asks for
// it yet: the documentation window reads the same pages through its in-process scheme.
//
// One shared server at a time: sharedServer() hands out the current one while someone keeps it, and a new
// one (with a new port) after the last owner let it go. It answers GET and HEAD for the files of the folder
// (the same rules as the in-process scheme: nothing outside the folder), one request per connection; a
// request head is bounded in size and time. Main thread (it runs on the main event loop).

#pragma once

#include "KEDocumentationURLProtocol.h"

#include <QObject>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <memory>

class QTcpServer;
class QTcpSocket;

class KEDocumentationWebserver final : public QObject {
  public:
    static constexpr qint64 kMaximumRequestBytes = 8 * 1024;
    static constexpr int kRequestTimeoutMilliseconds = 10000;

    // The current server, or a new one serving `htmlFolder` when there is none.
    static std::shared_ptr<KEDocumentationWebserver> sharedServer(const std::filesystem::path& htmlFolder);

    explicit KEDocumentationWebserver(std::filesystem::path htmlFolder);
    ~KEDocumentationWebserver() override;

    // 0 when no port could be had; the server then answers nothing.
    std::uint16_t port() const { return port_; }
    bool isListening() const;
    QUrl documentationURLForPath(const QString& path) const;
    QUrl documentationURL() const;

  private:
    void accept(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& head);

    KEDocumentationURLProtocol pages_;
    QTcpServer* server_;
    std::uint16_t port_ = 0;
};
