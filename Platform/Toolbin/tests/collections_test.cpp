#include "Toolbin/collections.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using kelvo::toolbin::filter;
using kelvo::toolbin::firstObjectPassingTest;
using kelvo::toolbin::map;

TEST(Collections, FilterKeepsPassingElementsInOrder) {
    const std::vector<int> numbers{5, 2, 8, 1, 6};
    EXPECT_EQ(filter(numbers, [](int n) { return n % 2 == 0; }), (std::vector<int>{2, 8, 6}));
    EXPECT_TRUE(filter(std::vector<int>{}, [](int) { return true; }).empty());
}

TEST(Collections, MapTransformsInOrderAndLeavesOutEmptyResults) {
    const std::vector<int> numbers{1, 2, 3, 4};
    EXPECT_EQ(map(numbers, [](int n) { return std::to_string(n * 10); }),
              (std::vector<std::string>{"10", "20", "30", "40"}));
    auto odd = [](int n) { return n % 2 == 1 ? std::optional<int>(n * n) : std::nullopt; };
    EXPECT_EQ(map(numbers, odd), (std::vector<int>{1, 9}));
}

TEST(Collections, FirstObjectPassingTestSearchesFromTheNeighbourOfTheGivenElement) {
    const std::vector<std::string> hosts{"a", "b", "c", "d"};
    auto any = [](const std::string&) { return true; };
    auto notB = [](const std::string& host) { return host != "b"; };
    const std::string a = "a", b = "b", c = "c", d = "d", missing = "z";
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> test;
        const std::string* relativeTo;
        bool forward;
        bool wrapping;
        const char* expected; // null: none
    };
    const Case cases[] = {
        {"next forward", any, &b, true, false, "c"},
        {"next backward", any, &c, false, false, "b"},
        {"past the end without wrapping", any, &d, true, false, nullptr},
        {"before the start without wrapping", any, &a, false, false, nullptr},
        {"wraps forward to the first", any, &d, true, true, "a"},
        {"wraps backward to the last", any, &a, false, true, "d"},
        {"skips failing elements", notB, &a, true, false, "c"},
        {"skips failing elements backward, wrapping", notB, &c, false, true, "a"},
        {"no given element: first forward", any, nullptr, true, true, "a"},
        {"no given element: last backward", any, nullptr, false, false, "d"},
        {"given element missing: first forward", notB, &missing, true, false, "a"},
        {"given element missing: last backward", notB, &missing, false, false, "d"},
    };
    for (const Case& c : cases) {
        const std::string* found = firstObjectPassingTest(hosts, c.test, c.relativeTo, c.forward, c.wrapping);
        if (c.expected == nullptr) {
            EXPECT_EQ(found, nullptr) << c.name;
        } else {
            ASSERT_NE(found, nullptr) << c.name;
            EXPECT_EQ(*found, c.expected) << c.name;
        }
    }
}

TEST(Collections, WrappingComesBackToTheGivenElementLast) {
    const std::vector<int> only{7};
    const int seven = 7;
    const int* found = firstObjectPassingTest(
        only, [](int) { return true; }, &seven, true, true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, 7);
    EXPECT_EQ(firstObjectPassingTest(
                  only, [](int) { return true; }, &seven, true, false),
              nullptr);
    EXPECT_EQ(firstObjectPassingTest(
                  std::vector<int>{}, [](int) { return true; }, &seven, true, true),
              nullptr);
}

} // namespace
