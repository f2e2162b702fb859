#include "GraphCore/KEGraphPlacement.h"

#include "Model/KEPatchModel.h"
#include "Model/tests/KEModelTestSupport.h"
#include "Operations/KEInsertionModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace kemodeltest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(KEGraphPlacement, RoundsHalvesAwayFromZero) {
    struct Row {
        double in;
        double out;
    };
    const Row rows[] = {{0.5, 1},    {-0.5, -1},    {1.5, 2}, {-1.5, -2}, {2.5, 3},      {-2.5, -3},
                        {2.4999, 2}, {-2.4999, -2}, {0.0, 0}, {7, 7},     {1e300, 1e300}};
    for (const Row& row : rows) {
        EXPECT_EQ(roundPatchPosition({row.in, -row.in}), (KEPoint{row.out, -row.out})) << row.in;
    }
}

struct ScaleRow {
    const char* name;
    double scale; // the interface scale: one cell is 7 by 14 points times it
};

class KEGraphGeometryAtScale : public ::testing::TestWithParam<ScaleRow> {
  protected:
    KEGraphGeometry geometry() const {
        const double m = GetParam().scale;
        return KEGraphGeometry{.grid = {7 * m, 14 * m}, .contentOrigin = {-35 * m, 28 * m}};
    }
};

TEST_P(KEGraphGeometryAtScale, ConvertsBetweenCellsAndPoints) {
    const double m = GetParam().scale;
    const KEGraphGeometry g = geometry();
    struct Row {
        KEPoint cell;
        KEPoint point; // in units of m
    };
    const Row rows[] = {
        {{0, 0}, {35, -28}},    {{1, 1}, {42, -14}},       {{-5, 2}, {0, 0}},
        {{10, -3}, {105, -70}}, {{0.5, 0.5}, {38.5, -21}},
    };
    for (const Row& row : rows) {
        const KEPoint point = g.convertFromContentPoint(row.cell);
        EXPECT_DOUBLE_EQ(point.x, row.point.x * m);
        EXPECT_DOUBLE_EQ(point.y, row.point.y * m);
        const KEPoint back = g.convertToContentPoint(point);
        EXPECT_DOUBLE_EQ(back.x, row.cell.x);
        EXPECT_DOUBLE_EQ(back.y, row.cell.y);
    }
}

TEST_P(KEGraphGeometryAtScale, InsertionPointsInCells) {
    const double m = GetParam().scale;
    const KEGraphGeometry g = geometry();
    // A dot centred in cell (10.5, 4.5): one cell right and two up of an output, 34 left and 2 up of an
    // input.
    const KEPoint dot = g.convertFromContentPoint({10.5, 4.5});
    const KEPoint afterOutput = g.insertionPointForOutputPort(dot);
    EXPECT_DOUBLE_EQ(afterOutput.x, 11.5);
    EXPECT_DOUBLE_EQ(afterOutput.y, 2.5);
    const KEPoint beforeInput = g.insertionPointForInputPort(dot);
    EXPECT_DOUBLE_EQ(beforeInput.x, -23.5);
    EXPECT_DOUBLE_EQ(beforeInput.y, 2.5);

    // The centre of the visible area, rounded to whole cells (halves away from zero).
    struct Row {
        KERect visible; // in units of m; cell (0, 0) is at (35, -28)
        KEPoint expected;
    };
    const Row rows[] = {
        {{{35, -28}, {0, 0}}, {0, 0}},      {{{35, -28}, {140, 56}}, {10, 2}},
        {{{35, -28}, {7, 14}}, {1, 1}},     // centre (0.5, 0.5) cells
        {{{21, -56}, {7, 14}}, {-2, -2}},   // centre (-1.5, -1.5) cells
        {{{35, -28}, {6.9, 13.9}}, {0, 0}}, // just under half a cell
    };
    for (const Row& row : rows) {
        const KERect visible{{row.visible.origin.x * m, row.visible.origin.y * m},
                             {row.visible.size.width * m, row.visible.size.height * m}};
        EXPECT_EQ(g.centerInsertionPoint(visible), row.expected) << row.visible.origin.x;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, KEGraphGeometryAtScale,
                         ::testing::Values(ScaleRow{"One", 1.0}, ScaleRow{"OneAndAHalf", 1.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KEGraphPlacement, FindsANodeIntersectingARectangle) {
    const std::vector<KEPatchNodeFrame> nodes = {
        {.patch = 1, .isComment = true, .frame = {{0, 0}, {100, 100}}},
        {.patch = 2, .frame = {{50, 50}, {20, 20}}},
        {.patch = 3, .frame = {{200, 0}, {10, 10}}},
    };
    struct Row {
        const char* name;
        KERect rect;
        bool skipComments;
        KERect expected;
    };
    const Row rows[] = {
        {"the first in list order", {{60, 60}, {1, 1}}, false, nodes[0].frame},
        {"comments passed over", {{60, 60}, {1, 1}}, true, nodes[1].frame},
        {"only a comment there", {{5, 5}, {1, 1}}, true, {}},
        {"touching edges do not intersect", {{210, 0}, {5, 5}}, false, {}},
        {"overlapping by a little", {{209.5, 9.5}, {5, 5}}, false, nodes[2].frame},
        {"an empty rectangle intersects nothing", {{205, 5}, {0, 0}}, false, {}},
        {"a rectangle of negative size is standardized", {{215, 15}, {-10, -10}}, false, nodes[2].frame},
        {"NaN intersects nothing", {{kNaN, 5}, {10, 10}}, false, {}},
        {"nowhere", {{500, 500}, {10, 10}}, false, {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(anyPatchRectIntersectingRect(row.rect, nodes, row.skipComments), row.expected) << row.name;
        EXPECT_EQ(KEPatchNodeFrames(nodes).anyPatchRectIntersectingRect(row.rect, row.skipComments),
                  row.expected)
            << row.name;
    }
}

TEST(KEGraphLayoutCoordinator, PlacesNewPatchesBelowTheNodesTheyWouldCover) {
    // At scale 1.5, a node covering cells (0, 0) to (20, 4) pushes a new 14-cell-wide node at (2, 1) down.
    const double m = 1.5;
    KEGraphLayoutCoordinator coordinator(KEGraphGeometry{.grid = {7 * m, 14 * m}, .contentOrigin = {0, 0}},
                                         [&](const KEPatchModel&) {
                                             return KESize{98 * m, 28 * m};
                                         });
    EXPECT_EQ(coordinator.currentLayout()->anyPatchRectIntersectingRect({{0, 0}, {1e9, 1e9}}, false),
              KERect{});
    coordinator.setCurrentLayout(std::make_shared<const KEPatchNodeFrames>(
        std::vector<KEPatchNodeFrame>{{.patch = 1, .frame = {{0, 0}, {140 * m, 56 * m}}}}));

    const auto graph = makePatch({.identifier = 1, .subpatches = {makePatch({.identifier = 5})}});
    const auto model = KEInsertionModel::modelWithPatch(graph, {}, nullptr, KEIdentifierList{5}, {});
    const auto placed = model->positionPatchesUsingStartingInsertionPoint({2, 1}, coordinator);
    const KEPoint position = placed->patch()->findPatchWithIdentifier(5)->editorData()->position();
    EXPECT_EQ(position.x, 2);
    EXPECT_EQ(position.y, 4); // one point below the node, rounded to whole cells
}

} // namespace
