#include "EngineBridge/KERequestDeadlines.h"

#include <utility>

KERequestDeadlines::KERequestDeadlines(std::function<void()> onDue)
    : onDue_(std::move(onDue)), thread_([this] { run(); }) {}

KERequestDeadlines::~KERequestDeadlines() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void KERequestDeadlines::schedule(Clock::time_point deadline) {
    // Deadlines round up to a coarse grid, so a steady stream of requests wakes the thread a few times a
    // second at most, however many it sends.
    constexpr auto grid = std::chrono::milliseconds(50);
    const auto ticks = (deadline.time_since_epoch() + grid - Clock::duration(1)) / grid;
    const Clock::time_point due{std::chrono::duration_cast<Clock::duration>(ticks * grid)};
    bool earliest = false;
    {
        std::lock_guard lock(mutex_);
        earliest = deadlines_.empty() || due < *deadlines_.begin();
        deadlines_.insert(due);
    }
    if (earliest) {
        wake_.notify_one();
    }
}

void KERequestDeadlines::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (deadlines_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const Clock::time_point next = *deadlines_.begin();
        if (Clock::now() < next) {
            wake_.wait_until(lock, next);
            continue;
        }
        deadlines_.erase(deadlines_.begin(), deadlines_.upper_bound(Clock::now()));
        lock.unlock();
        onDue_();
        lock.lock();
    }
}
