// The log capture: lines from any thread, counted by text, and waited for.

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(KELogCapture, CountsTheLinesThatContainAText) {
    KELogCapture log;
    KELog("Request 1 did not come within 0.1 seconds");
    KELog("Something else");
    KELog("Request 2 did not come within 0.1 seconds");
    EXPECT_EQ(log.count("did not come within"), 2u);
    EXPECT_EQ(log.count("absent"), 0u);
    log.clear();
    EXPECT_EQ(log.count("did not come within"), 0u);
}

TEST(KELogCapture, WaitsForLinesLoggedOnAnotherThread) {
    KELogCapture log;
    std::thread writer([] {
        for (int i = 0; i < 3; ++i) {
            KELog("tick");
        }
    });
    log.waitForCount("tick", 3);
    EXPECT_EQ(log.count("tick"), 3u);
    writer.join();
    // Already there: no wait.
    log.waitForCount("tick", 2);
}

} // namespace
