#include "Resources/KEFileTracker.h"

#include "Outcome/KELog.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Changes of entries of the watched folder (by name) and of the folder itself.
constexpr std::uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

std::string KEStandardizedPath(const std::string& path) {
    std::string expanded = path;
    if (!expanded.empty() && expanded[0] == '~' && (expanded.size() == 1 || expanded[1] == '/')) {
        if (const char* home = std::getenv("HOME")) {
            expanded = std::string(home) + expanded.substr(1);
        }
    }
    std::string normal = fs::path(expanded).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

class KEFileTrackerThread : public std::enable_shared_from_this<KEFileTrackerThread> {
  public:
    KEFileTrackerThread() {
        inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (inotifyFd_ < 0) {
            KELog("The file tracker cannot watch files: inotify is not available (" + std::to_string(errno) + ")");
        }
    }

    ~KEFileTrackerThread() {
        if (inotifyFd_ >= 0) {
            ::close(inotifyFd_);
        }
        if (wakeFd_ >= 0) {
            ::close(wakeFd_);
        }
    }

    void start() {
        thread_ = std::thread([self = shared_from_this()] { self->main(); });
        threadID_.store(thread_.get_id());
    }

    void hand(std::function<void()> request) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(request));
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }

    // Queued behind the requests handed over before; the thread is joined, or left to end on its own when
    // the tracker goes away on its own thread.
    void cancelAndEnd() {
        hand([this] { cancelled_ = true; });
        if (std::this_thread::get_id() == thread_.get_id()) {
            thread_.detach();
        } else if (thread_.joinable()) {
            thread_.join();
        }
    }

    bool isCurrent() const { return std::this_thread::get_id() == threadID_.load(); }

    void startTracking(KEFileTrackerInfo info) {
        const std::string path = KEStandardizedPath(info.fileURL);
        std::error_code error;
        if (!fs::exists(path, error)) {
            return;
        }
        if (streams_.find(info.fileURL) == streams_.end()) {
            const std::optional<int> watch = addFolderWatch(fs::path(path).parent_path().string());
            if (!watch) {
                return;
            }
            streams_[info.fileURL] = Stream{path, *watch};
        }
        infosByPathAndIdentifier_[path][info.resourceID] = std::move(info);
    }

    void stopTracking(const KEFileTrackerInfo& info) {
        const auto stream = streams_.find(info.fileURL);
        if (stream == streams_.end()) {
            return;
        }
        const std::string path = KEStandardizedPath(info.fileURL);
        if (auto infos = infosByPathAndIdentifier_.find(path); infos != infosByPathAndIdentifier_.end()) {
            infos->second.erase(info.resourceID);
            if (!infos->second.empty()) {
                return; // another resource still watches the file through this stream
            }
            infosByPathAndIdentifier_.erase(infos);
        }
        removeFolderWatch(stream->second.watch);
        streams_.erase(stream);
    }

  private:
    struct Stream {
        std::string path; // standardized
        int watch = -1;
    };
    struct FolderWatch {
        std::string folder;
        int uses = 0;
    };

    std::optional<int> addFolderWatch(const std::string& folder) {
        if (inotifyFd_ < 0) {
            return std::nullopt;
        }
        const int watch = inotify_add_watch(inotifyFd_, folder.c_str(), kFolderEvents);
        if (watch < 0) {
            KELog("Could not watch the folder " + folder + ": " + std::to_string(errno));
            return std::nullopt;
        }
        FolderWatch& entry = folders_[watch];
        entry.folder = folder;
        ++entry.uses;
        return watch;
    }

    void removeFolderWatch(int watch) {
        const auto entry = folders_.find(watch);
        if (entry == folders_.end() || --entry->second.uses > 0) {
            return;
        }
        inotify_rm_watch(inotifyFd_, watch);
        folders_.erase(entry);
    }

    void main() {
        threadID_.store(std::this_thread::get_id());
        while (!cancelled_) {
            int timeout = 1000;
            if (batchDeadline_) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*batchDeadline_ - Clock::now()).count();
                timeout = static_cast<int>(std::max<long long>(0, std::min<long long>(left, timeout)));
            }
            pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {inotifyFd_, POLLIN, 0}};
            ::poll(fds, inotifyFd_ >= 0 ? 2 : 1, timeout);
            if (fds[0].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
            }
            runRequests();
            if (cancelled_) {
                break;
            }
            if (inotifyFd_ >= 0 && (fds[1].revents & POLLIN)) {
                readEvents();
            }
            if (batchDeadline_ && Clock::now() >= *batchDeadline_) {
                deliverBatch();
            }
        }
    }

    void runRequests() {
        for (;;) {
            std::function<void()> request;
            {
                std::lock_guard lock(mutex_);
                if (requests_.empty() || cancelled_) {
                    return;
                }
                request = std::move(requests_.front());
                requests_.pop_front();
            }
            request();
        }
    }

    void note(const std::string& path) {
        if (infosByPathAndIdentifier_.find(path) == infosByPathAndIdentifier_.end()) {
            return;
        }
        if (std::find(batch_.begin(), batch_.end(), path) == batch_.end()) {
            batch_.push_back(path);
        }
        if (!batchDeadline_) {
            batchDeadline_ = Clock::now() + std::chrono::milliseconds(
                                                static_cast<long long>(kKEFileTrackerLatencyInSeconds * 1000));
        }
    }

    void noteEveryPath(const std::optional<std::string>& folder) {
        for (const auto& [url, stream] : streams_) {
            if (!folder || fs::path(stream.path).parent_path() == *folder) {
                note(stream.path);
            }
        }
    }

    void readEvents() {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(inotifyFd_, buffer, sizeof buffer);
            if (length <= 0) {
                return;
            }
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    noteEveryPath(std::nullopt);
                    continue;
                }
                const auto folder = folders_.find(event->wd);
                if (folder == folders_.end()) {
                    continue;
                }
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                    noteEveryPath(folder->second.folder);
                } else if (event->len > 0) {
                    note((fs::path(folder->second.folder) / event->name).string());
                }
                if (event->mask & IN_IGNORED) {
                    folders_.erase(folder);
                }
            }
        }
    }

    void deliverBatch() {
        std::vector<std::string> paths = std::move(batch_);
        batch_.clear();
        batchDeadline_.reset();
        for (const std::string& path : paths) {
            const auto infos = infosByPathAndIdentifier_.find(path);
            if (infos == infosByPathAndIdentifier_.end()) {
                continue;
            }
            std::vector<KEFileTrackerInfo> targets;
            for (const auto& [resource, info] : infos->second) {
                targets.push_back(info);
            }
            for (const KEFileTrackerInfo& info : targets) {
                if (info.callback) {
                    info.callback(info.fileURL);
                }
            }
        }
    }

    int inotifyFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<std::thread::id> threadID_;

    std::mutex mutex_;
    std::deque<std::function<void()>> requests_;
    bool cancelled_ = false; // written and read on the thread only

    // Thread only.
    std::map<std::string, std::map<std::uint64_t, KEFileTrackerInfo>> infosByPathAndIdentifier_;
    std::map<std::string, Stream> streams_; // by file URL as given
    std::map<int, FolderWatch> folders_;
    std::vector<std::string> batch_;
    std::optional<Clock::time_point> batchDeadline_;
};

KEFileTracker::KEFileTracker() : thread_(std::make_shared<KEFileTrackerThread>()) {
    thread_->start();
}

KEFileTracker::~KEFileTracker() {
    thread_->cancelAndEnd();
}

void KEFileTracker::startTrackingFileURL(const std::string& fileURL, std::uint64_t resourceID,
                                         std::function<void(const std::string& fileURL)> callback) {
    thread_->hand([thread = thread_.get(), info = KEFileTrackerInfo{fileURL, resourceID, std::move(callback)}] {
        thread->startTracking(info);
    });
}

void KEFileTracker::stopTrackingFileURL(const std::string& fileURL, std::uint64_t resourceID) {
    thread_->hand([thread = thread_.get(), info = KEFileTrackerInfo{fileURL, resourceID, {}}] {
        thread->stopTracking(info);
    });
}

void KEFileTracker::performBlockOnThread(std::function<void()> block) {
    thread_->hand(std::move(block));
}

bool KEFileTracker::isOnThread() const {
    return thread_->isCurrent();
}
