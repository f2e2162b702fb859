#include "Dispatch/thread_pool.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kelvo::dispatch::detail {

namespace {

// How long waiting tasks may see no thread take one before the pool grows by a thread.
constexpr auto kStallTime = std::chrono::milliseconds(20);
// How long a thread above the core count waits for a task before it ends.
constexpr auto kSpareThreadIdleTime = std::chrono::seconds(5);
// Enough threads for work that blocks on other work; beyond it, tasks wait for a free thread.
constexpr int kMaxThreads = 64;

} // namespace

ThreadPool& ThreadPool::shared() {
    // Never destroyed: its threads are detached and may still run while the process exits.
    static ThreadPool* const pool = new ThreadPool;
    return *pool;
}

ThreadPool::ThreadPool()
    : coreThreads_(std::max(2, static_cast<int>(std::thread::hardware_concurrency()))),
      maxThreads_(std::max(kMaxThreads, coreThreads_)) {}

void ThreadPool::submit(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    tasks_.push_back(std::move(task));
    // Idle threads already woken but not yet running still count as idle.
    if (static_cast<int>(tasks_.size()) <= idle_) {
        lock.unlock();
        wake_.notify_one();
        return;
    }
    if (threads_ < coreThreads_) {
        startThread();
        return;
    }
    if (!watching_) {
        watching_ = true;
        std::thread([this] { watch(); }).detach();
    }
    lock.unlock();
    backlog_.notify_one();
}

void ThreadPool::startThread() {
    ++threads_;
    std::thread([this] { work(); }).detach();
}

void ThreadPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (tasks_.empty()) {
            ++idle_;
            const bool woken = wake_.wait_for(lock, kSpareThreadIdleTime, [this] { return !tasks_.empty(); });
            --idle_;
            if (!woken && threads_ > coreThreads_) {
                --threads_;
                return;
            }
        }
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        ++taken_;
        lock.unlock();
        task();
        task = nullptr; // its captures go before the lock is taken again
        lock.lock();
    }
}

void ThreadPool::watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
        backlog_.wait(lock, [this] { return !tasks_.empty(); });
        const std::uint64_t takenBefore = taken_;
        backlog_.wait_for(lock, kStallTime, [] { return false; });
        if (!tasks_.empty() && taken_ == takenBefore && threads_ < maxThreads_) {
            startThread();
        }
    }
}

} // namespace kelvo::dispatch::detail
