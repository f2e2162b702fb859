#include "Dispatch/serial_queue.h"

#include "Dispatch/queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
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

// Behind earlier work either kind of sync waits its turn on the queue's thread.
TEST(SerialQueue, SyncWaitsForEarlierWorkAndRunsOnTheQueueThread) {
    using Sync = void (SerialQueue::*)(const SerialQueue::Work&);
    for (const Sync sync : {&SerialQueue::sync, &SerialQueue::syncInlineWhenIdle}) {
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
        (queue.*sync)([&] {
            workThread = std::this_thread::get_id();
            sawEarlier = earlierRan;
        });
        opener.join();
        EXPECT_TRUE(sawEarlier);
        EXPECT_NE(workThread, std::this_thread::get_id());
    }
}

// Runs `body` on a thread that is not the main one and waits for it.
template <typename Body>
void offMain(Body body) {
    std::thread(body).join();
}

TEST(SerialQueue, SyncOnAnIdleQueueRunsOnTheCallingThreadAsTheQueuesWork) {
    SerialQueue queue("test.inline");
    static const char marker = 0;
    queue.setSpecific(&marker, 5);
    std::thread::id caller;
    std::thread::id workThread;
    bool current = false;
    std::intptr_t specific = 0;
    offMain([&] {
        caller = std::this_thread::get_id();
        queue.sync([&] {
            workThread = std::this_thread::get_id();
            current = queue.isCurrent();
            specific = kelvo::dispatch::getSpecific(&marker);
        });
    });
    EXPECT_EQ(workThread, caller);
    EXPECT_TRUE(current);
    EXPECT_EQ(specific, 5);
}

TEST(SerialQueue, SyncFromTheMainThreadRunsOffIt) {
    SerialQueue queue("test.from-main");
    std::thread::id workThread;
    queue.sync([&] { workThread = std::this_thread::get_id(); });
    EXPECT_NE(workThread, std::this_thread::get_id());
}

// Short work from the main thread runs on it while the queue is idle, as the queue's work: work it waits
// for, and work it hands on (which has run when the call returns).
TEST(SerialQueue, InlineWhenIdleFromTheMainThreadRunsThereOnAnIdleQueue) {
    using Run = void (*)(SerialQueue&, SerialQueue::Work);
    const Run kinds[] = {
        [](SerialQueue& queue, SerialQueue::Work work) { queue.syncInlineWhenIdle(work); },
        [](SerialQueue& queue, SerialQueue::Work work) { queue.asyncInlineWhenIdle(std::move(work)); },
    };
    for (const Run run : kinds) {
        SerialQueue queue("test.inline-from-main");
        std::thread::id workThread;
        bool current = false;
        run(queue, [&] {
            workThread = std::this_thread::get_id();
            current = queue.isCurrent();
        });
        EXPECT_EQ(workThread, std::this_thread::get_id());
        EXPECT_TRUE(current);
    }
}

// Handed on behind earlier work, or from the queue's own work, short work waits its turn on the queue's
// thread.
TEST(SerialQueue, AsyncInlineWhenIdleOnABusyQueueWaitsItsTurn) {
    SerialQueue queue("test.async-inline-busy");
    std::vector<std::string> seen; // touched only by the queue's work
    std::thread::id workThread;
    std::promise<void> gate;
    queue.async([opened = gate.get_future().share(), &seen] {
        opened.wait();
        seen.push_back("earlier");
    });
    queue.asyncInlineWhenIdle([&] {
        seen.push_back("handed on");
        workThread = std::this_thread::get_id();
    });
    gate.set_value();
    queue.sync([&] {
        queue.asyncInlineWhenIdle([&] { seen.push_back("from its own work"); });
        seen.push_back("own work");
    });
    queue.sync([] {});
    EXPECT_EQ(seen, (std::vector<std::string>{"earlier", "handed on", "own work", "from its own work"}));
    EXPECT_NE(workThread, std::this_thread::get_id());
}

// What short work hands on to its own queue runs on the caller after it, the work that hands on more
// included, until work from another thread stands first: that one and all after it wait their turn on the
// queue's thread, in the order they came.
TEST(SerialQueue, AsyncInlineWhenIdleRunsWhatItsWorkHandsOnUntilOtherWorkStandsFirst) {
    for (const bool fromElsewhere : {false, true}) {
        // A queue of its own: one that just ran a sync may not be idle yet when the call returns.
        SerialQueue queue("test.async-inline-handed-on");
        std::vector<std::string> seen; // touched only by the queue's work
        std::vector<std::string> onCaller;
        const std::thread::id caller = std::this_thread::get_id();
        std::promise<void> gate;
        const auto note = [&](const std::string& what) {
            seen.push_back(what);
            if (std::this_thread::get_id() == caller) {
                onCaller.push_back(what);
            }
        };
        queue.asyncInlineWhenIdle([&] {
            note("work");
            queue.async([&] {
                note("handed on");
                queue.async([&] { note("handed on by it"); });
            });
            if (fromElsewhere) {
                // It holds the queue's thread until what ran on the caller is read.
                std::thread([&] {
                    queue.async([&, opened = gate.get_future().share()] {
                        opened.wait();
                        note("from elsewhere");
                    });
                }).join();
            }
            queue.async([&] { note("handed on last"); });
        });
        const std::vector<std::string> beforeReturn = seen;
        gate.set_value();
        queue.sync([] {});
        if (fromElsewhere) {
            EXPECT_EQ(beforeReturn, (std::vector<std::string>{"work", "handed on"}));
            EXPECT_EQ(seen, (std::vector<std::string>{"work", "handed on", "from elsewhere", "handed on last",
                                                      "handed on by it"}));
        } else {
            EXPECT_EQ(beforeReturn,
                      (std::vector<std::string>{"work", "handed on", "handed on last", "handed on by it"}));
            EXPECT_EQ(seen, beforeReturn);
        }
        EXPECT_EQ(onCaller, beforeReturn) << fromElsewhere;
    }
}

