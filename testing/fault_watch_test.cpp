// The watch that fails a test or a benchmark's run: which lines it reports, and that it lets them go again.

#include "fault_watch.h"

#include "Outcome/KEFault.h"
#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kelvo::testing::isBrokenPathLine;

TEST(FaultWatch, TellsTheLinesOfAPathThatDidNotRunWhole) {
    const struct {
        const char* line;
        bool broken;
    } cases[] = {
        {"The engine's answer to the request for live values did not come within 30 seconds.", true},
        {"Undo group was open for over 1.000000 minutes - this is probably a bug", true},
        {"Throttled execution update.", false},
        {"Replacing 4000 patches with their library versions", false},
        {"", false},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(isBrokenPathLine(each.line), each.broken) << each.line;
    }
}

TEST(FaultWatch, ReportsFaultsAndBrokenPathsUntilLetGo) {
    std::vector<std::string> reported;
    const kelvo::testing::FaultReport testMain = kelvo::testing::reportFaultsAndBrokenPaths(
        [&](std::string_view line) { reported.emplace_back(line); });
    KELogFault("an undo group ended twice");
    KELog("The engine's answer to the request for live values did not come within 0.1 seconds.");
    KELog("a line that tells of nothing broken");
    kelvo::testing::reportFaultsAndBrokenPaths({});
    KELog("Undo group was open for over 1.000000 minutes - this is probably a bug");
    kelvo::testing::reportFaults(testMain);
    EXPECT_EQ(reported,
              (std::vector<std::string>{
                  "an undo group ended twice",
                  "The engine's answer to the request for live values did not come within 0.1 seconds.",
              }));
}

} // namespace
