// The viewer's layout arithmetic: margins of a shown frame and hand, one-to-one scale by the display's
// density with the origin on a whole display pixel, native windows, the collapsed viewer, mirrored hands
// and the shadow; and the springs behind the switches.

#include "Viewer/KEViewerLayout.h"
#include "Viewer/KEViewerSpring.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

KEViewerLayoutInput phone() {
    KEViewerLayoutInput input;
    input.visible = {{0, 0}, {800, 1000}};
    input.backingScale = 2.0;
    input.hasDevice = true;
    input.screenSize = {375, 667};
    input.screenScale = 2.0;
    input.insets = {110, 22, 110, 22};
    input.shadowOffset = {24, 12};
    input.hasHandImages = true;
    input.expandProgress = 1.0;
    return input;
}

TEST(KEViewerLayout, MarginsAroundTheFrameAndTheHand) {
    const struct {
        double device;
        double hand;
        double margin; // per side, in device points
    } cases[] = {{0, 0, 0}, {1, 0, 100}, {1, 1, 140}, {0, 1, 0}};
    for (const auto& c : cases) {
        KEViewerLayoutInput input = phone();
        input.showDeviceProgress = c.device;
        input.showHandProgress = c.hand;
        const KEViewerLayout layout = KEComputeViewerLayout(input);
        const double W = 375 + 44 * c.device + 2 * c.margin;
        const double H = 667 + 220 * c.device + 2 * c.margin;
        EXPECT_DOUBLE_EQ(layout.scale, std::min(800 / W, 1000 / H)) << c.device << " " << c.hand;
        EXPECT_DOUBLE_EQ(layout.backgroundGrey, c.device);
    }
}

TEST(KEViewerLayout, OneToOneUsesTheDisplayDensityAndSnapsTheOrigin) {
    const struct {
        double screenScale;
        double scale;
    } cases[] = {{2.0, 1.0}, {3.0, 1.5}};
    for (const auto& c : cases) {
        KEViewerLayoutInput input = phone();
        input.visible = {{0, 0}, {801, 1001}};
        input.screenScale = c.screenScale;
        input.scale1xProgress = 1.0;
        const KEViewerLayout layout = KEComputeViewerLayout(input);
        EXPECT_DOUBLE_EQ(layout.scale, c.scale);
        // A whole display pixel (half points at a backing scale of 2).
        EXPECT_DOUBLE_EQ(layout.screenOrigin.x * 2, std::floor(layout.screenOrigin.x * 2));
        EXPECT_DOUBLE_EQ(layout.screenOrigin.y * 2, std::floor(layout.screenOrigin.y * 2));
        // The screen's top-left corner is renderer point (0, 0); its far corner the screen size.
        const KEPoint corner = layout.screenPointForViewPoint(layout.screenOrigin);
        EXPECT_NEAR(corner.x, 0.0, 1e-9);
        const KEPoint far = layout.screenPointForViewPoint(
            {layout.screenOrigin.x + 375 * layout.scale, layout.screenOrigin.y + 667 * layout.scale});
        EXPECT_NEAR(far.x, 375.0, 1e-9);
        EXPECT_NEAR(far.y, 667.0, 1e-9);
    }
}

TEST(KEViewerLayout, NativeWindowsShowNoFrameHandOrShadow) {
    KEViewerLayoutInput input = phone();
    input.nativeWindow = true;
    input.showDeviceProgress = 1.0;
    input.showHandProgress = 1.0;
    const KEViewerLayout layout = KEComputeViewerLayout(input);
    EXPECT_EQ(layout.frameAmount, 0.0);
    EXPECT_EQ(layout.handAmount, 0.0);
    EXPECT_EQ(layout.backgroundGrey, 0.0);
    EXPECT_EQ(layout.shadowOpacity, 0.0);
    EXPECT_DOUBLE_EQ(layout.scale, std::min(800.0 / 375.0, 1000.0 / 667.0));
}

TEST(KEViewerLayout, TheCollapsedViewerFitsTheScreenAloneButStillSnapsByTheOneToOneWeight) {
    KEViewerLayoutInput input = phone();
    input.visible = {{0, 0}, {333.5, 555}};
    input.expandProgress = 0.0;
    input.showDeviceProgress = 1.0;
    input.showHandProgress = 1.0;
    input.scale1xProgress = 1.0;
    const KEViewerLayout layout = KEComputeViewerLayout(input);
    EXPECT_EQ(layout.frameAmount, 0.0);
    EXPECT_DOUBLE_EQ(layout.scale, std::min(333.5 / 375.0, 555.0 / 667.0));
    const double O1x = 333.5 / 2 - 1.0 * 375 / 2;
    const double snapped = std::floor(2 * O1x) / 2;
    EXPECT_NE(snapped, O1x);
    EXPECT_DOUBLE_EQ(layout.screenOrigin.x, 333.5 / 2 - layout.scale * 375 / 2 + (snapped - O1x));
}

