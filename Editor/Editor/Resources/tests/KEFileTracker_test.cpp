#include "Resources/KEFileTracker.h"

#include "KEResourceTestFixture.h"
#include "KEResourceTestMedia.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace {

using kelvo::testing::TemporaryFolder;
using kelvo::testing::waitUntil;
using kelvo::testing::writeFile;

struct Calls {
    std::mutex mutex;
    std::vector<std::string> urls;
    bool onTrackerThread = true;

    std::function<void(const std::string&)> callback(const KEFileTracker& tracker) {
        return [this, &tracker](const std::string& url) {
            std::lock_guard lock(mutex);
            urls.push_back(url);
            onTrackerThread = onTrackerThread && tracker.isOnThread();
        };
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return urls.size();
    }
};

// Waits until everything handed to the tracker before has run.
void settle(KEFileTracker& tracker) {
    std::promise<void> done;
    tracker.performBlockOnThread([&done] { done.set_value(); });
    done.get_future().wait();
}

TEST(KEFileTracker, WritesWithinTheLatencyArriveAsOneCallOnTheTrackerThread) {
    TemporaryFolder folder;
    const std::string file = folder / "watched.png";
    writeFile(file, "one");
    KEFileTracker tracker;
    Calls calls;
    tracker.startTrackingFileURL(file, 7, calls.callback(tracker));
    settle(tracker);
    writeFile(file, "two");
    writeFile(file, "three");
    ASSERT_TRUE(waitUntil([&calls] { return calls.count() > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(calls.count(), 1u);
    EXPECT_EQ(calls.urls.front(), file);
    EXPECT_TRUE(calls.onTrackerThread);
}

TEST(KEFileTracker, PathsAreKeptStandardizedAndRenamesCountAsChanges) {
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "sub");
    const std::string file = folder / "watched.json";
    writeFile(file, "{}");
    const std::string roundabout = folder.path().string() + "/sub/../watched.json";
    EXPECT_EQ(KEStandardizedPath(roundabout), file);
    KEFileTracker tracker;
    Calls calls;
    tracker.startTrackingFileURL(roundabout, 1, calls.callback(tracker));
    settle(tracker);
    std::filesystem::rename(file, folder / "renamed.json");
    ASSERT_TRUE(waitUntil([&calls] { return calls.count() > 0; }));
    EXPECT_EQ(calls.urls.front(), roundabout); // the URL as tracking was started
}

TEST(KEFileTracker, StoppedAndMissingFilesReportNothing) {
    TemporaryFolder folder;
    const std::string stopped = folder / "stopped.png";
    const std::string later = folder / "later.png";
    const std::string kept = folder / "kept.png";
    writeFile(stopped, "a");
    writeFile(kept, "a");
    KEFileTracker tracker;
    Calls stoppedCalls, laterCalls, keptCalls;
    tracker.startTrackingFileURL(stopped, 1, stoppedCalls.callback(tracker));
    tracker.startTrackingFileURL(later, 2, laterCalls.callback(tracker));
    tracker.startTrackingFileURL(kept, 3, keptCalls.callback(tracker));
    tracker.stopTrackingFileURL(stopped, 1);
    settle(tracker);
    writeFile(stopped, "b");
    writeFile(later, "b"); // created after tracking started: not watched
    writeFile(kept, "b");
    ASSERT_TRUE(waitUntil([&keptCalls] { return keptCalls.count() > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(stoppedCalls.count(), 0u);
    EXPECT_EQ(laterCalls.count(), 0u);
}

TEST(KEFileTracker, TwoResourcesOnOneFileAreToldSeparatelyAndStopSeparately) {
    TemporaryFolder folder;
    const std::string file = folder / "shared.png";
    writeFile(file, "a");
    KEFileTracker tracker;
    Calls first, second;
    tracker.startTrackingFileURL(file, 1, first.callback(tracker));
    tracker.startTrackingFileURL(file, 2, second.callback(tracker));
    tracker.stopTrackingFileURL(file, 1);
    settle(tracker);
    writeFile(file, "b");
    ASSERT_TRUE(waitUntil([&second] { return second.count() > 0; }));
    EXPECT_EQ(first.count(), 0u);
}

TEST(KEFileTracker, BlocksRunInOrderAndRequestsHandedOverBeforeTheEndStillRun) {
    std::vector<int> order;
    std::atomic<bool> onThread = true;
    {
        KEFileTracker tracker;
        for (int index = 0; index < 5; ++index) {
            tracker.performBlockOnThread([&order, &onThread, &tracker, index] {
                onThread = onThread && tracker.isOnThread();
                order.push_back(index);
            });
        }
        EXPECT_FALSE(tracker.isOnThread());
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(onThread);
}

} // namespace
