// MainQueue: the serial queue of the process's main thread, where the editor's interface lives.
//
// Work items wait in the queue until the main thread drains it. Something must ask for that: the Qt
// binding (qt_main_queue.h) installs a drain request that posts an event to the application, so work runs
// inside the Qt event loop; a program without one calls drain() itself. Nothing here needs Qt.
//
// The main thread is the process's initial thread (the one that runs main()); a Qt application must be
// created there.
//
// `sync` from another thread waits until the main thread has run the work; `sync` from the main thread, or
// from work that the main thread waits for, stops the process (it could never run).

#pragma once

#include "Dispatch/queue.h"

#include <deque>
#include <functional>

namespace kelvo::dispatch {

class MainQueue final : public Queue {
  public:
    // Asks the main thread's event loop to call drain() soon; called from any thread, with no lock held,
    // at most once until the next drain() starts.
    using DrainRequest = std::function<void()>;

    void async(Work work) override;
    void sync(const Work& work) override;
    // On the main thread, outside the work of other queues.
    bool isCurrent() const override;

    // Runs the work items that are pending when it starts, one at a time in submission order; work submitted
    // meanwhile waits for the next drain. Main thread only. A drain inside a work item (a nested event loop)
    // goes on with the items after it, so the order holds.
    void drain();

    // Replaces the drain request (none: work waits for explicit drains). When work is pending, the new
    // request is made at once.
    void setDrainRequest(DrainRequest request);

  private:
    struct Item {
        Work work;
        const detail::WorkLink* waiter = nullptr; // the code waiting in sync for this item, if any
    };

    MainQueue();
    friend MainQueue& mainQueue();
    void submit(Item item);

    std::mutex mutex_;
    std::deque<Item> pending_;
    DrainRequest drainRequest_;
    bool drainRequested_ = false;
};

// The process's main queue (created on first use, never destroyed).
MainQueue& mainQueue();

// True on the process's main thread.
bool isMainThread();

} // namespace kelvo::dispatch
