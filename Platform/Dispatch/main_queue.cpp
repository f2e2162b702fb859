#include "Dispatch/main_queue.h"

#include "Dispatch/current_work.h"

#include <unistd.h>

namespace kelvo::dispatch {

MainQueue::MainQueue() : Queue("main") {}

MainQueue& mainQueue() {
    // Never destroyed: work may be submitted from other threads while the process exits.
    static MainQueue* const queue = new MainQueue;
    return *queue;
}

bool isMainThread() {
    thread_local const bool main = gettid() == getpid();
    return main;
}

void MainQueue::async(Work work) {
    submit({std::move(work), nullptr});
}

void MainQueue::sync(const Work& work) {
    if (detail::holds(*this)) {
        detail::failSyncDeadlock(*this);
    }
    const detail::WaiterLink caller;
    detail::SyncCall call(work);
    submit({call.item(), caller.get()});
    call.wait();
}

void MainQueue::submit(Item item) {
    DrainRequest request;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(item));
        if (drainRequested_ || !drainRequest_) {
            return;
        }
        drainRequested_ = true;
        request = drainRequest_;
    }
    request();
}

bool MainQueue::isCurrent() const {
    const detail::WorkLink* link = detail::currentLink();
    return link != nullptr ? link->queue == this : isMainThread();
}

void MainQueue::drain() {
    if (!isMainThread()) {
        detail::fail("MainQueue::drain called off the main thread");
    }
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        drainRequested_ = false;
        count = pending_.size();
    }
    for (; count > 0; --count) {
        Item item;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) {
                return; // a nested drain ran the rest
            }
            item = std::move(pending_.front());
            pending_.pop_front();
        }
        detail::WorkScope scope(*this, item.waiter);
        detail::runReportingExceptions(*this, item.work);
    }
}

void MainQueue::setDrainRequest(DrainRequest request) {
    DrainRequest now;
    {
        std::lock_guard lock(mutex_);
        drainRequest_ = std::move(request);
        drainRequested_ = false;
        if (drainRequest_ && !pending_.empty()) {
            drainRequested_ = true;
            now = drainRequest_;
        }
    }
    if (now) {
        now();
    }
}

} // namespace kelvo::dispatch
