#include "Dispatch/group.h"
#include "Dispatch/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using kelvo::dispatch::Group;
using kelvo::dispatch::SerialQueue;

TEST(Group, NotifyRunsOnceTheLastEnteredWorkHasLeft) {
    SerialQueue queue("test.notify");
    Group group;
    std::vector<std::string> log; // written only on `queue`
    group.enter();
    group.enter();
    group.notify(queue, [&] { log.push_back("notified"); });
    queue.sync([] {});
    group.leave();
    queue.async([&] { log.push_back("one left"); });
    queue.sync([] {});
    group.leave();
    queue.sync([] {});
    EXPECT_EQ(log, (std::vector<std::string>{"one left", "notified"}));
    // Each notification runs once: entering and leaving again runs nothing more.
    group.enter();
    group.leave();
    queue.sync([] {});
    EXPECT_EQ(log.size(), 2u);
}

TEST(Group, NotifyOnAnEmptyGroupRunsAtOnce) {
    SerialQueue queue("test.empty");
    Group group;
    std::promise<bool> onQueue;
    group.notify(queue, [&] { onQueue.set_value(queue.isCurrent()); });
    EXPECT_TRUE(onQueue.get_future().get());
}

TEST(Group, WaitReturnsWhenAllAsyncWorkIsDone) {
    SerialQueue first("test.first");
    SerialQueue second("test.second");
    Group group;
    std::atomic<int> done{0};
    for (int i = 0; i < 50; ++i) {
        group.async(i % 2 == 0 ? first : second, [&] {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            done.fetch_add(1);
        });
    }
    group.wait();
    EXPECT_EQ(done.load(), 50);
}

TEST(Group, AsyncWorkThatThrowsStillLeaves) {
    SerialQueue queue("test.throwing");
    Group group;
    testing::internal::CaptureStdout();
    group.async(queue, [] { throw std::runtime_error("boom"); });
    group.wait();
    queue.sync([] {}); // the report comes after the item has unwound, and left
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Uncaught exception in work item on queue test.throwing: boom\n");
}

TEST(Group, WaitForGivesUpAfterTheTimeout) {
    Group group;
    EXPECT_TRUE(group.waitFor(std::chrono::milliseconds(0)));
    group.enter();
    EXPECT_FALSE(group.waitFor(std::chrono::milliseconds(20)));
    std::thread leaver([&] { group.leave(); });
    EXPECT_TRUE(group.waitFor(std::chrono::seconds(20)));
    leaver.join();
}

TEST(GroupDeathTest, UnbalancedUseStopsWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Group().leave(), "Group::leave without a matching enter");
    EXPECT_DEATH(Group().enter(), "Group destroyed with work still entered");
}

} // namespace
