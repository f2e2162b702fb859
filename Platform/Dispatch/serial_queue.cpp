#include "Dispatch/serial_queue.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <utility>

namespace kelvo::dispatch {

namespace {

// The serial queue whose work item the calling thread is running, if any.
thread_local const SerialQueue* tCurrentQueue = nullptr;

[[noreturn]] void fail(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::abort();
}

void report(const std::string& label, const char* what) {
    // One line, so concurrent reports do not interleave mid-line.
    std::string line = "Uncaught exception in work item on queue " + label + ": " + what + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

SerialQueue::SerialQueue(std::string label) : Queue(std::move(label)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    if (isCurrent()) {
        fail("SerialQueue destroyed from its own thread");
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialQueue::async(Work work) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const Work& work) {
    if (isCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    async([&work, &done] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

bool SerialQueue::isCurrent() const {
    return tCurrentQueue == this;
}

void SerialQueue::run() {
    tCurrentQueue = this;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) {
            return; // stopping, and drained
        }
        Work work = std::move(pending_.front());
        pending_.pop_front();
        lock.unlock();
        try {
            work();
        } catch (const std::exception& error) {
            report(label(), error.what());
        } catch (...) {
            report(label(), "unknown exception");
        }
        // Destroy what the item captured before taking the lock: its destructors may submit work.
        work = nullptr;
        lock.lock();
    }
}

} // namespace kelvo::dispatch
