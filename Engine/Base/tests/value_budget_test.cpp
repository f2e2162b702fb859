#include "Base/value_budget.h"

#include "Base/unstructured.h"
#include "Base/value.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>

namespace {

using kelvo::engine::BudgetExcess;
using kelvo::engine::budgetExcess;
using kelvo::engine::cutTextToLength;
using kelvo::engine::kValueMaxTextLength;
using kelvo::engine::kValueMaxTreeDepth;
using kelvo::engine::kValueMaxTreeNodes;
using kelvo::engine::Unstructured;
using kelvo::engine::Value;
using Array = Unstructured::Array;
using Map = Unstructured::Map;

// `levels` arrays, each holding the next, around a leaf: depth `levels`, `levels` + 1 nodes.
Unstructured nested(std::size_t levels) {
    Unstructured node(1LL);
    for (std::size_t level = 0; level < levels; ++level) {
        Array array;
        array.push_back(std::move(node));
        node = Unstructured(std::move(array));
    }
    return node;
}

// One array of `count` - 1 numbers: `count` nodes, depth 1.
Unstructured flat(std::size_t count) {
    return Unstructured(Array(count - 1, Unstructured(0.5)));
}

TEST(ValueBudget, TreesCountTheirNodesAndDepthAsTheyAreBuilt) {
    struct Row {
        const char* name;
        Unstructured tree;
        std::uint32_t nodes;
        std::uint32_t depth;
    };
    const Row rows[] = {
        {"undefined", Unstructured(), 1, 0},
        {"number", Unstructured(2.0), 1, 0},
        {"short text", Unstructured("abc"), 1, 0},
        {"text of 64 bytes", Unstructured(std::string(64, 'a')), 2, 0},
        {"text of 640 bytes", Unstructured(std::string(640, 'a')), 11, 0},
        {"array of texts", Unstructured(Array{Unstructured(std::string(130, 'a')), Unstructured("b")}), 5, 1},
        {"empty array", Unstructured(Array{}), 1, 0},
        {"empty map", Unstructured(Map{}), 1, 0},
        {"array of two", Unstructured(Array{Unstructured(1LL), Unstructured("x")}), 3, 1},
        {"map of an array",
         Unstructured(
             Map{{"a", Unstructured(Array{Unstructured(1LL), Unstructured(2LL)})}, {"b", Unstructured()}}),
         5, 2},
        {"three levels", nested(3), 4, 3},
        {"a copy keeps the counts", Unstructured(nested(7)), 8, 7},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.tree.nodeCount(), row.nodes) << row.name;
        EXPECT_EQ(row.tree.depth(), row.depth) << row.name;
    }
}

TEST(ValueBudget, MovedFromTreesCountWhatTheyHoldAfterwards) {
    Unstructured source = nested(5);
    const Unstructured moved = std::move(source);
    EXPECT_EQ(moved.nodeCount(), 6u);
    EXPECT_EQ(source.nodeCount(), 1u); // NOLINT(bugprone-use-after-move): the counts of what is left
    EXPECT_EQ(source.depth(), 0u);     // NOLINT(bugprone-use-after-move)

    Unstructured target(2.0);
    Unstructured other = nested(4);
    target = std::move(other);
    EXPECT_EQ(target.nodeCount(), 5u);
    EXPECT_EQ(target.depth(), 4u);
    EXPECT_EQ(other.nodeCount(), 1u); // NOLINT(bugprone-use-after-move)
}

TEST(ValueBudget, ValuesAtAndPastEachLimit) {
    struct Row {
        const char* name;
        Value value;
        BudgetExcess excess;
    };
    const Row rows[] = {
        {"a number", Value(3.0), BudgetExcess::None},
        {"a vector", Value(kelvo::engine::FloatVec4{1, 2, 3, 4}), BudgetExcess::None},
        {"a small tree", Value(Unstructured(Array{Unstructured(1LL)})), BudgetExcess::None},
        {"a tree of exactly the node budget", Value(flat(kValueMaxTreeNodes)), BudgetExcess::None},
        {"one node more", Value(flat(kValueMaxTreeNodes + 1)), BudgetExcess::TreeNodes},
        {"a tree exactly as deep as the budget", Value(nested(kValueMaxTreeDepth)), BudgetExcess::None},
        {"one level deeper", Value(nested(kValueMaxTreeDepth + 1)), BudgetExcess::TreeDepth},
        {"an empty text", Value(std::string()), BudgetExcess::None},
        {"a text of exactly the budget", Value(std::string(kValueMaxTextLength, 'a')), BudgetExcess::None},
        {"one byte more", Value(std::string(kValueMaxTextLength + 1, 'a')), BudgetExcess::TextLength},
        {"a tree holding a text longer than a text may be",
         Value(Unstructured(std::string(kValueMaxTextLength + 1, 'a'))), BudgetExcess::None},
        {"a tree whose texts weigh more than its node budget",
         Value(Unstructured(Array(
             2, Unstructured(std::string(kValueMaxTreeNodes / 2 * Unstructured::kTextBytesPerNode, 'a'))))),
         BudgetExcess::TreeNodes},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(budgetExcess(row.value), row.excess) << row.name;
    }
}

TEST(ValueBudget, TextsAreCutOnWholeCharacters) {
    struct Row {
        const char* name;
        std::string text;
        std::size_t maxBytes;
        std::string expected;
    };
    const Row rows[] = {
        {"short enough", "abc", 3, "abc"},
        {"ascii", "abcdef", 4, "abcd"},
        {"before a two-byte character", "ab\xC3\xA9", 3, "ab"},
        {"after a two-byte character", "ab\xC3\xA9z", 4, "ab\xC3\xA9"},
        {"inside a four-byte character", "a\xF0\x9F\x98\x80", 4, "a"},
        {"nothing fits", "\xE2\x82\xAC", 2, ""},
        {"zero", "abc", 0, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(std::string(cutTextToLength(row.text, row.maxBytes)), row.expected) << row.name;
    }
}

} // namespace
