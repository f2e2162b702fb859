// The floating viewer window's arithmetic: the docking corners and margins, the corner chosen by a frame's
// centre with its ties, the fitted sizes with the single-precision one third, the clamping with its floor
// and its +20 rule, the sizes a resize by the user may take; and the frame spring that is retargeted in flight.

#include "Viewer/KEViewerSpring.h"
#include "Viewer/KEViewerWindowGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KEViewerWindowGeometry;

namespace {

// An editor window at (100, 50), 1200 x 800, its divider at 820, a toolbar 38 points high.
const KERect kEditor{{100, 50}, {1200, 800}};
constexpr double kToolbar = 38.0;

KERect area() {
    return dockingArea(&kEditor, 820);
}

} // namespace

TEST(KEViewerWindowGeometry, DockingAreaEndsAtTheDivider) {
    EXPECT_EQ(area(), (KERect{{100, 50}, {820, 800}}));
    EXPECT_EQ(dockingArea(nullptr, 300), (KERect{{0, 0}, {300, 0}}));
}

TEST(KEViewerWindowGeometry, EveryCornerKeepsItsMargins) {
    const KERect frame{{7, 9}, {200, 400}};
    const struct {
        std::uint64_t corner;
        KEPoint origin;
    } cases[] = {
        {kDockTopLeft, {120, 50 + 38 + 40}},
        {kDockTopRight, {100 + 820 - 200 - 20, 128}},
        {kDockBottomLeft, {120, 50 + 800 - 400 - 20}},
        {kDockBottomRight, {700, 430}},
        {kUndocked, {7, 9}},
        {17, {7, 9}},
    };
    for (const auto& c : cases) {
        const KERect docked = frameByDockingToEdge(frame, c.corner, area(), kToolbar);
        EXPECT_EQ(docked.origin, c.origin) << "corner " << c.corner;
        EXPECT_EQ(docked.size, frame.size) << "corner " << c.corner;
    }
    // At the top right the right edge is the divider less 20, the top edge the toolbar plus 40 below the top.
    const KERect topRight = frameByDockingToEdge(frame, kDockTopRight, area(), kToolbar);
    EXPECT_EQ(topRight.origin.x + topRight.size.width, kEditor.origin.x + 820 - 20);
    EXPECT_EQ(topRight.origin.y - kEditor.origin.y, kToolbar + 40);
}

TEST(KEViewerWindowGeometry, AFrameKeptOnScreenMovesInsideWithoutResizing) {
    const KERect screen{{0, 0}, {1600, 1000}};
    const struct {
        const char* name;
        KERect frame;
        KEPoint kept;
    } cases[] = {
        {"inside stays", {{300, 200}, {440, 370}}, {300, 200}},
        // An undocked viewer placed at the middle of a large editor reached below the screen.
        {"past the bottom edge", {{700, 800}, {440, 370}}, {700, 630}},
        {"past the right edge", {{1400, 100}, {440, 370}}, {1160, 100}},
        {"above and left", {{-50, -20}, {440, 370}}, {0, 0}},
        // Larger than the screen: its top left corner shows.
        {"larger than the screen", {{100, 100}, {1800, 1200}}, {0, 0}},
    };
    for (const auto& c : cases) {
        const KERect kept = frameKeptOnScreen(c.frame, screen);
        EXPECT_EQ(kept.origin, c.kept) << c.name;
        EXPECT_EQ(kept.size, c.frame.size) << c.name;
    }
    // No screen known: the frame as it is.
    EXPECT_EQ(frameKeptOnScreen({{700, 800}, {440, 370}}, KERect{}), (KERect{{700, 800}, {440, 370}}));
}

TEST(KEViewerWindowGeometry, CornerByCentreWithTiesGoingBottomRight) {
    // Area centre: (510, 450). Frames 100 x 100, so the centre is the origin plus 50.
    const struct {
        KEPoint centre;
        KEPoint velocity;
        std::uint64_t corner;
    } cases[] = {
        {{300, 200}, {0, 0}, kDockTopLeft},
        {{300, 700}, {0, 0}, kDockBottomLeft},
        {{800, 200}, {0, 0}, kDockTopRight},
        {{800, 700}, {0, 0}, kDockBottomRight},
        {{510, 450}, {0, 0}, kDockBottomRight}, // on the centre
        {{510, 200}, {0, 0}, kDockBottomRight}, // on the vertical centre line
        {{300, 450}, {0, 0}, kDockBottomRight}, // on the horizontal centre line
        {{300, 200}, {600, 0}, kDockTopRight},  // a velocity moves the frame it is judged by
    };
    for (const auto& c : cases) {
        const KERect frame{{c.centre.x - 50, c.centre.y - 50}, {100, 100}};
        EXPECT_EQ(dockCornerForProposedFrame(frame, c.velocity, area()), c.corner)
            << "centre " << c.centre.x << "," << c.centre.y;
    }
}

