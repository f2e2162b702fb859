#include "Canvas/KECanvasStateTreeLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
const KECanvasSizeRange kUnbounded{{0, 0}, {kInfinity, kInfinity}};
const KEEdgeInsets kPadding{0, 0, 50, 80}; // top, left, bottom, right

// Components by key; every one measures 100 × 200 unless listed otherwise.
struct Measurer {
    std::map<std::uint64_t, KESize> sizes;
    mutable std::vector<KESize> parentSizes;
    KETreeComponentMeasure function() const {
        return [this](std::uint64_t component, KESize parentSize) {
            parentSizes.push_back(parentSize);
            const auto found = sizes.find(component);
            return found == sizes.end() ? KESize{100, 200} : found->second;
        };
    }
};

KETreeComponentNode node(std::uint64_t component, std::vector<KETreeComponentNode> children = {},
                         KEEdgeInsets padding = kPadding) {
    return {component, padding, std::move(children)};
}

constexpr std::uint64_t kR = 1, kA = 2, kC = 3, kD = 4, kE = 5;

std::vector<KETreeComponentLayoutChild> entries(std::initializer_list<std::pair<std::uint64_t, KEPoint>> list,
                                                KESize size = {100, 200}) {
    std::vector<KETreeComponentLayoutChild> result;
    for (const auto& [component, position] : list) {
        result.push_back({component, position, size});
    }
    return result;
}

TEST(KECanvasStateTreeLayout, LaysOutRowsAndColumns) {
    struct Row {
        const char* name;
        KETreeComponentNode root;
        KEPoint origin;
        KECanvasSizeRange range;
        KETreeComponentLayout expected;
    };
    const Row rows[] = {
        {"the worked example: R with A (with C) and D",
         node(kR, {node(kA, {node(kC)}), node(kD)}),
         {10, 20},
         kUnbounded,
         {{460, 450}, entries({{kR, {10, 20}}, {kA, {190, 20}}, {kC, {370, 20}}, {kD, {190, 270}}})}},
        {"a taller first subtree pushes the next sibling to its end",
         node(kR, {node(kA, {node(kC), node(kE)}), node(kD)}),
         {10, 20},
         kUnbounded,
         {{460, 700},
          entries({{kR, {10, 20}}, {kA, {190, 20}}, {kC, {370, 20}}, {kE, {370, 270}}, {kD, {190, 520}}})}},
        {"a single node sits at the offset moved by its left and top padding",
         node(kR, {}, {5, 7, 11, 13}),
         {10, 20},
         kUnbounded,
         {{100, 200}, entries({{kR, {17, 25}}})}},
        {"the size is clamped to the range; positions stay absolute",
         node(kR, {node(kA)}),
         {10, 20},
         {{0, 0}, {150, 150}},
         {{150, 150}, entries({{kR, {10, 20}}, {kA, {190, 20}}})}},
        {"the size is raised to the range's minimum",
         node(kR),
         {0, 0},
         {{300, 400}, {kInfinity, kInfinity}},
         {{300, 400}, entries({{kR, {0, 0}}})}},
        {"a child's own padding shifts it in its slot and widens its column",
         node(kR, {node(kA, {node(kC)}, {10, 20, 0, 5})}, {0, 0, 0, 0}),
         {0, 0},
         kUnbounded,
         {{325, 210}, entries({{kR, {0, 0}}, {kA, {120, 10}}, {kC, {225, 0}}})}},
    };
    const Measurer measurer;
    for (const Row& row : rows) {
        const KETreeComponentLayout layout = KECanvasStateTreeLayout::computeLayoutThatFits(
            row.root, {row.origin}, row.range, measurer.function());
        EXPECT_EQ(layout, row.expected) << row.name;
    }
}

TEST(KECanvasStateTreeLayout, ANodeWithoutAComponentIsAnEmptyEntryThatStillCounts) {
    KETreeComponentNode root{std::nullopt, {0, 0, 0, 30}, {node(kA, {}, {})}};
    const Measurer measurer;
    const KETreeComponentLayout layout =
        KECanvasStateTreeLayout::computeLayoutThatFits(root, {{-10, -10}}, kUnbounded, measurer.function());
    ASSERT_EQ(layout.children.size(), 2u);
    EXPECT_EQ(layout.children[0], (KETreeComponentLayoutChild{std::nullopt, {-10, -10}, {0, 0}}));
    EXPECT_EQ(layout.children[1], (KETreeComponentLayoutChild{kA, {20, -10}, {100, 200}}));
    EXPECT_EQ(layout.size, (KESize{130, 200}));
    EXPECT_EQ(measurer.parentSizes.size(), 1u);
}

