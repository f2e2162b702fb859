// SerialQueue: a named queue that runs its work items one at a time, in submission order, on a thread of
// its own.
//
// The engine relies on this shape: each document's engine is only ever touched from one serial queue, so
// the engine itself needs no locks. `sync` from another thread runs the work after everything submitted
// before it and exclusive of every other item; `sync` from the queue's own work (or from work it waits
// for) stops the process with a message instead of deadlocking. Code that may already run on the queue
// asks isCurrent() or a queue-specific value and runs the work directly.
//
// Where `sync` runs the work: on an idle queue (nothing running, nothing waiting) the calling thread runs
// it itself, as the queue's work (isCurrent() and queue-specific values answer for the queue), while the
// queue's thread holds back whatever is submitted meanwhile. Handing it to the queue's thread would cost
// two thread switches for work the caller waits for anyway; a frame's step of the engine, among others,
// is such a call. Otherwise, and from the main thread (whose work on other queues expects to run off it),
// the queue's thread runs it; `syncInlineWhenIdle` lets the main thread run short work itself too, and
// `asyncInlineWhenIdle` short work it does not wait for.
//
// Destruction drains: every item submitted before the destructor started, and every item those items
// submit while the queue drains, runs before the thread is joined. Submitting from another thread while
// the queue is being destroyed, or destroying the queue from its own work, is a programming error.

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
    // As sync, except that the main thread too runs `work` itself on an idle queue: for short work that
    // only reads or writes what the queue guards (no other queue, no notice, nothing that asks where it
    // runs), which the main thread waits for at each step of a gesture.
    void syncInlineWhenIdle(const Work& work);
    // As async, except that on an idle queue the calling thread runs `work` at once, as the queue's work
    // (an exception it throws is reported, as on the queue's thread). For short work the main thread hands
    // on at each step of a gesture, of the kind syncInlineWhenIdle takes, except that it may hand work on to
    // other queues (the main queue included) without waiting for it: waking the queue's thread would cost
    // more than the work. What the work hands on to this queue runs on the calling thread too, in order,
    // before the call returns, unless work submitted from elsewhere meanwhile stands before it: from there
    // on, the queue's thread runs the rest in turn.
    void asyncInlineWhenIdle(Work work);
    bool isCurrent() const override;

  private:
    struct Item {
        Work work;
        const detail::WorkLink* waiter = nullptr; // the code waiting in sync for this item, if any
        bool fromInlineCaller = false;            // handed on by the work asyncInlineWhenIdle runs
    };

    void submit(Item item);
    void run();
    void syncOn(const Work& work, bool mainThreadMayRun);
    // Takes the queue for a `sync` on the calling thread when it is idle; false leaves it to the queue's
    // thread.
    bool claimForCaller(bool mainThreadMayRun);
    // Runs `work` on the calling thread as the queue's work for `waiter`, the queue taken by claimForCaller.
    void runClaimed(const detail::WorkLink* waiter, const Work& work);
    void releaseFromCaller();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> pending_;
    bool busy_ = false; // an item runs, on the queue's thread or on a caller's
    bool stopping_ = false;
    // The thread running asyncInlineWhenIdle's work, while it does.
    std::thread::id inlineCaller_;
    // Started last, after every member it uses exists.
    std::thread thread_;
};

} // namespace kelvo::dispatch
