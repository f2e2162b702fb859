// The renderer's engine bridge against a scripted engine end that records every request and answers it.

#include "Viewforge/engine_bridge.h"

#include "scripted_engine.h"

#include "Dispatch/serial_queue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace kelvo::viewforge {
namespace {

using engine::WireRendererRequest;
using engine::WireRendererRequestType;
using engine::WireRendererResponse;
using Type = WireRendererRequestType;
using testing::ScriptedEngine;

std::vector<Type> typesOf(const std::vector<WireRendererRequest>& requests) {
    std::vector<Type> types;
    for (const WireRendererRequest& request : requests) {
        types.push_back(request.type);
    }
    return types;
}

TEST(KRRendererEngineBridge, AFrameSendsChangedInputThenStepsAndFetches) {
    ScriptedEngine engine;
    KRRendererEngineBridge bridge(engine.rendererEnd, nullptr);
    const KRRendererEngineBridge::Frame first = bridge.stepFrame(0.004);
    EXPECT_EQ(typesOf(engine.requests), (std::vector<Type>{Type::UpdateInput, Type::Step, Type::GetLayers,
                                                            Type::GetSounds, Type::GetMediaCaptures}));
    EXPECT_EQ(engine.requestsOf(Type::GetLayers).front().getLayers.frameRenderTime, 0.004);
    EXPECT_TRUE(first.answered);
    EXPECT_TRUE(first.isPrimary);
    EXPECT_EQ(first.frameNumber, 1);
    EXPECT_EQ(first.hierarchy->sublayers.size(), 1u);

    // Unchanged input is not sent again; request ids never repeat.
    engine.requests.clear();
    const KRRendererEngineBridge::Frame second = bridge.stepFrame(0.0);
    EXPECT_EQ(typesOf(engine.requests), (std::vector<Type>{Type::Step, Type::GetLayers, Type::GetSounds,
                                                            Type::GetMediaCaptures}));
    EXPECT_EQ(second.frameNumber, 2);
    EXPECT_GT(engine.requests.front().id, 5u);
}

TEST(KRRendererEngineBridge, InputReplacesItsPartsAndTravelsAsWireTouches) {
    ScriptedEngine engine;
    KRRendererEngineBridge bridge(engine.rendererEnd, nullptr);
    bridge.stepFrame(0.0);
    const KRAbstractTouch touch =
        KRAbstractTouch::touchWithPoint({-10.0, 20.0}, 0.5, 1, 42, 2, 3, {4.0, 5.0}, {{40, 0, 1}, {41, 1, 2}});
    bridge.setTouches(std::vector<KRAbstractTouch>{touch});
    bridge.setMousePosition(touch);
    bridge.setMouseHovers(std::nullopt);
    bridge.setTrackpadTouches(std::vector<KRAbstractTouch>{KRAbstractTouch::normalizedTouchWithPoint({0.25, 0.75}, 0.0, 9)});
    bridge.setKeysDown({"a", "b"});
    bridge.stepFrame(0.0);
    const std::vector<WireRendererRequest> updates = engine.requestsOf(Type::UpdateInput);
    ASSERT_EQ(updates.size(), 2u);
    const engine::WireRendererUpdateInputRequest& input = updates.back().updateInput;
    ASSERT_EQ(input.touches.size(), 1u);
    const engine::Touch& sent = input.touches.front();
    EXPECT_EQ(sent.id, 1u);
    EXPECT_EQ(sent.location, (engine::FloatVec2{-10.0, 20.0}));
    EXPECT_EQ(sent.force, 0.5);
    EXPECT_EQ(sent.layerId, 42u);
    EXPECT_EQ(sent.loopIndex, 2u);
    EXPECT_EQ(sent.reserved, 3u);
    EXPECT_EQ(sent.layerLocation, (engine::FloatVec2{4.0, 5.0}));
    EXPECT_EQ(sent.layerIds, (std::vector<std::uint64_t>{40, 41}));
    EXPECT_EQ(input.mousePosition, sent);
    EXPECT_TRUE(input.mouseHovers.empty());
    ASSERT_EQ(input.trackpadTouches.size(), 1u);
    EXPECT_EQ(input.trackpadTouches.front().location, (engine::FloatVec2{0.25, 0.75}));
    EXPECT_EQ(input.trackpadTouches.front().layerId, 0u);
    EXPECT_EQ(input.keysDown, (std::vector<std::string>{"a", "b"}));

    // Letting go: no touches, and no pointer.
    bridge.setTouches(std::nullopt);
    bridge.setMousePosition(std::nullopt);
    bridge.stepFrame(0.0);
    EXPECT_TRUE(engine.requestsOf(Type::UpdateInput).back().updateInput.touches.empty());
    EXPECT_FALSE(engine.requestsOf(Type::UpdateInput).back().updateInput.mousePosition.has_value());
}

TEST(KRRendererEngineBridge, TextEditsCarryAFrameNumberTheFieldHasNotSeen) {
    ScriptedEngine engine;
    KRRendererEngineBridge bridge(engine.rendererEnd, nullptr);
    bridge.stepFrame(0.0);
    bridge.stepFrame(0.0); // the engine is at frame 2
    bridge.sendUpdateText("hi", 7);
    EXPECT_EQ(bridge.textFieldLastChanged(), 2);
    EXPECT_EQ(bridge.lastSentText(7), "hi");
    EXPECT_EQ(bridge.lastSentText(8), std::nullopt);
    bridge.stepFrame(0.0);
    std::optional<engine::RendererTextInput> edit = engine.requestsOf(Type::UpdateInput).back().updateInput.textInput;
    ASSERT_TRUE(edit.has_value());
    EXPECT_EQ(*edit, (engine::RendererTextInput{7, 3, "hi", false}));

    // Two edits before a frame still grow; enter sends the same text again with the flag.
    bridge.sendUpdateText("hi!", 7);
    bridge.setTextFieldEnterPressed();
    bridge.stepFrame(0.0);
    edit = engine.requestsOf(Type::UpdateInput).back().updateInput.textInput;
    ASSERT_TRUE(edit.has_value());
    EXPECT_EQ(*edit, (engine::RendererTextInput{7, 5, "hi!", true}));
}

TEST(KRRendererEngineBridge, EnterWithoutAnEditNamesTheFocusedField) {
    ScriptedEngine engine;
    engine.status = {12, 0, "shown", 0};
    KRRendererEngineBridge bridge(engine.rendererEnd, nullptr);
    bridge.stepFrame(0.0);
    bridge.setTextFieldEnterPressed();
    bridge.stepFrame(0.0);
    const std::optional<engine::RendererTextInput> edit = engine.requestsOf(Type::UpdateInput).back().updateInput.textInput;
    ASSERT_TRUE(edit.has_value());
    EXPECT_EQ(*edit, (engine::RendererTextInput{12, 2, "shown", true}));
}

TEST(KRRendererEngineBridge, BrowserButtonsArePressedForOneFrame) {
    ScriptedEngine engine;
    KRRendererEngineBridge bridge(engine.rendererEnd, nullptr);
    bridge.stepFrame(0.0);
    bridge.setBrowserBackButtonClicked();
    bridge.stepFrame(0.0);
    bridge.stepFrame(0.0);
    bridge.stepFrame(0.0);
    const std::vector<WireRendererRequest> updates = engine.requestsOf(Type::UpdateInput);
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_TRUE(updates[1].updateInput.clientButtons->browserBack);
    EXPECT_FALSE(updates[1].updateInput.clientButtons->browserForward);
    EXPECT_FALSE(updates[2].updateInput.clientButtons->browserBack);
}

TEST(KRRendererEngineBridge, FetchesResourcesWithTheirBytes) {
    ScriptedEngine engine;
    KRRendererEngineBridge bridge(engine.rendererEnd, nullptr);
    const std::optional<engine::WireGetResourceResponse> found = bridge.fetchResource(5);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->image.file.data, (std::vector<std::uint8_t>{1, 2, 3}));
    const WireRendererRequest asked = engine.requestsOf(Type::GetResource).front();
    EXPECT_TRUE(asked.getResource.includeData);
    EXPECT_EQ(asked.getResource.length, 0u);
    EXPECT_EQ(bridge.fetchResource(6), std::nullopt);
    EXPECT_EQ(bridge.fetchResource(0), std::nullopt);
    EXPECT_EQ(engine.requestsOf(Type::GetResource).size(), 2u);
}

