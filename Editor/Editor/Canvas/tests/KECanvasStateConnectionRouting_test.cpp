#include "Canvas/KECanvasStateConnectionRouting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace Routing = KECanvasStateConnectionRouting;

KECanvasStateTreeNodeRef tree() {
    const auto state = [](std::uint64_t identifier, std::uint64_t parent) {
        return KECanvasStateModel::modelWithName("S", identifier, parent, 0, {});
    };
    // The start state with children 1 (with child 4), 2, 3 and 5.
    return KECanvasStateTreeNode::buildTreeFromStates({KECanvasStateModel::startStateModel(), state(1, 0),
                                                       state(2, 0), state(3, 0), state(4, 1), state(5, 0)});
}

// Screens of 100 × 200: the start state at the origin; 1 and 3 level with it, 2 and 5 lower, 4 right of 1.
std::map<std::uint64_t, KERect> frames() {
    return {{0, {{0, 0}, {100, 200}}},   {1, {{300, 0}, {100, 200}}}, {2, {{300, 300}, {100, 200}}},
            {3, {{300, 0}, {100, 200}}}, {4, {{600, 0}, {100, 200}}}, {5, {{300, 600}, {100, 200}}}};
}

TEST(KECanvasStateConnectionRouting, FrameForConnectionWithPoints) {
    struct Row {
        const char* name;
        std::vector<KEPoint> points;
        double lineWidth;
        KERect expected;
    };
    const Row rows[] = {
        {"two points, width 2", {{0, 0}, {100, 50}}, 2, {{-2, -2}, {105, 55}}},
        {"one point: a square of 1 + 2 × width", {{10, 10}}, 4, {{6, 6}, {9, 9}}},
        {"points in any order", {{100, 50}, {0, 0}, {50, -10}}, 0, {{0, -10}, {101, 61}}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Routing::frameForConnectionWithPoints(row.points, row.lineWidth), row.expected) << row.name;
    }
    EXPECT_TRUE(Routing::frameForConnectionWithPoints({}, 4).isNull());
}

TEST(KECanvasStateConnectionRouting, LinesRunFromParentToChildDepthFirst) {
    struct Line {
        std::uint64_t child;
        std::vector<KEPoint> points;
    };
    struct Row {
        const char* name;
        double scale;
        double lineWidth;
        std::vector<Line> lines;
    };
    const Row rows[] = {
        {"scale 1",
         1.0,
         4,
         {{1, {{104, 100}, {296, 100}}},                         // level with the parent: two points
          {4, {{404, 100}, {596, 100}}},                         // the subtree follows its root's line
          {2, {{104, 120}, {200, 120}, {200, 420}, {296, 420}}}, // second child, lower: four points
          {3, {{296, 120}}},                                     // third child, level: a single point
          {5, {{200, 160}, {200, 720}, {296, 720}}}}},           // from the running y, 40 below 120
        {"scale 0.5: a thinner line and a smaller row step",
         0.5,
         3,
         {{1, {{104, 100}, {296, 100}}},
          {4, {{404, 100}, {596, 100}}},
          {2, {{104, 120}, {200, 120}, {200, 420}, {296, 420}}},
          {3, {{296, 120}}},
          {5, {{200, 140}, {200, 720}, {296, 720}}}}},
        {"scale 2: the width stays at 4", 2.0, 4, {}},
    };
    for (const Row& row : rows) {
        const auto connections = Routing::makeStateConnectionsWithTreeNode(*tree(), frames(), row.scale);
        ASSERT_EQ(connections.size(), 5u) << row.name;
        for (std::size_t index = 0; index < connections.size(); ++index) {
            const KECanvasStateConnection& connection = connections[index];
            EXPECT_EQ(connection.lineWidth, row.lineWidth) << row.name;
            EXPECT_EQ(connection.frame, Routing::frameForConnectionWithPoints(connection.points, 4))
                << row.name;
            if (row.lines.empty()) {
                continue;
            }
            EXPECT_EQ(connection.childState, row.lines[index].child) << row.name << " " << index;
            EXPECT_EQ(connection.points, row.lines[index].points) << row.name << " " << index;
        }
    }
}

TEST(KECanvasStateConnectionRouting, ALeafHasNoLinesAndAStateWithoutAFrameIsLeftOut) {
    const KECanvasStateTreeNodeRef root = tree();
    EXPECT_TRUE(
        Routing::makeStateConnectionsWithTreeNode(*root->findTreeNodeForCanvasState(4), frames(), 1).empty());

    auto missing = frames();
    missing.erase(1);
    std::vector<std::uint64_t> children;
    for (const auto& connection : Routing::makeStateConnectionsWithTreeNode(*root, missing, 1)) {
        children.push_back(connection.childState);
    }
    EXPECT_EQ(children, (std::vector<std::uint64_t>{2, 3, 5}));
    EXPECT_TRUE(Routing::makeStateConnectionsWithTreeNode(*root, {}, 1).empty());
}

TEST(KECanvasStateConnectionRouting, ATopThatIsNotANumberCountsAsDifferent) {
    auto nan = frames();
    nan[1].origin.y = std::nan("");
    const auto connections = Routing::makeStateConnectionsWithTreeNode(*tree(), nan, 1);
    ASSERT_FALSE(connections.empty());
    EXPECT_EQ(connections[0].points.size(), 4u);
}

} // namespace
