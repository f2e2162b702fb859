// Private to Dispatch: the process's thread pool behind the concurrent queues.

#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace kelvo::dispatch::detail {

class ThreadPool {
  public:
    // The pool of the process (created on first use, never destroyed).
    static ThreadPool& shared();

    // Runs `task` on a pool thread; starts a new thread when every thread is busy, up to the limit.
    void submit(std::function<void()> task);

  private:
    ThreadPool();
    void startThread();
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    int threads_ = 0;
    int idle_ = 0;    // threads waiting for a task
    int coreThreads_; // threads that never end
    int maxThreads_;
};

} // namespace kelvo::dispatch::detail