TEST(KRRendererEngineBridge, AnswersThatDoNotDecodeAreDropped) {
    ScriptedEngine engine;
    engine.garble = true;
    KRRendererEngineBridge bridge(engine.rendererEnd, nullptr);
    const KRRendererEngineBridge::Frame frame = bridge.stepFrame(0.0);
    EXPECT_FALSE(frame.answered);
    EXPECT_TRUE(frame.hierarchy->sublayers.empty());
    EXPECT_EQ(bridge.fetchResource(5), std::nullopt);
}

TEST(KRRendererEngineBridge, ChannelWorkRunsOnTheQueueAndStopsAtDisconnect) {
    ScriptedEngine engine;
    dispatch::SerialQueue queue("engine");
    engine.queue = &queue;
    KRRendererEngineBridge bridge(engine.rendererEnd, &queue);
    EXPECT_TRUE(bridge.stepFrame(0.0).answered);
    EXPECT_EQ(std::count(engine.onQueue.begin(), engine.onQueue.end(), false), 0);
    bridge.disconnect();
    const std::size_t sent = engine.requests.size();
    bridge.stepFrame(0.0);
    EXPECT_EQ(bridge.fetchResource(5), std::nullopt);
    EXPECT_EQ(engine.requests.size(), sent);
}

} // namespace
} // namespace kelvo::viewforge