TEST(KEViewerWindowGeometry, DevicePixelsRoundInSinglePrecisionHalfAwayFromZero) {
    const struct {
        double value;
        double scale;
        double rounded;
    } cases[] = {{10.5, 1, 11}, {10.25, 2, 10.5}, {10.24, 2, 10.0}, {-2.5, 1, -3}, {7.3, 0, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(roundToDevicePixels(c.value, c.scale), c.rounded) << c.value << " at " << c.scale;
    }
}

TEST(KEViewerWindowGeometry, OptimalSizeFitsTheScreenIntoTheBox) {
    const KESize phone{375, 667};
    const struct {
        KESize box;
        double title;
        KESize size;
    } cases[] = {
        {{400, 400}, 0, {225, 400}},       // a box wider than the phone: the height fits
        {{100, 400}, 0, {100, 178}},       // a narrow box: the width fits (177.87 rounds up)
        {{400, 400}, 28, {225, 428}},      // the title bar adds its height
        {{375, 667}, 0, {375, 667}},       // the same ratio
    };
    for (const auto& c : cases) {
        EXPECT_EQ(optimalViewerSize(phone, c.box, c.title, 1.0), c.size) << c.box.width << "x" << c.box.height;
    }
}

TEST(KEViewerWindowGeometry, TheMiniViewerRatioIsOneThirdInSinglePrecision) {
    EXPECT_EQ(kMiniViewerRatio, 0.3333333432674408);
    EXPECT_NE(kMiniViewerRatio, 1.0 / 3.0);
    // The mini viewer of a square device in a 1200 x 900 editor: a third of the shorter side, forced.
    const KESize square{100, 100};
    EXPECT_EQ(bestSize({500, 500}, square, {1200, 900}, kMiniViewerRatio, true, 0, 1.0), (KESize{300, 300}));
}

TEST(KEViewerWindowGeometry, BestSizeKeepsALargerSizeUnlessForced) {
    const KESize phone{375, 667};
    const KESize limit{1000, 800};
    // Default: the phone in a 400 x 400 square.
    EXPECT_EQ(bestSize({100, 100}, phone, limit, 0.5, false, 0, 1), (KESize{225, 400}));
    // A size the user made larger is kept, refitted to the phone.
    EXPECT_EQ(bestSize({500, 700}, phone, limit, 0.5, false, 0, 1), (KESize{394, 700}));
    // Forced: the default again.
    EXPECT_EQ(bestSize({500, 700}, phone, limit, 0.5, true, 0, 1), (KESize{225, 400}));
    // Larger in only one direction: the default.
    EXPECT_EQ(bestSize({500, 300}, phone, limit, 0.5, false, 0, 1), (KESize{225, 400}));
}

TEST(KEViewerWindowGeometry, ClampingRaisesByTwentyThenFitsThenFloors) {
    const KERect large{{0, 0}, {2000, 1500}};
    const struct {
        KESize requested;
        KESize mini;
        KERect area;
        KESize clamped;
    } cases[] = {
        {{150, 300}, {100, 180}, large, {220, 420}},    // each dimension below its minimum: minimum + 20
        {{150, 300}, {250, 500}, large, {270, 520}},    // a mini viewer larger than the floor sets the minimum
        {{600, 700}, {100, 180}, large, {600, 700}},    // large enough: unchanged
        {{2100, 1450}, {100, 180}, large, {1960, 1402}}, // kept inside: width - 40, height - 40 - toolbar - 20
        {{600, 700}, {100, 180}, {{0, 0}, {150, 300}}, {200, 400}}, // a tiny editor: the floor wins
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ensureSizeIsLargerThanMiniViewerAndFitsInParent(c.requested, c.mini, c.area, kToolbar, 1.0),
                  c.clamped)
            << c.requested.width << "x" << c.requested.height;
    }
}

TEST(KEViewerWindowGeometry, ADraggedEdgeFollowsTheMouseAndNeverPassesTheOtherSide) {
    const KERect start{{100, 100}, {300, 500}};
    const struct {
        unsigned edges;
        KEPoint delta;
        KERect frame;
    } cases[] = {
        {kEdgeRight, {50, 70}, {{100, 100}, {350, 500}}}, // one side: the other direction stays
        {kEdgeRight | kEdgeBottom, {50, 70}, {{100, 100}, {350, 570}}},
        {kEdgeLeft, {-30, 10}, {{70, 100}, {330, 500}}},
        {kEdgeLeft | kEdgeTop, {20, 40}, {{120, 140}, {280, 460}}},
        {kEdgeTop, {0, -50}, {{100, 50}, {300, 550}}},
        {kEdgeRight, {-400, 0}, {{100, 100}, {1, 500}}}, // past the left side: one point wide
        {kEdgeLeft, {500, 0}, {{399, 100}, {1, 500}}},
        {kEdgeBottom, {0, -900}, {{100, 100}, {300, 1}}},
        {0, {40, 40}, start},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frameProposedByEdgeDrag(start, c.edges, c.delta), c.frame) << "edges " << c.edges;
    }
}