TEST(KECanvasStateTreeLayout, ComponentsGetTheRangesMaximumAsParentSize) {
    struct Row {
        const char* name;
        KESize maximum;
        bool widthKnown;
        bool heightKnown;
    };
    const Row rows[] = {
        {"unbounded: undefined", {kInfinity, kInfinity}, false, false},
        {"finite: the maximum", {800, 600}, true, true},
        {"mixed", {800, kInfinity}, true, false},
    };
    for (const Row& row : rows) {
        const Measurer measurer;
        KECanvasStateTreeLayout::computeLayoutThatFits(node(kR, {node(kA)}), {}, {{0, 0}, row.maximum},
                                                       measurer.function());
        ASSERT_EQ(measurer.parentSizes.size(), 2u) << row.name;
        for (const KESize& parent : measurer.parentSizes) {
            EXPECT_EQ(!std::isnan(parent.width), row.widthKnown) << row.name;
            EXPECT_EQ(!std::isnan(parent.height), row.heightKnown) << row.name;
            if (row.widthKnown) {
                EXPECT_EQ(parent.width, row.maximum.width) << row.name;
            }
        }
    }
}

TEST(KECanvasStateTreeLayout, TheTreeHashCoversComponentsAndShapeButNotPaddings) {
    const auto hash = KECanvasStateTreeLayout::componentNodeHash;
    const KETreeComponentNode base = node(kR, {node(kA, {node(kC)}), node(kD)});
    struct Row {
        const char* name;
        KETreeComponentNode other;
        bool equal;
    };
    const Row rows[] = {
        {"the same tree", node(kR, {node(kA, {node(kC)}), node(kD)}), true},
        {"other paddings", node(kR, {node(kA, {node(kC)}, {}), node(kD, {}, {1, 2, 3, 4})}, {}), true},
        {"children swapped", node(kR, {node(kD), node(kA, {node(kC)})}), false},
        {"another component", node(kR, {node(kA, {node(kE)}), node(kD)}), false},
        {"a grandchild moved up", node(kR, {node(kA), node(kC), node(kD)}), false},
        {"a node without a component",
         node(kR, {node(kA, {KETreeComponentNode{std::nullopt, kPadding, {}}}), node(kD)}), false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(hash(base) == hash(row.other), row.equal) << row.name;
    }
}

// The tree component is memoized under this key (its layout then under the size range as well): every
// change of what the layout is computed from must give another key, although the tree hash does not see
// paddings, or a stale layout would be served.
TEST(KETreeComponentKey, TellsApartEveryChangeOfWhatTheLayoutIsComputedFrom) {
    const KETreeComponentNode tree = node(kR, {node(kA, {node(kC)}), node(kD)});
    const KETreeComponentKey base = KETreeComponentKey::of(tree, {{10, 20}});
    EXPECT_EQ(KETreeComponentKey::of(node(kR, {node(kA, {node(kC)}), node(kD)}), {{10, 20}}), base);
    KETreeComponentNode wider = tree;
    wider.contentKey = 1;
    struct Row {
        const char* name;
        KETreeComponentNode tree;
        KEPoint origin;
    };
    const Row rows[] = {
        {"another origin", tree, {0, 0}},
        {"another component", node(kR, {node(kA, {node(kE)}), node(kD)}), {10, 20}},
        {"only the paddings differ", node(kR, {node(kA, {node(kC)}), node(kD)}, {0, 0, 10, 10}), {10, 20}},
        {"a child's padding differs", node(kR, {node(kA, {node(kC)}, {0, 0, 50, 90}), node(kD)}), {10, 20}},
        // A node that measures otherwise (a wider screen) says so with its content key.
        {"a node that measures otherwise", wider, {10, 20}},
        {"a child moved up", node(kR, {node(kA), node(kC), node(kD)}), {10, 20}},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(KETreeComponentKey::of(row.tree, {row.origin}) == base) << row.name;
    }
}

} // namespace
