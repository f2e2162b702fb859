#include "GraphCore/KEGraphHitTesting.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(KEGraphHitTesting, FindsTheTopmostNodeUnderAPoint) {
    const std::vector<KEPatchNodeFrame> nodes{
        {1, false, {{0, 0}, {100, 50}}},
        {2, false, {{80, 30}, {100, 50}}}, // overlaps the first, and lies on top of it
        {3, true, {{300, 0}, {40, 40}}},
    };
    struct Case {
        const char* name;
        KEPoint point;
        std::optional<std::uint64_t> patch;
    };
    const Case cases[] = {
        {"inside the first only", {10, 10}, 1},
        {"where two overlap the later wins", {90, 40}, 2},
        {"a comment counts as a node", {310, 10}, 3},
        {"the right edge is outside", {100, 10}, std::nullopt},
        {"the top-left corner is inside", {0, 0}, 1},
        {"empty space", {200, 200}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KEHitTestNode(c.point, nodes), c.patch) << c.name;
    }
    EXPECT_EQ(KEHitTestNode({10, 10}, {}), std::nullopt);
}

TEST(KEGraphHitTesting, FindsTheNearestDotWithinTheRadius) {
    const std::vector<KEGraphPortDot> dots{
        {1, 10, true, {0, 0}},
        {1, 11, false, {20, 0}},
        {2, 20, true, {10, 0}},
    };
    struct Case {
        const char* name;
        KEPoint point;
        double radius;
        std::optional<std::uint64_t> port;
    };
    const Case cases[] = {
        {"on a dot", {20, 0}, 5, 11},
        {"nearer to one of two", {13, 1}, 5, 20},
        {"just within the radius", {0, 5}, 5, 10},
        {"beyond the radius", {0, 6}, 5, std::nullopt},
        {"equally near: the first in order", {5, 0}, 5, 10},
    };
    for (const Case& c : cases) {
        const KEGraphPortDot* dot = KEHitTestDot(c.point, dots, c.radius);
        EXPECT_EQ(dot ? std::optional<std::uint64_t>(dot->port) : std::nullopt, c.port) << c.name;
    }
}

TEST(KEGraphHitTesting, WiresLeaveAndEnterTheirDotsHorizontally) {
    const KEWireCurve wire = KEWireCurve::between({0, 0}, {200, 100});
    EXPECT_EQ(wire.pointAt(0), (KEPoint{0, 0}));
    EXPECT_EQ(wire.pointAt(1), (KEPoint{200, 100}));
    EXPECT_EQ(wire.fromHandle.y, 0);
    EXPECT_EQ(wire.toHandle.y, 100);
    EXPECT_GT(wire.fromHandle.x, 0);
    EXPECT_LT(wire.toHandle.x, 200);
    // By symmetry the middle of the curve is the middle of the two dots.
    EXPECT_DOUBLE_EQ(wire.pointAt(0.5).x, 100);
    EXPECT_DOUBLE_EQ(wire.pointAt(0.5).y, 50);

    // A wire that runs backwards still leaves to the right and enters from the left.
    const KEWireCurve back = KEWireCurve::between({200, 0}, {0, 0});
    EXPECT_TRUE(KEWireRunsBackwards(back));
    EXPECT_FALSE(KEWireRunsBackwards(wire));
    EXPECT_GT(back.fromHandle.x, 200);
    EXPECT_LT(back.toHandle.x, 0);

    const KERect bounds = wire.bounds(2);
    EXPECT_LE(bounds.origin.x, -2);
    EXPECT_LE(bounds.origin.y, -2);
    EXPECT_GE(bounds.origin.x + bounds.size.width, 202);
    EXPECT_GE(bounds.origin.y + bounds.size.height, 102);
}

TEST(KEGraphHitTesting, FindsTheWireNearestToAPoint) {
    const std::vector<KEWireCurve> wires{
        KEWireCurve::between({0, 0}, {200, 0}),   // a straight line along y = 0
        KEWireCurve::between({0, 20}, {200, 20}), // another along y = 20
        KEWireCurve::between({0, 0}, {200, 100}),
    };
    struct Case {
        const char* name;
        KEPoint point;
        std::optional<std::size_t> wire;
    };
    const Case cases[] = {
        {"on the first", {100, 1}, 0},
        {"nearer to the second", {100, 17}, 1},
        {"on the middle of the curve", {100, 50}, 2},
        {"too far from all", {100, 35}, std::nullopt},
        {"beyond the ends", {260, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KEHitTestWire(c.point, wires, 4), c.wire) << c.name;
    }
    EXPECT_EQ(KEHitTestWire({0, 0}, {}, 4), std::nullopt);
}

} // namespace