TEST(SerialQueueDeathTest, SyncInlineWhenIdleFromItsOwnWorkStopsWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SerialQueue queue("test.inline-reentry");
            queue.syncInlineWhenIdle([&] { queue.syncInlineWhenIdle([] {}); });
        },
        "Deadlock: sync onto queue test.inline-reentry");
}

TEST(SerialQueue, WorkSubmittedDuringAnInlineSyncWaitsForItAndKeepsItsOrder) {
    SerialQueue queue("test.held");
    std::vector<std::string> seen; // touched only by the queue's work
    offMain([&] {
        queue.sync([&] {
            queue.async([&] { seen.push_back("first"); });
            queue.async([&] { seen.push_back("second"); });
            // The queue's thread would run them now if the caller's work did not hold the queue.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            seen.push_back("inline");
        });
        // Pending work now comes first: this sync waits for it on the queue's thread.
        queue.sync([&] { seen.push_back("after"); });
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"inline", "first", "second", "after"}));
}

TEST(SerialQueue, AnInlineSyncThatThrowsLeavesTheQueueWorking) {
    SerialQueue queue("test.inline-throw");
    bool threw = false;
    bool ranAfter = false;
    offMain([&] {
        try {
            queue.sync([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            threw = true;
        }
    });
    std::promise<void> done;
    queue.async([&] {
        ranAfter = true;
        done.set_value();
    });
    done.get_future().wait();
    EXPECT_TRUE(threw);
    EXPECT_TRUE(ranAfter);
}

TEST(SerialQueue, SyncRunsExclusiveOfEveryOtherItem) {
    SerialQueue queue("test.exclusive");
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    int total = 0; // touched only by the queue's work
    auto exclusiveWork = [&] {
        if (inside.fetch_add(1) != 0) {
            overlaps.fetch_add(1);
        }
        ++total;
        std::this_thread::yield();
        inside.fetch_sub(1);
    };
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                queue.async(exclusiveWork);
                queue.sync(exclusiveWork);
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    queue.sync([] {});
    EXPECT_EQ(total, 1600);
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(SerialQueueDeathTest, SyncFromItsOwnWorkStopsWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SerialQueue queue("test.reentrant");
            queue.sync([&] { queue.sync([] {}); });
        },
        "Deadlock: sync onto queue test.reentrant");
}

TEST(SerialQueueDeathTest, SyncBackOntoAQueueThatWaitsStopsWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SerialQueue first("test.first");
            SerialQueue second("test.second");
            first.async([&] { second.sync([&] { first.sync([] {}); }); });
            first.sync([] {});
        },
        "Deadlock: sync onto queue test.first");
}

TEST(SerialQueueDeathTest, SyncFromInlineWorkBackOntoItsQueueStopsWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SerialQueue first("test.first");
            SerialQueue second("test.second");
            offMain([&] { first.sync([&] { second.sync([&] { first.sync([] {}); }); }); });
        },
        "Deadlock: sync onto queue test.first");
}

TEST(SerialQueue, NestedSyncOntoOtherQueuesRuns) {
    SerialQueue first("test.outer");
    SerialQueue second("test.inner");
    std::vector<std::string> seen;
    first.sync([&] {
        second.sync([&] {
            seen.push_back(second.isCurrent() ? "on second" : "off");
            seen.push_back(first.isCurrent() ? "on first" : "not on first");
        });
        seen.push_back(first.isCurrent() ? "back on first" : "off");
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"on second", "not on first", "back on first"}));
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

// Work handed on to an idle queue (asyncInlineWhenIdle runs it on the caller) and to a busy one alike.
TEST(SerialQueue, AsyncExceptionIsReportedAndTheQueueCarriesOn) {
    using Async = void (SerialQueue::*)(SerialQueue::Work);
    for (const Async async : {&SerialQueue::async, &SerialQueue::asyncInlineWhenIdle}) {
        SerialQueue queue("test.reporting");
        testing::internal::CaptureStdout();
        (queue.*async)([] { throw std::runtime_error("boom"); });
        bool ran = false;
        queue.sync([&] { ran = true; });
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ran);
        EXPECT_EQ(output, "Uncaught exception in work item on queue test.reporting: boom\n");
    }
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
