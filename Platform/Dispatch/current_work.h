// Private to Dispatch: which queue the calling code runs on, and which queues it holds.
//
// Each thread keeps a chain of links. The first is the queue whose work the thread runs now; each link
// points to the code that waits in `sync` for that work (on another thread, or on this one for a
// concurrent queue's inline `sync`), whose link points further back. The code at the head of a chain
// holds every serial queue on it, and the main queue when a thread on it is the main thread: a `sync` onto
// any of them could only run after that code returns, so it is a deadlock.
//
// Links live on the stacks of the threads they describe; a waiter's link stays valid because the waiter
// is blocked until the work that points to it has finished.

#pragma once

#include "Dispatch/queue.h"

#include <future>
#include <string>

namespace kelvo::dispatch::detail {

struct WorkLink {
    const Queue* queue = nullptr;     // the queue whose work runs here; null for code outside any work
    bool mainThread = false;          // the thread of this link is the process's main thread
    const WorkLink* waiter = nullptr; // the code blocked in `sync` until this work is done, if any
};

// The link of the work the calling thread runs now; null outside any queue's work.
const WorkLink* currentLink();

// Makes `queue` the calling thread's current queue for the scope's life, with `waiter` (the current link of
// the code that waits for this work, or null) behind it.
class WorkScope {
  public:
    WorkScope(const Queue& queue, const WorkLink* waiter);
    ~WorkScope();
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;

  private:
    WorkLink link_;
    const WorkLink* previous_;
};

// The calling code as the waiter of a `sync`: its current link, or one standing for plain thread code.
class WaiterLink {
  public:
    WaiterLink();
    WaiterLink(const WaiterLink&) = delete;
    WaiterLink& operator=(const WaiterLink&) = delete;
    const WorkLink* get() const { return link_; }

  private:
    WorkLink plain_;
    const WorkLink* link_;
};

// One `sync` that hands its work to another thread: item() is the work item to submit, wait() blocks until
// it has run and rethrows what it threw.
class SyncCall {
  public:
    explicit SyncCall(const Queue::Work& work) : work_(work) {}
    Queue::Work item();
    void wait();

  private:
    const Queue::Work& work_;
    std::promise<void> done_;
};

// True when a `sync` onto `queue` from the calling code would wait for itself (see the file comment).
// Meaningful for queues that run one item at a time: serial queues and the main queue.
bool holds(const Queue& queue);

// Stops the process: `sync` onto `queue` from code that holds it.
[[noreturn]] void failSyncDeadlock(const Queue& queue);

// A programming error: prints `message` on standard error and stops the process.
[[noreturn]] void fail(const std::string& message);

// Runs `work`; an exception leaving it is reported on one line naming `queue`, and swallowed.
void runReportingExceptions(const Queue& queue, const Queue::Work& work);

} // namespace kelvo::dispatch::detail
