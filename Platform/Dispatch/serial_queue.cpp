#include "Dispatch/serial_queue.h"

#include "Dispatch/current_work.h"
#include "Dispatch/main_queue.h"

#include <utility>

namespace kelvo::dispatch {

SerialQueue::SerialQueue(std::string label) : Queue(std::move(label)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    if (detail::holds(*this)) {
        detail::fail("SerialQueue " + label() + " destroyed from its own work");
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialQueue::async(Work work) {
    submit({std::move(work), nullptr});
}

void SerialQueue::sync(const Work& work) {
    syncOn(work, false);
}

void SerialQueue::syncInlineWhenIdle(const Work& work) {
    syncOn(work, true);
}

void SerialQueue::asyncInlineWhenIdle(Work work) {
    // From the queue's own work the queue is busy: the work queues behind it.
    if (!claimForCaller(true)) {
        async(std::move(work));
        return;
    }
    const detail::WaiterLink caller;
    runClaimed(caller.get(), [&] {
        {
            std::lock_guard lock(mutex_);
            inlineCaller_ = std::this_thread::get_id();
        }
        detail::runReportingExceptions(*this, work);
        // What the work handed on to this queue runs here too, in order, while nothing submitted from
        // elsewhere stands before it: waking the queue's thread for it would cost more than running it.
        for (;;) {
            Item next;
            {
                std::lock_guard lock(mutex_);
                if (pending_.empty() || !pending_.front().fromInlineCaller) {
                    inlineCaller_ = {};
                    break;
                }
                next = std::move(pending_.front());
                pending_.pop_front();
            }
            detail::runReportingExceptions(*this, next.work);
        }
    });
}

void SerialQueue::syncOn(const Work& work, bool mainThreadMayRun) {
    if (detail::holds(*this)) {
        detail::failSyncDeadlock(*this);
    }
    const detail::WaiterLink caller;
    if (claimForCaller(mainThreadMayRun)) {
        runClaimed(caller.get(), work);
        return;
    }
    detail::SyncCall call(work);
    submit({call.item(), caller.get()});
    call.wait();
}

bool SerialQueue::claimForCaller(bool mainThreadMayRun) {
    if (!mainThreadMayRun && isMainThread()) {
        return false;
    }
    std::lock_guard lock(mutex_);
    if (busy_ || !pending_.empty() || stopping_) {
        return false;
    }
    busy_ = true;
    return true;
}

void SerialQueue::runClaimed(const detail::WorkLink* waiter, const Work& work) {
    struct Release {
        SerialQueue& queue;
        ~Release() { queue.releaseFromCaller(); }
    } release{*this};
    const detail::WorkScope scope(*this, waiter);
    work();
}

void SerialQueue::releaseFromCaller() {
    bool waiting = false;
    {
        std::lock_guard lock(mutex_);
        busy_ = false;
        waiting = !pending_.empty() || stopping_;
    }
    if (waiting) {
        wake_.notify_one();
    }
}

bool SerialQueue::isCurrent() const {
    const detail::WorkLink* link = detail::currentLink();
    return link != nullptr && link->queue == this;
}

void SerialQueue::submit(Item item) {
    bool idle = false;
    {
        std::lock_guard lock(mutex_);
        item.fromInlineCaller = inlineCaller_ == std::this_thread::get_id();
        pending_.push_back(std::move(item));
        idle = !busy_;
    }
    // A busy queue looks for more work when its item ends; only an idle one needs waking.
    if (idle) {
        wake_.notify_one();
    }
}

void SerialQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return !busy_ && (stopping_ || !pending_.empty()); });
        if (pending_.empty()) {
            return; // stopping, and drained
        }
        Item item = std::move(pending_.front());
        pending_.pop_front();
        busy_ = true;
        lock.unlock();
        {
            detail::WorkScope scope(*this, item.waiter);
            detail::runReportingExceptions(*this, item.work);
            // Destroy what the item captured before taking the lock: its destructors may submit work.
            item.work = nullptr;
        }
        lock.lock();
        busy_ = false;
    }
}

} // namespace kelvo::dispatch
