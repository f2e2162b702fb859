// Queue: something that runs submitted work items, the stand-in for a dispatch queue.
//
// Code that hands work to "a queue" (a channel's callback queue, a completion queue) takes this interface,
// so serial queues, the main queue and concurrent queues can all be passed. Every queue has a label for
// diagnostics, can tell whether the calling code runs on it, and carries queue-specific values: the
// "Called on incorrect queue" checks and the "already on the queue? then run now" decisions read them
// through getSpecific(), which answers for the queue the calling code runs on, inside `sync` as well.
//
// `sync` onto a queue that cannot run the work until the caller returns (the serial or main queue the
// caller runs on, or one whose work waits in `sync` for the caller) stops the process with a message that
// names the queue, instead of hanging.

#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::dispatch {

namespace detail {
struct WorkLink;
}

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

    // True while the calling code runs as a work item of this queue (for the main queue: on the main
    // thread, outside the work of other queues).
    virtual bool isCurrent() const = 0;

    // Queue-specific values. A key is the address of something its owner controls (a static variable), so
    // the keys of different owners never collide; 0 stands for "no value". Any thread.
    void setSpecific(const void* key, std::intptr_t value);
    std::intptr_t getSpecific(const void* key) const;

  private:
    std::string label_;
    mutable std::mutex specificsMutex_;
    std::vector<std::pair<const void*, std::intptr_t>> specifics_;
};

// The value under `key` of the queue the calling code runs on: the innermost queue whose work (async or
// sync) it is inside, the main queue on the main thread outside any other queue's work; 0 when there is
// no such queue or it has no value under `key`.
std::intptr_t getSpecific(const void* key);

} // namespace kelvo::dispatch
