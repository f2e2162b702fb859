// ConcurrentQueue: a named queue whose work items run side by side on the process's shared thread pool,
// started in submission order but finishing in any order.
//
// `sync` runs the work on the calling thread, as work of this queue (isCurrent() and the queue-specific
// values answer for it), and never waits for other items: a concurrent queue excludes nothing. The pool
// has one thread per core and adds threads when waiting work makes no progress (work that blocks, waiting
// for other work, does not starve it), up to a limit.
//
// Destruction waits until every item submitted before it, and every item those submit meanwhile, has run.
// Destroying the queue from its own work is a programming error.
//
// globalQueue() gives the process-wide concurrent queues, which live as long as the process. Their
// priorities are names only: every item runs at the pool's normal priority.

#pragma once

#include "Dispatch/queue.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace kelvo::dispatch {

class ConcurrentQueue final : public Queue {
  public:
    explicit ConcurrentQueue(std::string label);
    ~ConcurrentQueue() override;

    void async(Work work) override;
    void sync(const Work& work) override;
    bool isCurrent() const override;

  private:
    void finishOne();

    std::atomic<std::size_t> outstanding_{0}; // items submitted and not yet finished
    std::mutex mutex_;                        // with idle_, for the destructor's wait
    std::condition_variable idle_;
};

enum class GlobalPriority { High, Default };

ConcurrentQueue& globalQueue(GlobalPriority priority = GlobalPriority::Default);

} // namespace kelvo::dispatch