TEST(KEViewerLayout, RightHandedMirrorsTheHandsAndTheOffsets) {
    KEViewerLayoutInput input = phone();
    input.showDeviceProgress = 1.0;
    input.showHandProgress = 1.0;
    input.handsImageOffset = {30, 150};
    input.deviceImageOffset = {4, 5};
    const KEViewerLayout left = KEComputeViewerLayout(input);
    input.leftHanded = false;
    const KEViewerLayout right = KEComputeViewerLayout(input);
    EXPECT_FALSE(left.mirrorHands);
    EXPECT_TRUE(right.mirrorHands);
    EXPECT_DOUBLE_EQ(left.handsCenter.x - left.center.x, -(right.handsCenter.x - right.center.x));
    EXPECT_DOUBLE_EQ(left.handsCenter.y, right.handsCenter.y);
    EXPECT_NEAR(left.deviceImageCenter.x - left.center.x, 4 * left.scale, 1e-9);
    EXPECT_NEAR(right.deviceImageCenter.x - right.center.x, -4 * right.scale, 1e-9);
}

TEST(KEViewerLayout, TheShadowNeedsAnOffsetAndFadesUnderAHand) {
    KEViewerLayoutInput input = phone();
    input.showDeviceProgress = 1.0;
    const KEViewerLayout shown = KEComputeViewerLayout(input);
    EXPECT_EQ(shown.shadowOpacity, 1.0);
    ASSERT_TRUE(shown.shadowFramesValid);
    const double s = shown.scale;
    EXPECT_EQ(shown.shadowLeft.size.width, std::ceil(132 * s));
    EXPECT_EQ(shown.shadowMiddle.origin.x, shown.shadowLeft.origin.x + shown.shadowLeft.size.width);
    EXPECT_EQ(shown.shadowRight.origin.x, shown.shadowMiddle.origin.x + shown.shadowMiddle.size.width);
    EXPECT_EQ(shown.shadowLeft.origin.y,
              std::ceil(shown.center.y + (12 + 887 / 2.0) * s - std::ceil(50.4 * s) / 2));

    input.showHandProgress = 1.0;
    EXPECT_EQ(KEComputeViewerLayout(input).shadowOpacity, 0.0);
    input.showHandProgress = 0.0;
    input.shadowOffset = {0, 0};
    const KEViewerLayout none = KEComputeViewerLayout(input);
    EXPECT_EQ(none.shadowOpacity, 0.0);
    EXPECT_FALSE(none.shadowFramesValid);
}

TEST(KEViewerLayout, NoDeviceOrNoScreenLeavesFiniteGeometry) {
    KEViewerLayoutInput input;
    input.visible = {{0, 0}, {400, 300}};
    input.expandProgress = 1.0;
    const KEViewerLayout layout = KEComputeViewerLayout(input);
    EXPECT_EQ(layout.scale, 0.0);
    EXPECT_TRUE(std::isfinite(layout.screenOrigin.x) && std::isfinite(layout.screenOrigin.y));
    EXPECT_EQ(layout.screenPointForViewPoint({10, 10}), (KEPoint{0, 0}));
}

TEST(KEViewerLayout, TheIndicatorGrowsWithForceWhenAsked) {
    KEViewerLayoutInput input = phone();
    input.touchForce = 3.0;
    EXPECT_DOUBLE_EQ(KEComputeViewerLayout(input).indicatorScale, KEComputeViewerLayout(input).scale);
    input.scaleTouchHintWithForce = true;
    EXPECT_DOUBLE_EQ(KEComputeViewerLayout(input).indicatorScale, 3.0 * KEComputeViewerLayout(input).scale);
    input.touchForce = 0.2;
    EXPECT_DOUBLE_EQ(KEComputeViewerLayout(input).indicatorScale, KEComputeViewerLayout(input).scale);
}

TEST(KEViewerSpring, ArrivesAndSpringsBackFromWhereItIs) {
    KEViewerSpring spring;
    spring.target = 1.0;
    spring.advance(0.05);
    const double midway = spring.value;
    EXPECT_GT(midway, 0.0);
    EXPECT_LT(midway, 1.0);
    // Flipped back mid-flight: it goes on from its value, not from the end.
    spring.target = 0.0;
    spring.advance(0.001);
    EXPECT_NEAR(spring.value, midway, 0.05);
    for (int i = 0; i < 200 && spring.isMoving(); ++i) {
        spring.advance(1.0 / 60);
    }
    EXPECT_FALSE(spring.isMoving());
    EXPECT_EQ(spring.value, 0.0);

    KEViewerFade fade;
    fade.fadeTo(0.7);
    fade.advance(0.075);
    const double half = fade.value;
    EXPECT_GT(half, 0.0);
    fade.fadeTo(0.0); // a reversal goes on from the current value
    EXPECT_EQ(fade.value, half);
    fade.advance(0.2);
    EXPECT_EQ(fade.value, 0.0);
}

} // namespace
