#include "Dispatch/main_queue.h"
#include "Dispatch/qt_main_queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using kelvo::dispatch::bindMainQueueToQt;
using kelvo::dispatch::isMainThread;
using kelvo::dispatch::mainQueue;

int gArgc = 1;
char gProgram[] = "qt_main_queue_test";
char* gArgv[] = {gProgram, nullptr};

// Runs an event loop until `done` or a generous time limit.
void runEventLoopUntil(const std::atomic<bool>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done.load()) {
            loop.quit();
        }
    });
    poll.start(1);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(QtMainQueue, WorkRunsInOrderOnTheApplicationThreadInsideTheEventLoop) {
    bindMainQueueToQt();
    QCoreApplication application(gArgc, gArgv);
    std::vector<int> seen;
    bool allOnMain = true;
    std::atomic<bool> done{false};
    std::thread sender([&] {
        for (int i = 0; i < 200; ++i) {
            mainQueue().async([&, i] {
                seen.push_back(i);
                allOnMain = allOnMain && isMainThread();
            });
        }
        mainQueue().async([&] { done = true; });
    });
    runEventLoopUntil(done);
    sender.join();
    ASSERT_TRUE(done.load());
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(seen[i], i);
    }
    EXPECT_TRUE(allOnMain);
}

TEST(QtMainQueue, SyncFromAnotherThreadIsServedByTheEventLoop) {
    bindMainQueueToQt();
    QCoreApplication application(gArgc, gArgv);
    std::atomic<bool> done{false};
    bool ranOnMain = false;
    std::thread caller([&] {
        mainQueue().sync([&] { ranOnMain = isMainThread(); });
        done = true;
    });
    runEventLoopUntil(done);
    caller.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(QtMainQueue, WorkWaitsForAnApplicationAndRunsInTheNextOne) {
    bindMainQueueToQt(); // a second bind changes nothing
    std::atomic<bool> done{false};
    { QCoreApplication first(gArgc, gArgv); }
    mainQueue().async([&] { done = true; }); // no application now
    EXPECT_FALSE(done.load());
    QCoreApplication second(gArgc, gArgv);
    runEventLoopUntil(done);
    EXPECT_TRUE(done.load());
}

} // namespace
