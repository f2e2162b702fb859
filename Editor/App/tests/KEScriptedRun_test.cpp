#include "KEScriptedRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

TEST(KEScriptedRun, TheProcessStartIsTheTwentySecondFieldOfItsStat) {
    struct Case {
        const char* name;
        std::string stat;
        std::optional<unsigned long long> expected;
    };
    const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654 19 20";
    const Case cases[] = {
        {"a plain name", "4242 (lattix-loft)" + tail, 987654},
        {"a name with spaces and parentheses", "4242 (a) b (c))" + tail, 987654},
        {"a name with digits where the fields are", "4242 (1 2 3 4)" + tail, 987654},
        {"too few fields", "4242 (lattix-loft) S 1 2 3", std::nullopt},
        {"no name", "4242 lattix-loft S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654", std::nullopt},
        {"a start that is no number", "4242 (x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 soon 1",
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KEProcessStartTicksFromStat(c.stat), c.expected) << c.name;
    }
    // This very process's stat reads: its start lies in the past.
    std::ifstream file("/proc/self/stat");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_TRUE(KEProcessStartTicksFromStat(text.str()).has_value());
    const std::optional<long long> since = KEMillisecondsSinceProcessStart();
    ASSERT_TRUE(since.has_value());
    EXPECT_GE(*since, 0);
}

} // namespace
