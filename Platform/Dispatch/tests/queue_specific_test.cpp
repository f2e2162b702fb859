#include "Dispatch/concurrent_queue.h"
#include "Dispatch/main_queue.h"
#include "Dispatch/serial_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using kelvo::dispatch::ConcurrentQueue;
using kelvo::dispatch::getSpecific;
using kelvo::dispatch::mainQueue;
using kelvo::dispatch::Queue;
using kelvo::dispatch::SerialQueue;

// Keys are addresses their owners control.
const char kMarker = 0;
const char kOtherMarker = 0;

TEST(QueueSpecific, ValuesAreKeptPerQueueAndKey) {
    SerialQueue queue("test.values");
    EXPECT_EQ(queue.getSpecific(&kMarker), 0);
    queue.setSpecific(&kMarker, 1);
    queue.setSpecific(&kOtherMarker, 7);
    queue.setSpecific(&kMarker, 2);
    EXPECT_EQ(queue.getSpecific(&kMarker), 2);
    EXPECT_EQ(queue.getSpecific(&kOtherMarker), 7);
    SerialQueue other("test.other");
    EXPECT_EQ(other.getSpecific(&kMarker), 0);
}

TEST(QueueSpecific, TheCurrentQueuesValueIsSeenInsideAsyncAndSyncWork) {
    SerialQueue queue("test.marked");
    queue.setSpecific(&kMarker, 1);
    ConcurrentQueue concurrent("test.concurrent");
    concurrent.setSpecific(&kMarker, 3);

    std::promise<std::intptr_t> inAsync;
    queue.async([&] { inAsync.set_value(getSpecific(&kMarker)); });
    EXPECT_EQ(inAsync.get_future().get(), 1);

    std::intptr_t inSync = 0;
    queue.sync([&] { inSync = getSpecific(&kMarker); });
    EXPECT_EQ(inSync, 1);

    std::intptr_t inConcurrentSync = 0;
    concurrent.sync([&] { inConcurrentSync = getSpecific(&kMarker); });
    EXPECT_EQ(inConcurrentSync, 3);

    std::promise<std::intptr_t> inConcurrentAsync;
    concurrent.async([&] { inConcurrentAsync.set_value(getSpecific(&kMarker)); });
    EXPECT_EQ(inConcurrentAsync.get_future().get(), 3);

    std::intptr_t onPlainThread = -1;
    std::thread([&] { onPlainThread = getSpecific(&kMarker); }).join();
    EXPECT_EQ(onPlainThread, 0);
}

TEST(QueueSpecific, NestedSyncSeesTheInnermostQueue) {
    SerialQueue outer("test.outer");
    SerialQueue inner("test.inner");
    ConcurrentQueue concurrent("test.concurrent");
    outer.setSpecific(&kMarker, 1);
    inner.setSpecific(&kMarker, 2);
    std::vector<std::intptr_t> seen;
    outer.sync([&] {
        seen.push_back(getSpecific(&kMarker));
        inner.sync([&] {
            seen.push_back(getSpecific(&kMarker));
            concurrent.sync([&] { seen.push_back(getSpecific(&kMarker)); });
            seen.push_back(getSpecific(&kMarker));
        });
        seen.push_back(getSpecific(&kMarker));
    });
    EXPECT_EQ(seen, (std::vector<std::intptr_t>{1, 2, 0, 2, 1}));
}

TEST(QueueSpecific, TheMainQueuesValueIsSeenOnTheMainThreadOutsideOtherWork) {
    ASSERT_TRUE(kelvo::dispatch::isMainThread()); // the test runner runs tests on the main thread
    SerialQueue queue("test.off-main");
    mainQueue().setSpecific(&kOtherMarker, 5);
    std::intptr_t inQueue = -1;
    queue.sync([&] { inQueue = getSpecific(&kOtherMarker); });
    EXPECT_EQ(getSpecific(&kOtherMarker), 5);
    EXPECT_EQ(inQueue, 0);
    mainQueue().setSpecific(&kOtherMarker, 0);
}

// The pattern the editor's queue-bound code uses: run now when already on the queue, else hand it over.
void runOnMarkedQueue(Queue& queue, std::vector<std::string>& log, const std::string& what) {
    if (getSpecific(&kMarker) == 1) {
        log.push_back(what + " now");
    } else {
        queue.async([&log, what] { log.push_back(what + " later"); });
    }
}

TEST(QueueSpecific, AlreadyOnTheQueueRunsNowElseLater) {
    SerialQueue queue("test.pattern");
    queue.setSpecific(&kMarker, 1);
    std::vector<std::string> log;
    queue.sync([&] {
        runOnMarkedQueue(queue, log, "inside");
        log.push_back("inside done");
    });
    runOnMarkedQueue(queue, log, "outside");
    queue.sync([] {});
    EXPECT_EQ(log, (std::vector<std::string>{"inside now", "inside done", "outside later"}));
}

} // namespace
