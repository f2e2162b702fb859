#include "Dispatch/group.h"

#include "Dispatch/current_work.h"

namespace kelvo::dispatch {

Group::~Group() {
    // Work still inside would leave a group that is gone.
    if (count_ != 0) {
        detail::fail("Group destroyed with work still entered");
    }
}

void Group::enter() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void Group::leave() {
    std::vector<std::pair<Queue*, Queue::Work>> ready;
    {
        std::lock_guard lock(mutex_);
        if (count_ == 0) {
            detail::fail("Group::leave without a matching enter");
        }
        if (--count_ > 0) {
            return;
        }
        ready.swap(notifications_);
        empty_.notify_all();
    }
    for (auto& [queue, work] : ready) {
        queue->async(std::move(work));
    }
}

void Group::async(Queue& queue, Queue::Work work) {
    enter();
    queue.async([this, work = std::move(work)] {
        struct LeaveAtEnd {
            Group& group;
            ~LeaveAtEnd() { group.leave(); }
        } leaveAtEnd{*this};
        work();
    });
}

void Group::notify(Queue& queue, Queue::Work work) {
    {
        std::lock_guard lock(mutex_);
        if (count_ > 0) {
            notifications_.emplace_back(&queue, std::move(work));
            return;
        }
    }
    queue.async(std::move(work));
}

void Group::wait() {
    std::unique_lock lock(mutex_);
    empty_.wait(lock, [this] { return count_ == 0; });
}

bool Group::waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return empty_.wait_for(lock, timeout, [this] { return count_ == 0; });
}

} // namespace kelvo::dispatch
