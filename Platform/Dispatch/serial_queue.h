// SerialQueue: a named queue that runs its work items one at a time, in submission order, on a thread of
// its own.
//
// The engine relies on this shape: each document's engine is only ever touched from one serial queue, so
// the engine itself needs no locks. `sync` from the queue's own thread runs the work inline instead of
// deadlocking, so code can call into "its" queue without knowing where it already runs.
//
// Destruction drains: every item submitted before the destructor started, and every item those items
// submit while the queue drains, runs before the thread is joined. Submitting from another thread while
// the queue is being destroyed, or destroying the queue from its own thread, is a programming error.

#pragma once

#include "Dispatch/queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kelvo::dispatch {

class SerialQueue final : public Queue {
  public:
    explicit SerialQueue(std::string label);
    ~SerialQueue() override;

    void async(Work work) override;
    void sync(const Work& work) override;
    bool isCurrent() const override;

  private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> pending_;
    bool stopping_ = false;
    // Started last, after every member it uses exists.
    std::thread thread_;
};

} // namespace kelvo::dispatch
