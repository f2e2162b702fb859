// The log capture: lines from any thread, counted by text, and waited for.

#include "Outcome/KELog.h"
#include "Outcome/KEFault.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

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

// A fault reaches the handler (which fails the test in test programs) whether or not the log is captured,
// unless the test expects it; either way the line is logged.
TEST(KELogFault, ReachesTheHandlerUnlessExpected) {
    std::vector<std::string> faults;
    const KEFaultHandler previous = KESetFaultHandler([&](std::string_view line) { faults.emplace_back(line); });
    std::vector<std::pair<KELogLevel, std::string>> routed;
    const KELogRoute previousRoute =
        KESetLogRoute([&](KELogLevel level, std::string_view line) { routed.emplace_back(level, line); });
    KELogFault("an undo group ended twice");
    {
        KELogCapture log;
        KELogFault("logged while a test captures the log");
        EXPECT_EQ(log.count("while a test captures"), 1u);
        {
            const KEExpectedFaults expected;
            KELogFault("expected by the test");
            EXPECT_EQ(log.count("expected by the test"), 1u);
        }
        // No longer expected: the rule holds again.
        KELogFault("after the expecting capture");
    }
    KESetLogRoute(previousRoute);
    KESetFaultHandler(previous);
    EXPECT_EQ(faults,
              (std::vector<std::string>{"an undo group ended twice", "logged while a test captures the log",
                                        "after the expecting capture"}));
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0].first, KELogLevel::warning);
    EXPECT_EQ(routed[0].second, "an undo group ended twice");
}

} // namespace
