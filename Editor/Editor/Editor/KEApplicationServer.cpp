#include "Editor/KEApplicationServer.h"

#include "Document/KEFileName.h"
#include "Outcome/KELog.h"

#include "Base/utf8.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Where the folder is shared (the temporary folder), a socket of another user is never spoken to.
bool ownedByAnotherUser(const QString& name) {
    struct stat status {};
    return ::lstat(QFile::encodeName(name).constData(), &status) == 0 && status.st_uid != ::getuid();
}

} // namespace

QString KEApplicationServer::defaultName() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::tempPath();
    }
    return QDir(folder).filePath(QStringLiteral("lattix-loft-%1.socket").arg(::getuid()));
}

bool KEApplicationServer::handOff(const QString& name, const std::vector<fs::path>& paths) {
    if (ownedByAnotherUser(name)) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(static_cast<int>(kTimeout.count()))) {
        return false;
    }
    QJsonArray array;
    for (const fs::path& path : paths) {
        std::error_code error;
        const std::string item =
            isApplicationURL(path.string()) ? path.string() : fs::absolute(path, error).string();
        // A name that is not UTF-8 goes as a "file:" URL of its bytes, which JSON's text carries unchanged.
        array.push_back(kelvo::engine::isValidUtf8(item)
                            ? QString::fromStdString(item)
                            : QString::fromLatin1(KEURLOfFileName(item).toEncoded()));
    }
    QByteArray message = QJsonDocument(array).toJson(QJsonDocument::Compact);
    message.append('\n');
    socket.write(message);
    if (!socket.waitForBytesWritten(static_cast<int>(kTimeout.count()))) {
        return false;
    }
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(static_cast<int>(kTimeout.count()))) {
        answer += socket.readAll();
        if (answer.size() > 16) {
            break;
        }
    }
    return answer.startsWith("ok\n");
}

bool KEApplicationServer::isApplicationURL(std::string_view text) {
    return text.starts_with("lattix-docs:") || text.starts_with("lattix-legal:");
}

std::optional<std::vector<fs::path>> KEApplicationServer::parseMessage(const QByteArray& message) {
    if (message.size() > kMaximumMessageBytes) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() ||
        static_cast<std::size_t>(document.array().size()) > kMaximumPaths) {
        return std::nullopt;
    }
    std::vector<fs::path> paths;
    for (const QJsonValue& value : document.array()) {
        const QString path = value.toString();
        if (!value.isString() || path.contains(QChar(0))) {
            return std::nullopt;
        }
        if (path.startsWith(QLatin1String("file:///"))) {
            const std::string bytes = KEFileNameOfURL(QUrl(path));
            if (bytes.empty() || bytes.front() != '/' || bytes.find('\0') != std::string::npos) {
                return std::nullopt;
            }
            paths.emplace_back(bytes);
            continue;
        }
        if (!(path.startsWith('/') || isApplicationURL(path.toStdString()))) {
            return std::nullopt;
        }
        paths.emplace_back(path.toStdString());
    }
    return paths;
}

KEApplicationServer::KEApplicationServer(std::function<void(const std::vector<fs::path>&)> open,
                                         QObject* parent)
    : QObject(parent), open_(std::move(open)), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            accept(socket);
        }
    });
}

KEApplicationServer::~KEApplicationServer() = default;

bool KEApplicationServer::listen(const QString& name) {
    // Listening puts a new socket in place of whatever is at `name`, so an editor that answers there is
    // asked first. What is left there without an answer (an editor that ended) is replaced.
    if (ownedByAnotherUser(name)) {
        KELog("Another user's socket is in the way of " + name.toStdString() +
              "; not listening for other launches");
        return false;
    }
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500)) {
        return false;
    }
    if (server_->listen(name)) {
        return true;
    }
    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(name);
        if (server_->listen(name)) {
            return true;
        }
    }
    KELog("Could not listen for other launches: " + server_->errorString().toStdString());
    return false;
}

void KEApplicationServer::accept(QLocalSocket* socket) {
    socket->setParent(this);
    auto* buffer = new QByteArray;
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    const auto finish = [socket, buffer, timer] {
        timer->stop();
        delete buffer;
        socket->disconnect();
        socket->disconnectFromServer();
        socket->deleteLater();
    };
    connect(timer, &QTimer::timeout, socket, finish);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer, finish] {
        buffer->append(socket->readAll());
        if (buffer->size() > kMaximumMessageBytes) {
            KELog("A launch handed over a message that is too large; ignored");
            return finish();
        }
        const qsizetype end = buffer->indexOf('\n');
        if (end < 0) {
            return;
        }
        const std::optional<std::vector<fs::path>> paths = parseMessage(buffer->left(end));
        if (!paths) {
            KELog("A launch handed over a message that is not a list of paths; ignored");
            return finish();
        }
        socket->write("ok\n");
        socket->flush();
        socket->waitForBytesWritten(100);
        finish();
        open_(*paths);
    });
    connect(socket, &QLocalSocket::disconnected, socket, finish);
    timer->start(static_cast<int>(kTimeout.count()));
}
