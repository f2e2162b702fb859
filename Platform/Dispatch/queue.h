// Queue: something that runs submitted work items, the stand-in for a dispatch queue.
//
// Code that hands work to "a queue" (a channel's callback queue, a completion queue) takes this interface,
// so serial queues, the editor's main queue and concurrent queues can all be passed. Every queue has a
// label for diagnostics and can tell whether the calling code runs on it, which is what the
// "Called on incorrect queue" assertions ask.

#pragma once

#include <functional>
#include <string>

namespace kelvo::dispatch {

class Queue {
  public:
    using Work = std::function<void()>;

    explicit Queue(std::string label) : label_(std::move(label)) {}
    virtual ~Queue();

    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;
    Queue(Queue&&) = delete;
    Queue& operator=(Queue&&) = delete;

    const std::string& label() const { return label_; }

    // Submits `work` and returns at once. An exception leaving `work` has no caller to reach: the queue
    // prints one line naming itself and carries on.
    virtual void async(Work work) = 0;

    // Runs `work` on the queue and waits for it; an exception leaving `work` propagates to the caller.
    virtual void sync(const Work& work) = 0;

    // True while the calling code runs as a work item of this queue.
    virtual bool isCurrent() const = 0;

  private:
    std::string label_;
};

} // namespace kelvo::dispatch
