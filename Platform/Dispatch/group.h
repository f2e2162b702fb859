// Group: counts outstanding work so that other work can run, or a thread can wait, once all of it is done.
//
// enter() and leave() pair up; notify() work is submitted to its queue when the count comes back to 0 (at
// once when it is 0 already), each notification once. The queues named in notify() must outlive the
// notifications. A leave() without its enter(), and destroying a group that work is still inside, are
// programming errors.

#pragma once

#include "Dispatch/queue.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace kelvo::dispatch {

class Group {
  public:
    Group() = default;
    ~Group();
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    void enter();
    void leave();

    // enter(), then `work` on `queue` followed by leave() (also when `work` throws).
    void async(Queue& queue, Queue::Work work);

    // Submits `work` to `queue` once the count is 0.
    void notify(Queue& queue, Queue::Work work);

    // Blocks until the count is 0; waitFor() gives up after `timeout` and says whether the count reached 0.
    void wait();
    [[nodiscard]] bool waitFor(std::chrono::milliseconds timeout);

  private:
    std::mutex mutex_;
    std::condition_variable empty_;
    long count_ = 0;
    std::vector<std::pair<Queue*, Queue::Work>> notifications_;
};

} // namespace kelvo::dispatch
