#include "Dispatch/main_queue.h"
#include "Dispatch/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using kelvo::dispatch::isMainThread;
using kelvo::dispatch::mainQueue;
using kelvo::dispatch::SerialQueue;

// Tests run on the main thread; each leaves the main queue empty and without a drain request.
class MainQueueTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(isMainThread()); }
    void TearDown() override {
        mainQueue().setDrainRequest(nullptr);
        mainQueue().drain();
    }
};

TEST_F(MainQueueTest, DrainRunsPendingWorkInOrderOnTheMainThread) {
    std::vector<int> seen;
    bool allOnMain = true;
    std::thread sender([&] {
        for (int i = 0; i < 100; ++i) {
            mainQueue().async([&, i] {
                seen.push_back(i);
                allOnMain = allOnMain && isMainThread() && mainQueue().isCurrent();
            });
        }
    });
    sender.join();
    EXPECT_TRUE(seen.empty()); // nothing runs until the main thread drains
    mainQueue().drain();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(seen[i], i);
    }
    EXPECT_TRUE(allOnMain);
}

TEST_F(MainQueueTest, WorkSubmittedDuringADrainWaitsForTheNext) {
    std::vector<std::string> seen;
    mainQueue().async([&] {
        seen.push_back("first");
        mainQueue().async([&] { seen.push_back("submitted by first"); });
    });
    mainQueue().async([&] { seen.push_back("second"); });
    mainQueue().drain();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    mainQueue().drain();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "submitted by first"}));
}

TEST_F(MainQueueTest, ANestedDrainKeepsTheOrder) {
    std::vector<std::string> seen;
    mainQueue().async([&] {
        seen.push_back("a starts");
        mainQueue().drain(); // a nested event loop
        seen.push_back("a ends");
    });
    mainQueue().async([&] { seen.push_back("b"); });
    mainQueue().async([&] { seen.push_back("c"); });
    mainQueue().drain();
    EXPECT_EQ(seen, (std::vector<std::string>{"a starts", "b", "c", "a ends"}));
}

TEST_F(MainQueueTest, TheDrainRequestIsMadeOncePerDrain) {
    std::atomic<int> requests{0};
    mainQueue().setDrainRequest([&] { requests.fetch_add(1); });
    EXPECT_EQ(requests.load(), 0); // nothing pending
    mainQueue().async([] {});
    mainQueue().async([] {});
    EXPECT_EQ(requests.load(), 1);
    mainQueue().drain();
    mainQueue().async([] {});
    EXPECT_EQ(requests.load(), 2);
    // A new request is made at once for work already pending.
    std::atomic<int> newRequests{0};
    mainQueue().setDrainRequest([&] { newRequests.fetch_add(1); });
    EXPECT_EQ(newRequests.load(), 1);
}

TEST_F(MainQueueTest, SyncFromAnotherThreadWaitsForTheMainThread) {
    std::atomic<bool> done{false};
    bool ranOnMain = false;
    bool threw = false;
    std::thread caller([&] {
        mainQueue().sync([&] { ranOnMain = isMainThread(); });
        try {
            mainQueue().sync([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            threw = true;
        }
        done = true;
    });
    while (!done.load()) {
        mainQueue().drain();
        std::this_thread::yield();
    }
    caller.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(threw);
}

TEST_F(MainQueueTest, IsCurrentOnTheMainThreadOutsideOtherQueues) {
    SerialQueue queue("test.off-main");
    EXPECT_TRUE(mainQueue().isCurrent());
    bool inQueue = true;
    queue.sync([&] { inQueue = mainQueue().isCurrent() || isMainThread(); });
    EXPECT_FALSE(inQueue);
}

TEST(MainQueueDeathTest, SyncFromTheMainThreadStopsWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(mainQueue().sync([] {}), "Deadlock: sync onto queue main");
}

TEST(MainQueueDeathTest, SyncOntoMainFromWorkTheMainThreadWaitsForStopsWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SerialQueue queue("test.waited-for");
            queue.sync([] { mainQueue().sync([] {}); });
        },
        "Deadlock: sync onto queue main");
}

} // namespace
