// KEApplicationServer: one running editor per user. A second launch hands the files it was given to the
// running editor over a local socket in the user's runtime folder (only the user may connect) and ends; the
// running editor opens them. The message is one line of JSON, an array of absolute paths; the answer is
// "ok". A URL of the application's own schemes ("lattix-docs:", "lattix-legal:") travels in place of a
// path, as it is. Both ends bound the time they wait, and the server bounds what it reads (it is outside input).
// Main thread only.

#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class QLocalServer;
class QLocalSocket;

class KEApplicationServer final : public QObject {
  public:
    static constexpr qint64 kMaximumMessageBytes = 256 * 1024;
    static constexpr std::size_t kMaximumPaths = 1024;
    static constexpr std::chrono::milliseconds kTimeout{5000};

    // The socket's path: in $XDG_RUNTIME_DIR when set, else the temporary folder, named for the user.
    static QString defaultName();

    // Hands `paths` (made absolute) to an editor listening at `name`. True when it took them.
    static bool handOff(const QString& name, const std::vector<std::filesystem::path>& paths);

    // Whether `text` is a URL of the application's own schemes rather than a path.
    static bool isApplicationURL(std::string_view text);

    // The paths of one message; none when it is not an array of at most kMaximumPaths absolute paths (or
    // application URLs).
    static std::optional<std::vector<std::filesystem::path>> parseMessage(const QByteArray& message);

    // `open` is called with the paths each later launch hands over.
    explicit KEApplicationServer(std::function<void(const std::vector<std::filesystem::path>&)> open,
                                 QObject* parent = nullptr);
    ~KEApplicationServer() override;

    // Listens at `name`, taking over a socket that no editor answers any more. False when another editor
    // listens there or the socket cannot be made.
    bool listen(const QString& name);

  private:
    void accept(QLocalSocket* socket);

    std::function<void(const std::vector<std::filesystem::path>&)> open_;
    QLocalServer* server_;
};
