#include "Dispatch/after.h"

#include "Dispatch/serial_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace {

using namespace std::chrono_literals;
using kelvo::dispatch::after;
using kelvo::dispatch::SerialQueue;

TEST(After, RunsWorkOnItsQueueInDeadlineOrder) {
    SerialQueue queue("com.orvanta.test.after");
    std::mutex mutex;
    std::condition_variable done;
    std::string order;
    bool onQueue = true;
    const auto record = [&](char step) {
        return [&, step] {
            const std::lock_guard lock(mutex);
            onQueue = onQueue && queue.isCurrent();
            order += step;
            done.notify_all();
        };
    };
    const auto started = std::chrono::steady_clock::now();
    after(60ms, queue, record('c'));
    after(20ms, queue, record('a'));
    after(40ms, queue, record('b'));
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, 10s, [&] { return order.size() == 3; }));
    EXPECT_EQ(order, "abc");
    EXPECT_TRUE(onQueue);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 60ms);
}

} // namespace
