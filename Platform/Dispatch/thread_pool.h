// Private to Dispatch: the process's thread pool behind the concurrent queues.
//
// One thread per core takes tasks in submission order. Work that blocks (waiting for other work, for a
// file, for the main thread) can hold every thread, so a watcher adds a thread whenever tasks have waited
// for a while without any thread taking one, up to a limit; threads above the core count end after a
// while idle.

#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace kelvo::dispatch::detail {

class ThreadPool {
  public:
    // The pool of the process (created on first use, never destroyed).
    static ThreadPool& shared();

    void submit(std::function<void()> task);

  private:
    ThreadPool();
    void startThread(); // called with the mutex held
    void work();
    void watch();

    std::mutex mutex_;
    std::condition_variable wake_;    // a task for an idle thread
    std::condition_variable backlog_; // tasks wait while every thread is busy
    std::deque<std::function<void()>> tasks_;
    std::uint64_t taken_ = 0; // tasks taken by threads so far
    int threads_ = 0;
    int idle_ = 0; // threads waiting for a task
    bool watching_ = false;
    int coreThreads_; // threads that never end
    int maxThreads_;
};

} // namespace kelvo::dispatch::detail
