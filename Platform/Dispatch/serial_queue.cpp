#include "Dispatch/serial_queue.h"

#include "Dispatch/current_work.h"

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
    if (detail::holds(*this)) {
        detail::failSyncDeadlock(*this);
    }
    const detail::WaiterLink caller;
    detail::SyncCall call(work);
    submit({call.item(), caller.get()});
    call.wait();
}

bool SerialQueue::isCurrent() const {
    const detail::WorkLink* link = detail::currentLink();
    return link != nullptr && link->queue == this;
}

void SerialQueue::submit(Item item) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(item));
    }
    wake_.notify_one();
}

void SerialQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) {
            return; // stopping, and drained
        }
        Item item = std::move(pending_.front());
        pending_.pop_front();
        lock.unlock();
        {
            detail::WorkScope scope(*this, item.waiter);
            detail::runReportingExceptions(*this, item.work);
            // Destroy what the item captured before taking the lock: its destructors may submit work.
            item.work = nullptr;
        }
        lock.lock();
    }
}

} // namespace kelvo::dispatch
