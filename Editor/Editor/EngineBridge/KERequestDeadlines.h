// KERequestDeadlines: the clock behind an engine bridge's request timeouts. The bridge schedules the
// deadline of each transaction it sends; a thread of its own sleeps until the earliest one and then calls
// `onDue`, which hands the actual expiry to the engine queue (only there may the pending requests be
// read). Deadlines are kept on a coarse grid (a call may come up to 50 ms late); those that pass together
// cause one call.
//
// Owned by one bridge. The destructor stops and joins the thread, so `onDue` never runs afterwards.

#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

class KERequestDeadlines {
  public:
    using Clock = std::chrono::steady_clock;

    explicit KERequestDeadlines(std::function<void()> onDue);
    ~KERequestDeadlines();
    KERequestDeadlines(const KERequestDeadlines&) = delete;
    KERequestDeadlines& operator=(const KERequestDeadlines&) = delete;

    // Any thread.
    void schedule(Clock::time_point deadline);

  private:
    void run();

    std::function<void()> onDue_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::set<Clock::time_point> deadlines_;
    bool stopping_ = false;
    // Started last, after every member it uses exists.
    std::thread thread_;
};
