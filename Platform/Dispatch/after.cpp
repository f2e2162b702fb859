#include "Dispatch/after.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace kelvo::dispatch {

namespace {

class Timer {
  public:
    void add(std::chrono::steady_clock::time_point deadline, Queue& queue, Queue::Work work) {
        {
            const std::lock_guard lock(mutex_);
            pending_.emplace(deadline, Entry{&queue, std::move(work)});
            if (!started_) {
                started_ = true;
                // Never joined: the timer lives as long as the process, like the global queues.
                std::thread([this] { run(); }).detach();
            }
        }
        changed_.notify_one();
    }

  private:
    struct Entry {
        Queue* queue;
        Queue::Work work;
    };

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (pending_.empty()) {
                changed_.wait(lock);
                continue;
            }
            const auto first = pending_.begin();
            if (std::chrono::steady_clock::now() < first->first) {
                changed_.wait_until(lock, first->first);
                continue;
            }
            Entry due = std::move(first->second);
            pending_.erase(first);
            lock.unlock();
            due.queue->async(std::move(due.work));
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<std::chrono::steady_clock::time_point, Entry>
        pending_; // in deadline order, ties in order added
    bool started_ = false;
};

Timer& timer() {
    static Timer* const shared = new Timer; // never destroyed: its thread may still wait at exit
    return *shared;
}

} // namespace

void after(std::chrono::steady_clock::duration delay, Queue& queue, Queue::Work work) {
    timer().add(std::chrono::steady_clock::now() + delay, queue, std::move(work));
}

} // namespace kelvo::dispatch
