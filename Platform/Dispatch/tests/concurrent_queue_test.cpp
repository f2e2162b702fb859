#include "Dispatch/concurrent_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using kelvo::dispatch::ConcurrentQueue;
using kelvo::dispatch::GlobalPriority;
using kelvo::dispatch::globalQueue;

constexpr auto kPatience = std::chrono::seconds(20);

TEST(ConcurrentQueue, RunsItemsSideBySide) {
    ConcurrentQueue queue("test.side-by-side");
    // Each item waits for the other to start: only concurrent running lets both finish.
    std::promise<void> firstStarted;
    std::promise<void> secondStarted;
    std::shared_future<void> first = firstStarted.get_future().share();
    std::shared_future<void> second = secondStarted.get_future().share();
    std::promise<bool> firstSaw;
    std::promise<bool> secondSaw;
    queue.async([&] {
        firstStarted.set_value();
        firstSaw.set_value(second.wait_for(kPatience) == std::future_status::ready);
    });
    queue.async([&] {
        secondStarted.set_value();
        secondSaw.set_value(first.wait_for(kPatience) == std::future_status::ready);
    });
    EXPECT_TRUE(firstSaw.get_future().get());
    EXPECT_TRUE(secondSaw.get_future().get());
}

TEST(ConcurrentQueue, ItemsThatBlockDoNotStarveThePool) {
    // More blocked items than cores: each waits until all have started, which needs the pool to grow.
    const int items = static_cast<int>(std::max(2u, std::thread::hardware_concurrency())) * 2 + 2;
    ConcurrentQueue queue("test.blocking");
    std::mutex mutex;
    std::condition_variable allStarted;
    int started = 0;
    std::atomic<int> sawAll{0};
    for (int i = 0; i < items; ++i) {
        queue.async([&] {
            std::unique_lock lock(mutex);
            ++started;
            allStarted.notify_all();
            if (allStarted.wait_for(lock, kPatience, [&] { return started == items; })) {
                sawAll.fetch_add(1);
            }
        });
    }
    queue.async([] {}); // and the pool still takes more
    std::unique_lock lock(mutex);
    ASSERT_TRUE(allStarted.wait_for(lock, kPatience, [&] { return started == items; }));
    lock.unlock();
    // Destruction of the queue (end of scope) waits for the rest.
    while (sawAll.load() < items) {
        std::this_thread::yield();
    }
    EXPECT_EQ(sawAll.load(), items);
}

TEST(ConcurrentQueue, SyncRunsOnTheCallingThreadAsWorkOfTheQueue) {
    ConcurrentQueue queue("test.sync");
    std::thread::id ranOn;
    bool current = false;
    queue.sync([&] {
        ranOn = std::this_thread::get_id();
        current = queue.isCurrent();
    });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(current);
    EXPECT_FALSE(queue.isCurrent());
    // Nested sync onto the same concurrent queue is fine: it excludes nothing.
    int depth = 0;
    queue.sync([&] { queue.sync([&] { depth = 2; }); });
    EXPECT_EQ(depth, 2);
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
}

TEST(ConcurrentQueue, DestructionWaitsForSubmittedWorkAndWhatItSubmits) {
    std::atomic<int> count{0};
    {
        auto queue = std::make_unique<ConcurrentQueue>("test.drain");
        ConcurrentQueue& q = *queue;
        for (int i = 0; i < 50; ++i) {
            q.async([&q, &count] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                q.async([&count] { count.fetch_add(1); });
                count.fetch_add(1);
            });
        }
        queue.reset();
    }
    EXPECT_EQ(count.load(), 100);
}

TEST(ConcurrentQueue, AsyncExceptionIsReportedAndTheQueueCarriesOn) {
    testing::internal::CaptureStdout();
    std::atomic<bool> later{false};
    {
        ConcurrentQueue queue("test.reporting");
        queue.async([] { throw std::runtime_error("boom"); });
        queue.async([&] { later = true; });
    } // waits for both, the report included
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Uncaught exception in work item on queue test.reporting: boom\n");
    EXPECT_TRUE(later.load());
}

TEST(ConcurrentQueue, GlobalQueuesAreOnePerPriority) {
    EXPECT_EQ(&globalQueue(), &globalQueue(GlobalPriority::Default));
    EXPECT_NE(&globalQueue(GlobalPriority::High), &globalQueue(GlobalPriority::Default));
    std::promise<bool> current;
    globalQueue(GlobalPriority::High).async([&] {
        current.set_value(globalQueue(GlobalPriority::High).isCurrent());
    });
    EXPECT_TRUE(current.get_future().get());
}

} // namespace
