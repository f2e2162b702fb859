#include "Dispatch/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using kelvo::dispatch::SerialQueue;

TEST(SerialQueue, RunsAsyncWorkInSubmissionOrder) {
    SerialQueue queue("test.order");
    std::vector<int> seen;
    for (int i = 0; i < 1000; ++i) {
        queue.async([&seen, i] { seen.push_back(i); });
    }
    queue.sync([] {});
    ASSERT_EQ(seen.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(seen[i], i);
    }
}

TEST(SerialQueue, SyncWaitsForEarlierWorkAndRunsOnTheQueueThread) {
    SerialQueue queue("test.sync");
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    bool earlierRan = false;
    queue.async([opened, &earlierRan] {
        opened.wait();
        earlierRan = true;
    });
    std::thread opener([&gate] { gate.set_value(); });
    std::thread::id workThread;
    bool sawEarlier = false;
    queue.sync([&] {
        workThread = std::this_thread::get_id();
        sawEarlier = earlierRan;
    });
    opener.join();
    EXPECT_TRUE(sawEarlier);
    EXPECT_NE(workThread, std::this_thread::get_id());
}

TEST(SerialQueue, SyncFromItsOwnThreadRunsInline) {
    SerialQueue queue("test.reentrant");
    std::vector<int> seen;
    queue.sync([&] {
        seen.push_back(1);
        queue.sync([&] { seen.push_back(2); });
        seen.push_back(3);
    });
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(SerialQueue, IsCurrentOnlyInsideItsOwnWork) {
    SerialQueue first("test.first");
    SerialQueue second("test.second");
    EXPECT_FALSE(first.isCurrent());
    bool onFirst = false;
    bool onSecond = true;
    bool onFirstFromSecond = true;
    first.sync([&] {
        onFirst = first.isCurrent();
        onSecond = second.isCurrent();
    });
    second.sync([&] { onFirstFromSecond = first.isCurrent(); });
    EXPECT_TRUE(onFirst);
    EXPECT_FALSE(onSecond);
    EXPECT_FALSE(onFirstFromSecond);
}

TEST(SerialQueue, SyncPassesExceptionsToTheCaller) {
    SerialQueue queue("test.throwing");
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    // The queue still works afterwards.
    bool ran = false;
    queue.sync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(SerialQueue, AsyncExceptionIsReportedAndTheQueueCarriesOn) {
    SerialQueue queue("test.reporting");
    testing::internal::CaptureStdout();
    queue.async([] { throw std::runtime_error("boom"); });
    bool ran = false;
    queue.sync([&] { ran = true; });
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ran);
    EXPECT_EQ(output, "Uncaught exception in work item on queue test.reporting: boom\n");
}

// Each link submits the next one, so most of the chain is still pending when the destructor starts.
void chain(SerialQueue& queue, std::atomic<int>& count, int remaining) {
    count.fetch_add(1);
    if (remaining > 1) {
        queue.async([&queue, &count, remaining] { chain(queue, count, remaining - 1); });
    }
}

TEST(SerialQueue, DestructionDrainsPendingWork) {
    std::atomic<int> count{0};
    {
        auto queue = std::make_unique<SerialQueue>("test.drain");
        SerialQueue& q = *queue;
        for (int i = 0; i < 100; ++i) {
            q.async([&count] { count.fetch_add(1); });
        }
        q.async([&q, &count] { chain(q, count, 1000); });
        queue.reset();
    }
    EXPECT_EQ(count.load(), 1100);
}

TEST(SerialQueue, WorkSubmittedFromManyThreadsAllRuns) {
    std::atomic<int> count{0};
    SerialQueue queue("test.many");
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                queue.async([&count] { count.fetch_add(1); });
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    queue.sync([] {});
    EXPECT_EQ(count.load(), 1000);
}

} // namespace
