#include "Dispatch/queue.h"

#include "Dispatch/current_work.h"
#include "Dispatch/main_queue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace kelvo::dispatch {

namespace {

thread_local const detail::WorkLink* tCurrentLink = nullptr;

} // namespace

Queue::~Queue() = default;

void Queue::setSpecific(const void* key, std::intptr_t value) {
    std::lock_guard lock(specificsMutex_);
    auto entry = std::find_if(specifics_.begin(), specifics_.end(),
                              [key](const auto& item) { return item.first == key; });
    if (entry != specifics_.end()) {
        entry->second = value;
    } else {
        specifics_.emplace_back(key, value);
    }
}

std::intptr_t Queue::getSpecific(const void* key) const {
    std::lock_guard lock(specificsMutex_);
    for (const auto& [entryKey, value] : specifics_) {
        if (entryKey == key) {
            return value;
        }
    }
    return 0;
}

std::intptr_t getSpecific(const void* key) {
    if (const detail::WorkLink* link = tCurrentLink) {
        return link->queue->getSpecific(key);
    }
    return isMainThread() ? mainQueue().getSpecific(key) : 0;
}

namespace detail {

const WorkLink* currentLink() {
    return tCurrentLink;
}

WorkScope::WorkScope(const Queue& queue, const WorkLink* waiter)
    : link_{&queue, isMainThread(), waiter}, previous_(tCurrentLink) {
    tCurrentLink = &link_;
}

WorkScope::~WorkScope() {
    tCurrentLink = previous_;
}

WaiterLink::WaiterLink()
    : plain_{nullptr, isMainThread(), nullptr}, link_(tCurrentLink ? tCurrentLink : &plain_) {}

Queue::Work SyncCall::item() {
    return [this] {
        try {
            work_();
            done_.set_value();
        } catch (...) {
            done_.set_exception(std::current_exception());
        }
    };
}

void SyncCall::wait() {
    done_.get_future().get();
}

bool holds(const Queue& queue) {
    const bool isMain = &queue == &mainQueue();
    const WorkLink* link = tCurrentLink;
    if (link == nullptr) {
        return isMain && isMainThread();
    }
    for (; link != nullptr; link = link->waiter) {
        if (link->queue == &queue || (isMain && link->mainThread)) {
            return true;
        }
    }
    return false;
}

void failSyncDeadlock(const Queue& queue) {
    fail("Deadlock: sync onto queue " + queue.label() +
         " from code that runs on it or that its work is waiting for");
}

void fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
}

void runReportingExceptions(const Queue& queue, const Queue::Work& work) {
    auto report = [&queue](const char* what) {
        // One line, so concurrent reports do not interleave mid-line.
        std::string line = "Uncaught exception in work item on queue " + queue.label() + ": " + what + "\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    };
    try {
        work();
    } catch (const std::exception& error) {
        report(error.what());
    } catch (...) {
        report("unknown exception");
    }
}

} // namespace detail

} // namespace kelvo::dispatch
