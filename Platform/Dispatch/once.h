// once: runs an initialisation exactly once per flag, on whichever thread comes first; the others wait
// until it has finished. An initialisation that throws counts as not run, and the next caller tries again.
// (Written out rather than on std::call_once, which hangs after an exception on some toolchains and under
// the thread sanitizer.) Calling once() on a flag from inside its own initialisation is a deadlock.

#pragma once

#include <atomic>
#include <mutex>
#include <utility>

namespace kelvo::dispatch {

class OnceFlag {
  public:
    OnceFlag() = default;
    OnceFlag(const OnceFlag&) = delete;
    OnceFlag& operator=(const OnceFlag&) = delete;

  private:
    template <class Init> friend void once(OnceFlag& flag, Init&& init);

    std::atomic<bool> done_{false};
    std::mutex mutex_;
};

template <class Init> void once(OnceFlag& flag, Init&& init) {
    if (flag.done_.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard lock(flag.mutex_);
    if (flag.done_.load(std::memory_order_relaxed)) {
        return;
    }
    std::forward<Init>(init)();
    flag.done_.store(true, std::memory_order_release);
}

} // namespace kelvo::dispatch
