#include "Querylink/OVAsyncOperation.h"

#include <utility>
#include <vector>

void OVAsyncOperation::start() {
    if (isCancelled()) {
        markFinished();
        return;
    }
    main();
}

void OVAsyncOperation::cancel() {
    const std::lock_guard lock(stateMutex_);
    cancelled_ = true;
}

bool OVAsyncOperation::isCancelled() const {
    const std::lock_guard lock(stateMutex_);
    return cancelled_;
}

bool OVAsyncOperation::isExecuting() const {
    const std::lock_guard lock(stateMutex_);
    return executing_;
}

bool OVAsyncOperation::isFinished() const {
    const std::lock_guard lock(stateMutex_);
    return finished_;
}

void OVAsyncOperation::markExecuting() {
    const std::lock_guard lock(stateMutex_);
    executing_ = true;
}

void OVAsyncOperation::markFinished() {
    std::function<void()> onFinished;
    {
        const std::lock_guard lock(stateMutex_);
        if (finished_) {
            return;
        }
        finished_ = true;
        executing_ = false;
        onFinished = std::move(onFinished_);
    }
    // Keeps the operation alive through its report, whoever dropped it meanwhile.
    const std::shared_ptr<OVAsyncOperation> self = shared_from_this();
    didFinish();
    if (onFinished) {
        onFinished();
    }
}

struct OVOperationQueue::Lane : std::enable_shared_from_this<OVOperationQueue::Lane> {
    std::mutex mutex;
    std::deque<std::shared_ptr<OVAsyncOperation>> pending;
    std::shared_ptr<OVAsyncOperation> running;
    bool cancelled = false;

    void add(std::shared_ptr<OVAsyncOperation> operation) {
        {
            const std::lock_guard lock(mutex);
            if (cancelled) {
                operation->cancel();
            }
            pending.push_back(std::move(operation));
            if (running) {
                return;
            }
        }
        startNext();
    }

    // Starts pending operations until one is left running (each started one may finish at once).
    void startNext() {
        for (;;) {
            std::shared_ptr<OVAsyncOperation> next;
            {
                const std::lock_guard lock(mutex);
                if (running || pending.empty()) {
                    return;
                }
                next = pending.front();
                pending.pop_front();
                running = next;
            }
            {
                const std::lock_guard lock(next->stateMutex_);
                next->onFinished_ = [lane = shared_from_this(), operation = next.get()] {
                    lane->finished(operation);
                };
            }
            next->start();
            const std::lock_guard lock(mutex);
            if (running) {
                return; // still running: its finish starts the next
            }
        }
    }

    void finished(OVAsyncOperation* operation) {
        {
            const std::lock_guard lock(mutex);
            if (running.get() != operation) {
                return;
            }
            running.reset();
        }
        startNext();
    }

    void cancelAll() {
        std::vector<std::shared_ptr<OVAsyncOperation>> operations;
        {
            const std::lock_guard lock(mutex);
            cancelled = true;
            operations.assign(pending.begin(), pending.end());
            if (running) {
                operations.push_back(running);
            }
        }
        for (const auto& operation : operations) {
            operation->cancel();
        }
    }
};

OVOperationQueue::OVOperationQueue() : lane_(std::make_shared<Lane>()) {}

OVOperationQueue::~OVOperationQueue() = default;

void OVOperationQueue::addOperation(std::shared_ptr<OVAsyncOperation> operation) {
    std::shared_ptr<Lane> lane;
    {
        const std::lock_guard lock(mutex_);
        lane = lane_;
    }
    lane->add(std::move(operation));
}

void OVOperationQueue::cancelAllOperations() {
    std::shared_ptr<Lane> old;
    {
        const std::lock_guard lock(mutex_);
        old = std::exchange(lane_, std::make_shared<Lane>());
    }
    old->cancelAll();
}
