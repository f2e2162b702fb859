// The viewer's input as the engine receives it: each case plays reports into KEViewerInput and reads the
// UpdateInput request that the renderer's engine bridge sends with the next frame.

#include "Viewer/KEViewerInput.h"

#include "scripted_engine.h"

#include "Viewforge/engine_bridge.h"
#include "Viewforge/renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kelvo::engine::WireRendererRequestType;
using kelvo::engine::WireRendererUpdateInputRequest;
using kelvo::viewforge::KRPoint;
using kelvo::viewforge::KRRenderer;
using kelvo::viewforge::KRRendererEngineBridge;
using kelvo::viewforge::testing::ScriptedEngine;

class ViewerInput : public ::testing::Test {
  protected:
    ViewerInput()
        : bridge(std::make_shared<KRRendererEngineBridge>(engine.rendererEnd, nullptr)),
          renderer(KRRenderer::rendererWithType("test", bridge)) {
        // One drawn frame gives the screen (375 × 667 points) its place.
        renderer->renderFrame();
        input.setRenderer(renderer.get());
        input.setBridge(bridge.get());
    }

    // The input that goes out with the next frame.
    WireRendererUpdateInputRequest sent() {
        const std::size_t before = engine.requestsOf(WireRendererRequestType::UpdateInput).size();
        bridge->stepFrame(0.0);
        const auto updates = engine.requestsOf(WireRendererRequestType::UpdateInput);
        EXPECT_EQ(updates.size(), before + 1);
        return updates.back().updateInput;
    }

    ScriptedEngine engine;
    std::shared_ptr<KRRendererEngineBridge> bridge;
    std::unique_ptr<KRRenderer> renderer;
    KEViewerInput input;
};

TEST_F(ViewerInput, APressOnEmptySpaceIsOneTouchOnTheScreen) {
    input.mouseDown({100, 200}, 1.0);
    const WireRendererUpdateInputRequest update = sent();
    ASSERT_EQ(update.touches.size(), 1u);
    const kelvo::engine::Touch& touch = update.touches.front();
    EXPECT_EQ(touch.id, 1u);
    // Content points of the screen: from its middle, y down.
    EXPECT_DOUBLE_EQ(touch.location.x, 100 - 187.5);
    EXPECT_DOUBLE_EQ(touch.location.y, 200 - 333.5);
    EXPECT_EQ(touch.force, 1.0);
    EXPECT_EQ(touch.layerId, 0u);
    EXPECT_EQ(touch.reserved, 0u); // the loop count
    EXPECT_TRUE(touch.layerIds.empty());
    // A touch device reports no pointer and no hovers.
    EXPECT_FALSE(update.mousePosition.has_value());
    EXPECT_TRUE(update.mouseHovers.empty());
}

TEST_F(ViewerInput, DragMovesTheTouchAndReleaseEndsIt) {
    input.mouseDown({100, 200}, 1.0);
    input.mouseDragged({130, 210});
    WireRendererUpdateInputRequest update = sent();
    ASSERT_EQ(update.touches.size(), 1u);
    EXPECT_DOUBLE_EQ(update.touches.front().location.x, 130 - 187.5);
    input.mouseUp({130, 210});
    update = sent();
    EXPECT_TRUE(update.touches.empty());
    EXPECT_FALSE(input.isMouseDown());
    EXPECT_EQ(input.mouseForce(), 0.0);
}

TEST_F(ViewerInput, MovingWithoutAPressSendsNothingForATouchDevice) {
    input.mouseMoved({50, 60});
    const WireRendererUpdateInputRequest update = sent();
    EXPECT_TRUE(update.touches.empty());
    EXPECT_FALSE(update.mousePosition.has_value());
    EXPECT_TRUE(update.mouseHovers.empty());
}

TEST_F(ViewerInput, AMouseDeviceReportsThePointerAndItsHovers) {
    input.setMouseInput(true);
    input.mouseMoved({50, 60});
    const WireRendererUpdateInputRequest update = sent();
    ASSERT_TRUE(update.mousePosition.has_value());
    EXPECT_EQ(update.mousePosition->id, 1u);
    EXPECT_EQ(update.mousePosition->force, 0.0);
    EXPECT_DOUBLE_EQ(update.mousePosition->location.x, 50 - 187.5);
    EXPECT_EQ(update.mousePosition->layerId, 0u);
    ASSERT_EQ(update.mouseHovers.size(), 1u);
    EXPECT_TRUE(update.touches.empty());
}

TEST_F(ViewerInput, PressureFollowsTheForceCurve) {
    const struct {
        double pressure;
        bool forceTouch;
        std::uint64_t stage;
        double force;
        double indicator;
    } cases[] = {
        {0.5, true, 1, 2.0, 1.0},       // 1 ≤ x ≤ 2
        {0.5, true, 0, 0.5, 1.0 / 3.0}, // x < 1: the pressure itself
        {1.0, true, 2, 6.667, 2.0},     // x = 3
        {0.0, true, 2, 3.0, 4.0 / 3.0}, // x = 2
        {1.0, false, 0, 6.667, 2.0},    // a pen
        {0.25, false, 0, 6.667 * 0.25, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pressure) + " stage " + std::to_string(c.stage));
        const KEViewerInput::Force force = KEViewerInput::forceForPressure(c.pressure, c.forceTouch, c.stage);
        EXPECT_NEAR(force.force, c.force, 1e-12);
        EXPECT_NEAR(force.indicatorForce, c.indicator, 1e-12);
    }
    // While pressed, the touch carries the force; the point it was pressed at stays.
    input.mouseDown({100, 200}, 0.0);
    EXPECT_DOUBLE_EQ(input.pressureUpdate(0.5, {300, 300}, true, 1), 1.0);
    const WireRendererUpdateInputRequest update = sent();
    ASSERT_EQ(update.touches.size(), 1u);
    EXPECT_EQ(update.touches.front().force, 2.0);
    EXPECT_DOUBLE_EQ(update.touches.front().location.x, 100 - 187.5);
}

TEST_F(ViewerInput, TrackpadTouchesGoLargestIdentifierFirst) {
    input.mouseDown({10, 10}, 0.5);
    input.trackpadTouchesUpdated({{{0.1, 0.2}, 3}, {{0.5, 0.5}, 9}, {{0.9, 0.8}, 5}});
    WireRendererUpdateInputRequest update = sent();
    ASSERT_EQ(update.trackpadTouches.size(), 3u);
    EXPECT_EQ(update.trackpadTouches[0].id, 9u);
    EXPECT_EQ(update.trackpadTouches[1].id, 5u);
    EXPECT_EQ(update.trackpadTouches[2].id, 3u);
    EXPECT_DOUBLE_EQ(update.trackpadTouches[2].location.x, 0.1);
    EXPECT_DOUBLE_EQ(update.trackpadTouches[2].location.y, 0.2);
    EXPECT_EQ(update.trackpadTouches[0].force, 0.5);
    input.trackpadTouchesUpdated({});
    update = sent();
    EXPECT_TRUE(update.trackpadTouches.empty());
}

TEST_F(ViewerInput, KeysAreListedInOrderAndRepeatsTwice) {
    input.keyDown("a");
    input.keyDown("b");
    input.keyDown("a"); // the held key's repeat
    EXPECT_EQ(sent().keysDown, (std::vector<std::string>{"a", "b", "a"}));
    input.keyUp("a");
    EXPECT_EQ(sent().keysDown, (std::vector<std::string>{"b"}));
    input.keyUp("b");
    EXPECT_TRUE(sent().keysDown.empty());
}

} // namespace
