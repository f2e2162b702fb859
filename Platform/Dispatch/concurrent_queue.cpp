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
    {
        std::lock_guard lock(mutex_);
        ++outstanding_;
    }
    detail::ThreadPool::shared().submit([this, work = std::move(work)]() mutable {
        {
            detail::WorkScope scope(*this, nullptr);
            detail::runReportingExceptions(*this, work);
            work = nullptr;
        }
        // The last access to the queue: once the count is 0 its destructor may finish.
        std::lock_guard lock(mutex_);
        if (--outstanding_ == 0) {
            idle_.notify_all();
        }
    });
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
