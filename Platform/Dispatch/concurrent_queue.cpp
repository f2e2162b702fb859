#include "Dispatch/concurrent_queue.h"

#include "Dispatch/current_work.h"
#include "Dispatch/thread_pool.h"

#include <utility>

namespace kelvo::dispatch {

ConcurrentQueue::ConcurrentQueue(std::string label) : Queue(std::move(label)) {}

ConcurrentQueue::~ConcurrentQueue() {
    if (detail::holds(*this)) {
        detail::fail("ConcurrentQueue " + label() + " destroyed from its own work");
    }
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return outstanding_ == 0; });
}

void ConcurrentQueue::async(Work work) {
    outstanding_.fetch_add(1);
    detail::ThreadPool::shared().submit([this, work = std::move(work)]() mutable {
        {
            detail::WorkScope scope(*this, nullptr);
            detail::runReportingExceptions(*this, work);
            work = nullptr;
        }
        finishOne();
    });
}

void ConcurrentQueue::finishOne() {
    // Above 1 nobody waits for the count; the step to 0 is taken under the lock, so the destructor cannot
    // see 0 and finish before the notification is done. That notification is the last access to the queue.
    std::size_t count = outstanding_.load();
    while (count > 1) {
        if (outstanding_.compare_exchange_weak(count, count - 1)) {
            return;
        }
    }
    std::lock_guard lock(mutex_);
    if (outstanding_.fetch_sub(1) == 1) {
        idle_.notify_all();
    }
}

void ConcurrentQueue::sync(const Work& work) {
    detail::WorkScope scope(*this, detail::currentLink());
    work();
}

bool ConcurrentQueue::isCurrent() const {
    const detail::WorkLink* link = detail::currentLink();
    return link != nullptr && link->queue == this;
}

ConcurrentQueue& globalQueue(GlobalPriority priority) {
    // Never destroyed, like the pool they run on.
    static ConcurrentQueue* const high = new ConcurrentQueue("global.high");
    static ConcurrentQueue* const normal = new ConcurrentQueue("global.default");
    return priority == GlobalPriority::High ? *high : *normal;
}

} // namespace kelvo::dispatch
