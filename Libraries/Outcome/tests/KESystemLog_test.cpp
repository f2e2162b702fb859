// Where the program's log lines go: by level and --verbose, to the terminal and the system log.

#include "Outcome/KESystemLog.h"

#include <gtest/gtest.h>

#include <string>
#include <syslog.h>
#include <vector>

namespace {

TEST(KESystemLog, EachLevelGoesToTheSystemLogAndOnlyWarningsAndErrorsToTheTerminal) {
    struct Case {
        KELogLevel level;
        bool verbose;
        bool terminal;
        int priority;
    };
    const Case cases[] = {
        {KELogLevel::info, false, false, LOG_INFO},     {KELogLevel::info, true, true, LOG_INFO},
        {KELogLevel::warning, false, true, LOG_WARNING}, {KELogLevel::warning, true, true, LOG_WARNING},
        {KELogLevel::error, false, true, LOG_ERR},       {KELogLevel::error, true, true, LOG_ERR},
    };
    for (const Case& c : cases) {
        const int index = static_cast<int>(&c - cases);
        std::vector<std::string> terminal;
        std::vector<std::pair<KELogLevel, std::string>> system;
        const KELogRoute route = KEMakeSystemLogRoute(
            c.verbose, [&](KELogLevel, std::string_view line) { terminal.emplace_back(line); },
            [&](KELogLevel level, std::string_view line) { system.emplace_back(level, line); });
        route(c.level, "Throttled execution update.");
        EXPECT_EQ(KELogDestinationsFor(c.level, c.verbose), (KELogDestinations{c.terminal, true})) << index;
        EXPECT_EQ(terminal.size(), c.terminal ? 1u : 0u) << index;
        ASSERT_EQ(system.size(), 1u) << index;
        EXPECT_EQ(system.front().first, c.level) << index;
        EXPECT_EQ(system.front().second, "Throttled execution update.") << index;
        EXPECT_EQ(KESystemLogPriority(c.level), c.priority) << index;
    }
}

// The whole path of a line: KELog and KEAssert choose the level, the installed route places the line, and
// a capture (tests) still sees every line whatever its level.
TEST(KESystemLog, LinesReachTheRouteWithTheirLevelUnlessCaptured) {
    std::vector<std::string> terminal;
    std::vector<std::string> system;
    const KELogRoute previous = KESetLogRoute(KEMakeSystemLogRoute(
        false, [&](KELogLevel, std::string_view line) { terminal.emplace_back(line); },
        [&](KELogLevel, std::string_view line) { system.emplace_back(line); }));
    KELog("mapped:\n(rows)");
    (void)KEAssert(false, "a port without a patch");
    KELog(KELogLevel::error, "Could not write the autosave");
    {
        KELogCapture capture;
        KELog("afterInsertion:\n(rows)");
        (void)KEAssert(false, "captured");
        EXPECT_EQ(capture.lines().size(), 2u);
    }
    KESetLogRoute(previous);
    EXPECT_EQ(system, (std::vector<std::string>{"mapped:\n(rows)", "Assertion failed: a port without a patch",
                                                "Could not write the autosave"}));
    EXPECT_EQ(terminal,
              (std::vector<std::string>{"Assertion failed: a port without a patch", "Could not write the autosave"}));
}

// What is echoed to a terminal has its control characters escaped; a log line keeps its line breaks.
TEST(KESystemLog, ControlCharactersAreEscapedForTheTerminal) {
    const struct {
        std::string text;
        std::string printed;
        std::string line; // with line breaks kept
    } rows[] = {
        {"/tmp/plain name/graph", "/tmp/plain name/graph", "/tmp/plain name/graph"},
        {"/tmp/\x1b]0;title\x07/graph", "/tmp/\\x1b]0;title\\x07/graph", "/tmp/\\x1b]0;title\\x07/graph"},
        {"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d", "a\nb\\x0dc\td"},
        {"del\x7f", "del\\x7f", "del\\x7f"},
        {std::string("nul\0x", 5), "nul\\x00x", "nul\\x00x"},
        {"caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},
        {"csi\xc2\x9b"
         "31m",
         "csi\\u009b31m", "csi\\u009b31m"},
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0", "nbsp\xc2\xa0"},
        {"invalid\xff\xc2", "invalid\xff\xc2", "invalid\xff\xc2"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(KETerminalText(row.text), row.printed);
        EXPECT_EQ(KETerminalText(row.text, true), row.line);
    }
}

} // namespace
