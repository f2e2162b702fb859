#include "Dispatch/file_write_source.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace kelvo::dispatch {

struct FileWriteSource::State {
    enum Phase { Idle, Scheduled, Running, RunningAndWritten };

    Queue* queue;
    Handler handler;
    EntryFilter concerns; // none: every entry
    std::atomic<int> phase{Idle};
    std::atomic<bool> cancelled{false};
    // Held while the handler runs, so cancel() can wait for a run on another thread.
    std::recursive_mutex running;
    int watch = -1; // inotify watch descriptor; guarded by the monitor's mutex

    State(Queue& queue, Handler handler, EntryFilter concerns)
        : queue(&queue), handler(std::move(handler)), concerns(std::move(concerns)) {}

    // A write was seen: schedule a run unless one is pending, or mark the running one as overtaken.
    static void written(const std::shared_ptr<State>& state) {
        int phase = state->phase.load();
        for (;;) {
            if (phase == Idle) {
                if (state->phase.compare_exchange_weak(phase, Scheduled)) {
                    schedule(state);
                    return;
                }
            } else if (phase == Running) {
                if (state->phase.compare_exchange_weak(phase, RunningAndWritten)) {
                    return;
                }
            } else {
                return;
            }
        }
    }

    static void schedule(const std::shared_ptr<State>& state) {
        state->queue->async([state] { run(state); });
    }

    static void run(const std::shared_ptr<State>& state) {
        state->phase.store(Running);
        {
            std::lock_guard lock(state->running);
            if (!state->cancelled.load()) {
                state->handler();
            }
        }
        int phase = Running;
        if (state->phase.compare_exchange_strong(phase, Idle)) {
            return;
        }
        // Written while running: once more.
        state->phase.store(Scheduled);
        if (!state->cancelled.load()) {
            schedule(state);
        }
    }
};

namespace {

// One inotify descriptor and one reading thread for every source of the process.
class Monitor {
  public:
    // Null when the system offers no inotify descriptor.
    static Monitor* shared() {
        // Never destroyed: its thread blocks in read() for the life of the process.
        static Monitor* const monitor = [] {
            const int descriptor = inotify_init1(IN_CLOEXEC);
            return descriptor >= 0 ? new Monitor(descriptor) : nullptr;
        }();
        return monitor;
    }

    [[nodiscard]] bool add(const std::string& path, const std::shared_ptr<FileWriteSource::State>& state) {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) {
            return false;
        }
        const uint32_t mask = S_ISDIR(info.st_mode)
                                  ? (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR)
                                  : IN_MODIFY;
        std::lock_guard lock(mutex_);
        // The same file or folder watched twice gets the same descriptor.
        const int watch = inotify_add_watch(descriptor_, path.c_str(), mask);
        if (watch < 0) {
            return false;
        }
        state->watch = watch;
        watches_[watch].push_back(state);
        return true;
    }

    void remove(FileWriteSource::State& state) {
        std::lock_guard lock(mutex_);
        if (state.watch < 0) {
            return;
        }
        auto entry = watches_.find(state.watch);
        if (entry != watches_.end()) {
            auto& states = entry->second;
            std::erase_if(states, [&state](const auto& watched) { return watched.get() == &state; });
            if (states.empty()) {
                inotify_rm_watch(descriptor_, state.watch);
                watches_.erase(entry);
            }
        }
        state.watch = -1;
    }

  private:
    explicit Monitor(int descriptor) : descriptor_(descriptor) {
        std::thread([this] { read(); }).detach();
    }

    void read() {
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR) {
                continue;
            }
            if (length <= 0) {
                return;
            }
            std::lock_guard lock(mutex_);
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                handle(*event);
            }
        }
    }

    // Called with the mutex held.
    void handle(const inotify_event& event) {
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            for (auto& [watch, states] : watches_) {
                for (auto& state : states) {
                    FileWriteSource::State::written(state);
                }
            }
            return;
        }
        auto entry = watches_.find(event.wd);
        if (entry == watches_.end()) {
            return;
        }
        if ((event.mask & IN_IGNORED) != 0) {
            // The watched file or folder is gone; its sources stay, silent.
            for (auto& state : entry->second) {
                state->watch = -1;
            }
            watches_.erase(entry);
            return;
        }
        // A folder's event names its entry; a file's names none.
        const std::string_view name = event.len > 0 ? std::string_view(event.name) : std::string_view();
        for (auto& state : entry->second) {
            if (state->concerns && !name.empty() && !state->concerns(name)) {
                continue;
            }
            FileWriteSource::State::written(state);
        }
    }

    const int descriptor_;
    std::mutex mutex_;
    std::unordered_map<int, std::vector<std::shared_ptr<FileWriteSource::State>>> watches_;
};

} // namespace

std::unique_ptr<FileWriteSource> FileWriteSource::watch(const std::string& path, Queue& queue,
                                                        Handler handler) {
    return watch(path, queue, std::move(handler), {});
}

std::unique_ptr<FileWriteSource> FileWriteSource::watch(const std::string& path, Queue& queue, Handler handler,
                                                        EntryFilter concerns) {
    Monitor* monitor = Monitor::shared();
    if (monitor == nullptr) {
        return nullptr;
    }
    auto state = std::make_shared<State>(queue, std::move(handler), std::move(concerns));
    if (!monitor->add(path, state)) {
        return nullptr;
    }
    return std::unique_ptr<FileWriteSource>(new FileWriteSource(std::move(state)));
}

FileWriteSource::FileWriteSource(std::shared_ptr<State> state) : state_(std::move(state)) {}

FileWriteSource::~FileWriteSource() {
    cancel();
}

void FileWriteSource::cancel() {
    if (state_->cancelled.exchange(true)) {
        return;
    }
    Monitor::shared()->remove(*state_);
    // Wait for a run in progress elsewhere; a run on this thread (cancel from the handler) goes on.
    std::lock_guard lock(state_->running);
}

} // namespace kelvo::dispatch
