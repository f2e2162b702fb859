// Lining up nodes: the arithmetic on cells, and the patch with the nodes moved.

#include "Graph/KEGraphAlign.h"

#include "KEGraphViewTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Positions = std::map<std::uint64_t, KEPoint>;

// Three nodes of different sizes: 1 at (0, 0) 10×4, 2 at (20, 6) 6×2, 3 at (5, 15) 8×6 (cells). The group's
// bounds run from x 0 to 26 and from y 0 to 21.
const std::vector<KEAlignedNode> kNodes{
    {1, {0, 0}, {10, 4}},
    {2, {20, 6}, {6, 2}},
    {3, {5, 15}, {8, 6}},
};

struct AlignCase {
    const char* name;
    KEGraphAlignment alignment;
    Positions expected; // only the nodes that move
};

class AlignTable : public testing::TestWithParam<AlignCase> {};

TEST_P(AlignTable, MovesOnlyTheNodesOffTheLineToWholeCells) {
    EXPECT_EQ(KEAlignedPositions(kNodes, GetParam().alignment), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Alignments, AlignTable,
    testing::Values(
        AlignCase{"Left", KEGraphAlignment::Left, {{2, {0, 6}}, {3, {0, 15}}}},
        // Right edges at 26: 26 - 10, 26 - 6 (already), 26 - 8.
        AlignCase{"Right", KEGraphAlignment::Right, {{1, {16, 0}}, {3, {18, 15}}}},
        AlignCase{"Top", KEGraphAlignment::Top, {{2, {20, 0}}, {3, {5, 0}}}},
        // Bottom edges at 21: 21 - 4, 21 - 2, 21 - 6 (already).
        AlignCase{"Bottom", KEGraphAlignment::Bottom, {{1, {0, 17}}, {2, {20, 19}}}},
        // Centre x 13: 13 - 5, 13 - 3, 13 - 4 = 9.
        AlignCase{"HorizontalCentres", KEGraphAlignment::HorizontalCentres,
                  {{1, {8, 0}}, {2, {10, 6}}, {3, {9, 15}}}},
        // Centre y 10.5: 10.5 - 2 = 8.5 → 9, 10.5 - 1 = 9.5 → 10, 10.5 - 3 = 7.5 → 8 (halves away from zero).
        AlignCase{"VerticalCentres", KEGraphAlignment::VerticalCentres,
                  {{1, {0, 9}}, {2, {20, 10}}, {3, {5, 8}}}}),
    [](const testing::TestParamInfo<AlignCase>& info) { return std::string(info.param.name); });

TEST(KEGraphAlign, FewerThanTwoNodesOrNodesInLineMoveNothing) {
    EXPECT_TRUE(KEAlignedPositions({}, KEGraphAlignment::Left).empty());
    EXPECT_TRUE(KEAlignedPositions({kNodes[1]}, KEGraphAlignment::Left).empty());
    const std::vector<KEAlignedNode> inLine{{1, {4, 0}, {3, 2}}, {2, {4, 9}, {7, 2}}};
    EXPECT_TRUE(KEAlignedPositions(inLine, KEGraphAlignment::Left).empty());
}

TEST(KEGraphAlign, NegativeCellsAndFractionalSizesRoundAwayFromZero) {
    // Right edges at -2.5 + 3.5 = 1 and -10 + 2 = -8: node 2 goes to 1 - 2 = -1; node 1 stays at -2.5 which
    // rounds to -3 (positions are always whole cells once aligned).
    const std::vector<KEAlignedNode> nodes{{1, {-2.5, 0}, {3.5, 1}}, {2, {-10, 4}, {2, 1}}};
    EXPECT_EQ(KEAlignedPositions(nodes, KEGraphAlignment::Right), (Positions{{1, {-3, 0}}, {2, {-1, 4}}}));
}

TEST(KEGraphAlign, TitlesNameEachAlignment) {
    EXPECT_EQ(KEGraphAlignmentTitle(KEGraphAlignment::Left), "Align Left");
    EXPECT_EQ(KEGraphAlignmentTitle(KEGraphAlignment::Bottom), "Align Bottom");
    EXPECT_EQ(KEGraphAlignmentTitle(KEGraphAlignment::VerticalCentres), "Align Vertical Centres");
}

TEST(KEGraphAlign, PositioningMovesOnlyTheListedSubpatchesAndKeepsAnUnchangedPatch) {
    const KEPatchModelRef root = kegraphtest::group({kegraphtest::makeNode(2, {0, 0}), kegraphtest::makeNode(3, {8, 8})});
    const KEPatchModelRef moved = KEPatchByPositioningSubpatches(root, {{3, {1, 2}}, {99, {5, 5}}});
    ASSERT_NE(moved, root);
    EXPECT_EQ(moved->findPatchWithIdentifier(3)->position(), (KEPoint{1, 2}));
    EXPECT_EQ(moved->findPatchWithIdentifier(2)->position(), (KEPoint{0, 0}));
    EXPECT_EQ(KEPatchByPositioningSubpatches(root, {{3, {8, 8}}}), root);
    EXPECT_EQ(KEPatchByPositioningSubpatches(root, {}), root);
    EXPECT_EQ(KEPatchByPositioningSubpatches(nullptr, {{3, {1, 1}}}), nullptr);
}

} // namespace