TEST(KEViewerWindowGeometry, AResizedFrameKeepsTheSidesThatWereNotDragged) {
    const KERect start{{100, 100}, {300, 500}};
    const KESize size{200, 400};
    const struct {
        unsigned edges;
        KEPoint origin;
    } cases[] = {
        {kEdgeRight | kEdgeBottom, {100, 100}},
        {kEdgeRight, {100, 100}},
        {kEdgeLeft, {200, 100}},     // the right side stays at 400
        {kEdgeTop, {100, 200}},      // the bottom stays at 600
        {kEdgeLeft | kEdgeTop, {200, 200}},
        {kEdgeRight | kEdgeTop, {100, 200}},
    };
    for (const auto& c : cases) {
        const KERect frame = frameKeepingUndraggedEdges(start, c.edges, size);
        EXPECT_EQ(frame.origin, c.origin) << "edges " << c.edges;
        EXPECT_EQ(frame.size, size) << "edges " << c.edges;
    }
}

TEST(KEViewerWindowGeometry, AUserResizeKeepsTheDocksRules) {
    // The docking area of 820 x 800 limits the box to 780 x 702; the phone's title bar is 28 points.
    const KESize phone{375, 667};
    const KESize mini{120, 213};
    const KESize current{300, 560};
    const KEResizeContext expanded{true, false, true, false};
    const struct {
        const char* what;
        KEResizeContext context;
        KESize proposed;
        double scale;
        KESize size;
    } cases[] = {
        // The phone fits below the title bar inside the clamped box.
        {"height limited by the area", expanded, {500, 900}, 1, {379, 702}},
        {"width as proposed", expanded, {300, 2000}, 1, {300, 562}},
        {"below the floor: the +20 rule", expanded, {150, 300}, 1, {220, 419}},
        {"device pixels of a doubled display", expanded, {500, 900}, 2, {379, 702}},
        {"device pixels of a doubled display, width bound", expanded, {301, 2000}, 2, {301, 563.5}},
        {"a docked mini viewer keeps its size", {true, false, false, false}, {500, 900}, 1, current},
        {"the device frame shows: anything", {true, false, true, true}, {150, 300}, 1, {150, 300}},
        {"undocked: anything", {false, false, true, false}, {150, 300}, 1, {150, 300}},
        {"undocked mini viewer: anything", {false, false, false, false}, {150, 300}, 1, {150, 300}},
        {"full screen: anything", {true, true, true, false}, {1600, 1000}, 1, {1600, 1000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sizeForUserResize(c.proposed, current, c.context, phone, mini, area(), kToolbar, 28, c.scale), c.size)
            << c.what;
    }
}

TEST(KEViewerFrameSpring, ArrivesAtItsTarget) {
    KEViewerFrameSpring spring;
    spring.reset({{0, 0}, {200, 400}});
    EXPECT_FALSE(spring.isMoving());
    spring.retarget({{100, 50}, {300, 500}});
    EXPECT_TRUE(spring.isMoving());
    for (int i = 0; i < 600 && spring.isMoving(); ++i) {
        spring.advance(1.0 / 60.0);
    }
    EXPECT_FALSE(spring.isMoving());
    EXPECT_EQ(spring.value(), (KERect{{100, 50}, {300, 500}}));
}

TEST(KEViewerFrameSpring, RetargetingInFlightKeepsPositionAndVelocity) {
    KEViewerFrameSpring spring;
    spring.reset({{0, 0}, {200, 400}});
    spring.retarget({{1000, 0}, {200, 400}});
    for (int i = 0; i < 6; ++i) {
        spring.advance(1.0 / 60.0);
    }
    const KERect midway = spring.value();
    ASSERT_GT(midway.origin.x, 0.0);
    ASSERT_LT(midway.origin.x, 1000.0);

    // A restarted spring would jump back to the start; a retargeted one goes on from where it is, and its
    // speed towards the old target carries it further that way for a moment.
    spring.retarget({{-1000, 0}, {200, 400}});
    EXPECT_EQ(spring.value(), midway);
    spring.advance(1.0 / 240.0);
    EXPECT_GT(spring.value().origin.x, midway.origin.x);
    for (int i = 0; i < 600 && spring.isMoving(); ++i) {
        spring.advance(1.0 / 60.0);
    }
    EXPECT_EQ(spring.value().origin.x, -1000.0);
    EXPECT_EQ(spring.target(), (KERect{{-1000, 0}, {200, 400}}));
}
