// OVAsyncOperation: one piece of long-running Backlot work whose steps run on whatever threads its
// asynchronous calls answer on, and OVOperationQueue, which runs such operations one at a time in the
// order they were added.
//
// An operation finishes once; its finish runs the subclass's completion, then lets its queue start the
// next. Cancelling marks the operation; each step checks the mark. Any thread.

#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class OVAsyncOperation : public std::enable_shared_from_this<OVAsyncOperation> {
  public:
    OVAsyncOperation() = default;
    virtual ~OVAsyncOperation() = default;
    OVAsyncOperation(const OVAsyncOperation&) = delete;
    OVAsyncOperation& operator=(const OVAsyncOperation&) = delete;

    // Runs the first step, or finishes at once when cancelled. Called by the queue, once.
    void start();
    // Marks the operation cancelled; subclasses also stop what runs.
    virtual void cancel();

    bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;

  protected:
    // The first step of a started operation that is not cancelled.
    virtual void main() = 0;
    // Runs once, right after the operation finished (not under any lock): reports the outcome.
    virtual void didFinish() {}

    void markExecuting();
    // Sets finished (once), runs didFinish, then tells the queue.
    void markFinished();

  private:
    friend class OVOperationQueue;

    mutable std::mutex stateMutex_;
    bool cancelled_ = false;
    bool executing_ = false;
    bool finished_ = false;
    std::function<void()> onFinished_; // the queue's hook
};

class OVOperationQueue {
  public:
    OVOperationQueue();
    ~OVOperationQueue();
    OVOperationQueue(const OVOperationQueue&) = delete;
    OVOperationQueue& operator=(const OVOperationQueue&) = delete;

    // Starts the operation now when nothing runs, on this thread; else after those added before it.
    void addOperation(std::shared_ptr<OVAsyncOperation> operation);
    // Cancels every operation added so far and starts afresh: operations added afterwards do not wait for
    // the cancelled ones, which finish where they are.
    void cancelAllOperations();

  private:
    struct Lane;

    std::mutex mutex_;
    std::shared_ptr<Lane> lane_;
};
