// The renderer as a viewer drives it: primary renderer of a real engine that runs the example composition,
// and against a scripted engine end where the engine's answers must be chosen.

#include "Viewforge/renderer.h"

#include "Viewforge/engine_bridge.h"
#include "Viewforge/image.h"

#include "letterset_test_fonts.h"
#include "render_test_support.h"
#include "scripted_engine.h"

#include "Dispatch/serial_queue.h"
#include "Engine/engine.h"
#include "Engine/renderer/renderer_bridge.h"
#include "Wire/editor_records.h"
#include "Wire/message_channel.h"
#include "Wire/wire_wire.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

namespace kelvo::viewforge {
namespace {

namespace fs = std::filesystem;
using testing::argb;
using testing::pixelNear;

// An engine of its own with the example composition loaded, and the renderer's end of a channel attached
// to its default universe.
class ExampleEngine {
  public:
    ExampleEngine()
        : engineEditorEnd_(std::make_shared<BasicMessageChannel>()),
          editorEnd_(std::make_shared<BasicMessageChannel>()),
          engineRendererEnd_(std::make_shared<BasicMessageChannel>()),
          rendererEnd(std::make_shared<BasicMessageChannel>()) {
        std::string pattern = (fs::temp_directory_path() / "renderer-test-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        cache_ = pattern;
        engine_ = engine::createLocalEngine(engineEditorEnd_.get());
        engineEditorEnd_->connect(editorEnd_);
        editorEnd_->connect(engineEditorEnd_);
        engineRendererEnd_->connect(rendererEnd);
        rendererEnd->connect(engineRendererEnd_);
        engine::getDefaultRendererBridge(engine_)->addChannel(engineRendererEnd_);

        const fs::path example = kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "layer_geometry";
        std::ifstream graph(example / "graph", std::ios::binary);
        engine::WireTransactionRequest load;
        engine::WireEditorRequest config;
        config.type = engine::WireEditorRequestType::SetConfig;
        config.setConfig.key = "resourceCachePath";
        config.setConfig.value = engine::Unstructured(cache_.string());
        load.requests.push_back(config);
        engine::WireEditorRequest files;
        files.type = engine::WireEditorRequestType::Deserialize;
        files.deserialize.files["graph"] =
            std::vector<std::uint8_t>((std::istreambuf_iterator<char>(graph)), std::istreambuf_iterator<char>());
        const std::string photo = (example / "resources" / "photo.png").string();
        files.deserialize.files["resources/photo.png"] = std::vector<std::uint8_t>(photo.begin(), photo.end());
        load.requests.push_back(files);
        std::size_t length = 0;
        std::uint8_t* bytes = nullptr;
        kelvo::serialize(load, length, bytes);
        editorEnd_->send(std::vector<std::uint8_t>(bytes, bytes + length));
        std::free(bytes);
    }
    ~ExampleEngine() {
        engine::deleteLocalEngine(engine_);
        for (const auto& end : {engineEditorEnd_, editorEnd_, engineRendererEnd_, rendererEnd}) {
            end->disconnect();
        }
        std::error_code error;
        fs::remove_all(cache_, error);
    }

  private:
    std::shared_ptr<BasicMessageChannel> engineEditorEnd_;
    std::shared_ptr<BasicMessageChannel> editorEnd_;
    std::shared_ptr<BasicMessageChannel> engineRendererEnd_;
    fs::path cache_;
    void* engine_ = nullptr;

  public:
    std::shared_ptr<BasicMessageChannel> rendererEnd;
};

// Records what the renderer tells it, and on which queue.
class RecordingDelegate final : public KRRendererDelegate, public KRRendererTextInputDelegate {
  public:
    void rendererUpdatedInfo(KRRenderer&, const KRRendererInfo& info) override {
        std::lock_guard lock(mutex);
        infos.push_back(info);
    }
    void rendererDidRenderTime(KRRenderer&, double seconds, std::int64_t frameNumber) override {
        std::lock_guard lock(mutex);
        EXPECT_GE(seconds, 0.0);
        frames.push_back(frameNumber);
        onQueue.push_back(queue != nullptr && queue->isCurrent());
        drawn.notify_all();
    }
    void rendererBeganTextEditing(KRRenderer&, const std::string& text, bool, std::int64_t keyboardType,
                                  std::uint64_t layerId, std::uint64_t) override {
        std::lock_guard lock(mutex);
        editing.push_back("began " + std::to_string(layerId) + " " + text + " " + std::to_string(keyboardType));
    }
    void rendererUpdateEditingText(KRRenderer&, const std::string& text, std::uint64_t layerId, std::uint64_t) override {
        std::lock_guard lock(mutex);
        editing.push_back("update " + std::to_string(layerId) + " " + text);
    }
    void rendererEndedTextEditing(KRRenderer&, std::uint64_t layerId, std::uint64_t) override {
        std::lock_guard lock(mutex);
        editing.push_back("ended " + std::to_string(layerId));
    }

    bool waitForFrames(std::size_t count) {
        std::unique_lock lock(mutex);
        return drawn.wait_for(lock, std::chrono::seconds(20), [&] { return frames.size() >= count; });
    }
    std::size_t frameCount() {
        std::lock_guard lock(mutex);
        return frames.size();
    }

    std::mutex mutex;
    std::condition_variable drawn;
    std::vector<KRRendererInfo> infos;
    std::vector<std::int64_t> frames;
    std::vector<bool> onQueue;
    std::vector<std::string> editing;
    dispatch::Queue* queue = nullptr;
};

TEST(KRRenderer, StepsTheEngineAndDrawsEveryFrame) {
    letterset::testing::useTestFonts();
    ExampleEngine engine;
    std::unique_ptr<KRRenderer> renderer = KRRenderer::rendererWithType(
        KRRendererTypeCoreAnimation, std::make_shared<KRRendererEngineBridge>(engine.rendererEnd, nullptr));
    RecordingDelegate delegate;
    renderer->setDelegate(&delegate);
    renderer->setScreenSize({375.0, 667.0});
    renderer->setScreenScale(1.0);
    EXPECT_EQ(renderer->rendererType(), KRRendererTypeCoreAnimation);
    EXPECT_TRUE(renderer->outputImage()->empty());
    EXPECT_EQ(renderer->nextFrameNumber(), 0);

    for (int frame = 0; frame < 3; ++frame) {
        renderer->renderFrame();
    }
    EXPECT_EQ(delegate.frames, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(delegate.infos, (std::vector<KRRendererInfo>{KRRendererInfo{}}));
    EXPECT_EQ(renderer->nextFrameNumber(), 3);

    const std::shared_ptr<const KRImage> image = renderer->outputImage();
    ASSERT_EQ(image->width(), 375);
    ASSERT_EQ(image->height(), 667);
    EXPECT_TRUE(pixelNear(*image, 187, 333, argb(230, 77, 77)));  // the centred rectangle
    EXPECT_TRUE(pixelNear(*image, 66, 46, argb(77, 204, 102)));   // the top-left one
    EXPECT_TRUE(pixelNear(*image, 187, 95, argb(219, 159, 105), 12)); // the photo, fetched from the engine
    EXPECT_TRUE(pixelNear(*image, 3, 3, argb(31, 33, 41)));        // the background fill

    EXPECT_EQ(renderer->boundingRectForLayerPatch(12, 0), (KRRect{16.0, 16.0, 100.0, 60.0}));
    EXPECT_EQ(renderer->boundingRectForLayerPatch(99, 0), (KRRect{}));
    const std::uint64_t both[] = {12, 13};
    EXPECT_EQ(renderer->boundingRectForLayerPatches(both), (KRRect{16.0, 16.0, 343.0, 635.0}));
    EXPECT_EQ(renderer->convertPoint({187.5, 333.5}, 0, 0), (KRPoint{0.0, 0.0}));
    EXPECT_EQ(renderer->convertPoint({16.0, 16.0}, 12, 0), (KRPoint{-50.0, -30.0}));
    EXPECT_EQ(renderer->convertRect({16.0, 16.0, 100.0, 60.0}, 12, 0), (KRRect{-50.0, -30.0, 100.0, 60.0}));
    EXPECT_EQ(renderer->hitLayerAndInteractiveAncestorsForPoint({66.0, 46.0}).front().layerId, 12u);
    EXPECT_EQ(renderer->hoveredLayerAndAncestorsForPoint({66.0, 46.0}).front().layerId, 12u);
    // The card's label inside the card group: for editing, the chain runs out to the group.
    const KRRect label = renderer->boundingRectForLayerPatch(17, 0);
    const std::vector<KRHitResult> chain = renderer->hitTestLayerPatchAndAncestorsForEditing(
        {label.x + label.width / 2, label.y + label.height / 2}, 0, 0, nullptr);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].layerId, 17u);
    EXPECT_EQ(chain[1].layerId, 15u);
    EXPECT_EQ(renderer->hitTestLayerPatchAndAncestorsForEditingInRect(label, 15, 0, nullptr).size(), 3u);
}

// Drawn over an opaque background, every pixel of the picture stays opaque, under translucent layers,
// gradients, shadows, text and a photo alike, at a scale that puts edges between pixels: its readers may
// copy it rather than blend it. Over a background that is not opaque it is not said to be.
TEST(KRRenderer, APictureDrawnOverAnOpaqueBackgroundIsOpaqueInEveryPixel) {
    letterset::testing::useTestFonts();
    ExampleEngine engine;
    std::unique_ptr<KRRenderer> renderer = KRRenderer::rendererWithType(
        KRRendererTypeCoreAnimation, std::make_shared<KRRendererEngineBridge>(engine.rendererEnd, nullptr));
    renderer->setScreenSize({375.0, 667.0});
    renderer->setScreenScale(1.5);
    EXPECT_FALSE(renderer->outputPicture().opaque); // nothing drawn yet
    for (int frame = 0; frame < 3; ++frame) {
        renderer->renderFrame();
    }
    KRRendererPicture picture = renderer->outputPicture();
    ASSERT_NE(picture.image, nullptr);
    ASSERT_FALSE(picture.image->empty());
    EXPECT_TRUE(picture.opaque);
    int seeThrough = 0;
    for (int y = 0; y < picture.image->height(); ++y) {
        for (int x = 0; x < picture.image->width(); ++x) {
            seeThrough += (picture.image->pixel(x, y) >> 24) != 0xFF ? 1 : 0;
        }
    }
    EXPECT_EQ(seeThrough, 0);

    for (const engine::FloatVec4 background :
         {engine::FloatVec4{0.0, 0.0, 0.0, 0.0}, engine::FloatVec4{1.0, 1.0, 1.0, 0.5},
          engine::FloatVec4{1.0, 1.0, 1.0, std::nan("")}}) {
        renderer->setTransparentBackgroundColor(background);
        renderer->renderFrame();
        picture = renderer->outputPicture();
        EXPECT_FALSE(picture.opaque) << background.w;
    }
    renderer->setTransparentBackgroundColor({0.2, 0.2, 0.2, 1.0});
    renderer->renderFrame();
    EXPECT_TRUE(renderer->outputPicture().opaque);
}

TEST(KRRenderer, RunsOnAThreadOfItsOwnUntilStopped) {
    ExampleEngine engine;
    std::unique_ptr<KRRenderer> renderer = KRRenderer::rendererWithType(
        KRRendererTypeCoreAnimation, std::make_shared<KRRendererEngineBridge>(engine.rendererEnd, nullptr));
    RecordingDelegate delegate;
    renderer->setDelegate(&delegate);
    renderer->setScreenScale(1.0);
    EXPECT_FALSE(renderer->isRunning());
    renderer->startRunning();
    renderer->startRunning(); // a second start changes nothing
    EXPECT_TRUE(renderer->isRunning());
    EXPECT_TRUE(delegate.waitForFrames(4));
    renderer->stopRunning();
    EXPECT_FALSE(renderer->isRunning());
    const std::size_t frames = delegate.frameCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(delegate.frameCount(), frames);
    EXPECT_EQ(renderer->nextFrameNumber(), static_cast<std::int64_t>(frames));
}

// Records, with every frame, how many layers the renderer's last frame shows: the scripted engine answers
// each step with one layer more, so a frame shown after a newer one would show fewer.
class LayerCountDelegate final : public KRRendererDelegate {
  public:
    void rendererUpdatedInfo(KRRenderer&, const KRRendererInfo&) override {}
    void rendererDidRenderTime(KRRenderer& renderer, double, std::int64_t frameNumber) override {
        std::lock_guard lock(mutex);
        frames.push_back(frameNumber);
        layers.push_back(renderer.lastTree()->nodes().size());
    }
    std::mutex mutex;
    std::vector<std::int64_t> frames;
    std::vector<std::size_t> layers;
};

TEST(KRRenderer, FramesDrawnOnRequestWhileRunningComeOutInOrder) {
    testing::ScriptedEngine engine;
    std::unique_ptr<KRRenderer> renderer = KRRenderer::rendererWithType(
        "any", std::make_shared<KRRendererEngineBridge>(engine.rendererEnd, nullptr));
    LayerCountDelegate delegate;
    renderer->setDelegate(&delegate);
    renderer->setScreenSize({10.0, 10.0});
    renderer->startRunning();
    for (int frame = 0; frame < 20; ++frame) {
        renderer->renderFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    renderer->stopRunning();
    renderer->setDelegate(nullptr);

    std::lock_guard lock(delegate.mutex);
    ASSERT_GE(delegate.frames.size(), 20u);
    EXPECT_EQ(renderer->nextFrameNumber(), static_cast<std::int64_t>(delegate.frames.size()));
    for (std::size_t i = 0; i < delegate.frames.size(); ++i) {
        EXPECT_EQ(delegate.frames[i], static_cast<std::int64_t>(i));
    }
    EXPECT_TRUE(std::is_sorted(delegate.layers.begin(), delegate.layers.end()));
    // The engine stepped once for every frame drawn; at most the frame drawn ahead when the renderer stopped
    // was not shown.
    const std::size_t shown = renderer->lastTree()->nodes().size() - 1;
    EXPECT_GE(shown + 1, static_cast<std::size_t>(engine.frame));
    EXPECT_LE(shown, static_cast<std::size_t>(engine.frame));
}

TEST(KRRenderer, DelegatesAreToldOnTheirQueue) {
    testing::ScriptedEngine engine;
    dispatch::SerialQueue main("main");
    std::unique_ptr<KRRenderer> renderer = KRRenderer::rendererWithType(
        "any", std::make_shared<KRRendererEngineBridge>(engine.rendererEnd, nullptr));
    RecordingDelegate delegate;
    delegate.queue = &main;
    renderer->setDelegate(&delegate);
    renderer->setDelegateQueue(&main);
    renderer->setScreenSize({10.0, 10.0});
    renderer->renderFrame();
    renderer->renderFrame();
    main.sync([] {});
    EXPECT_EQ(delegate.onQueue, (std::vector<bool>{true, true}));
    // A renderer that goes away before its queued calls run is not told about.
    renderer->renderFrame();
    renderer.reset();
    main.sync([] {});
    EXPECT_LE(delegate.frameCount(), 3u);
}

TEST(KRRenderer, TellsTheTextInputDelegateWhenTheFocusComesChangesAndGoes) {
    testing::ScriptedEngine engine;
    auto bridge = std::make_shared<KRRendererEngineBridge>(engine.rendererEnd, nullptr);
    std::unique_ptr<KRRenderer> renderer = KRRenderer::rendererWithType("any", bridge);
    RecordingDelegate delegate;
    renderer->setTextInputDelegate(&delegate);
    renderer->setScreenSize({10.0, 10.0});

    renderer->renderFrame();
    engine.status = {7, 0, "abc", 3};
    renderer->renderFrame();
    renderer->renderFrame(); // nothing changed
    engine.status.text = "abd"; // the prototype set the text
    renderer->renderFrame();
    bridge->sendUpdateText("typed", 7);
    engine.status.text = "typed"; // the echo of what was typed
    renderer->renderFrame();
    engine.status = {9, 0, "", 0}; // another field takes the focus
    renderer->renderFrame();
    engine.status = {};
    renderer->renderFrame();
    EXPECT_EQ(delegate.editing, (std::vector<std::string>{"began 7 abc 3", "update 7 abd", "ended 7", "began 9  0",
                                                          "ended 9"}));
}

// A layer of the given kind filling a 10 x 10 screen in one colour.
engine::RenderLayerHierarchy sceneOf(engine::RenderLayerType type, engine::FloatVec4 colour,
                                     std::uint64_t resource = 0) {
    engine::RenderLayerHierarchy scene;
    scene.layer.id = 1;
    scene.layer.size = {10.0, 10.0};
    engine::RenderLayerHierarchy layer;
    layer.layer.type = type;
    layer.layer.id = 2;
    layer.layer.parentId = 1;
    layer.layer.size = {10.0, 10.0};
    layer.layer.backgroundColor = colour;
    layer.layer.resourceId = resource;
    if (type == engine::RenderLayerType::Particle) {
        layer.layer.particles = engine::ParticleLayer{};
    }
    scene.sublayers.push_back(layer);
    return scene;
}

// An engine at rest and a picture that repeats: the running renderer stops asking for frames, and comes
// back for each change of the input, of a setting, or when woken, with the input reaching the engine.
TEST(KRRenderer, AtRestItStillAnswersInputSettingsAndWaking) {
    const engine::FloatVec4 red{1.0, 0.0, 0.0, 1.0};
    using Change = std::function<void(KRRendererEngineBridge&, KRRenderer&)>;
    const KRAbstractTouch touch = KRAbstractTouch::touchWithPoint({2.0, 3.0}, 1.0, 1, 42, 2, 3, {0.0, 0.0}, {});
    const struct {
        const char* name;
        Change change;
        std::size_t touches; // in the last input the engine was sent
        std::size_t keys;
    } cases[] = {
        {"a touch", [&](KRRendererEngineBridge& bridge, KRRenderer&) { bridge.setTouches(std::vector{touch}); }, 1, 0},
        {"keys", [](KRRendererEngineBridge& bridge, KRRenderer&) { bridge.setKeysDown({"a"}); }, 0, 1},
        {"a hovered layer", [](KRRendererEngineBridge&, KRRenderer& renderer) { renderer.setCalloutLayer(2); }, 0, 0},
        {"woken", [](KRRendererEngineBridge&, KRRenderer& renderer) { renderer.wake(); }, 0, 0},
        {"a picture scale", [](KRRendererEngineBridge&, KRRenderer& renderer) { renderer.setPictureScale(0.5); }, 0, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::ScriptedEngine engine;
        engine.scene = sceneOf(engine::RenderLayerType::Layer, red);
        engine.atRest = true;
        auto bridge = std::make_shared<KRRendererEngineBridge>(engine.rendererEnd, nullptr);
        std::unique_ptr<KRRenderer> renderer = KRRenderer::rendererWithType(KRRendererTypeCoreAnimation, bridge);
        RecordingDelegate delegate;
        renderer->setDelegate(&delegate);
        renderer->setScreenSize({10.0, 10.0});
        renderer->setScreenScale(1.0);
        renderer->startRunning();
        ASSERT_TRUE(delegate.waitForFrames(2));
        const std::size_t before = delegate.frameCount();
        test.change(*bridge, *renderer);
        // A frame may have been under way during the change: the one after it began later.
        EXPECT_TRUE(delegate.waitForFrames(before + 2));
        renderer->stopRunning();
        const auto inputs = engine.requestsOf(engine::WireRendererRequestType::UpdateInput);
        ASSERT_FALSE(inputs.empty());
        EXPECT_EQ(inputs.back().updateInput.touches.size(), test.touches);
        EXPECT_EQ(inputs.back().updateInput.keysDown.size(), test.keys);
        renderer.reset();
    }
}

// An engine in the renderer's process hands its trees over as they are, one per version: a tree at another
// address is another tree, and the frame says so, so that the renderer need not compare the two. Trees
// decoded from bytes may be equal at different addresses.
TEST(KRRenderer, FramesSayWhetherTreesAtOtherAddressesDiffer) {
    ExampleEngine engine;
    KRRendererEngineBridge inProcess(engine.rendererEnd, nullptr);
    const KRRendererEngineBridge::Frame handedOver = inProcess.stepFrame(0.0);
    ASSERT_TRUE(handedOver.answered);
    EXPECT_NE(handedOver.handedOver, nullptr);

    testing::ScriptedEngine scripted;
    scripted.scene = sceneOf(engine::RenderLayerType::Layer, {1.0, 0.0, 0.0, 1.0});
    KRRendererEngineBridge fromBytes(scripted.rendererEnd, nullptr);
    const KRRendererEngineBridge::Frame decoded = fromBytes.stepFrame(0.0);
    ASSERT_TRUE(decoded.answered);
    EXPECT_EQ(decoded.handedOver, nullptr);
}

TEST(KRRenderer, AFrameThatWouldDrawThePictureOutAgainKeepsItAndIsStillTold) {
    const engine::FloatVec4 red{1.0, 0.0, 0.0, 1.0};
    const engine::FloatVec4 blue{0.0, 0.0, 1.0, 1.0};
    using Change = std::function<void(testing::ScriptedEngine&, KRRenderer&)>;
    struct Case {
        const char* name;
        engine::RenderLayerHierarchy scene;
        Change change;   // between the second and the third frame; none for a scene left alone
        bool newPicture; // whether the third frame puts out a picture of its own
    };
    const Change nothing;
    const engine::RenderLayerHierarchy still = sceneOf(engine::RenderLayerType::Layer, red);
    const Case cases[] = {
        {"the same layers", still, nothing, false},
        {"another colour", still,
         [&](testing::ScriptedEngine& engine, KRRenderer&) { engine.scene = sceneOf(engine::RenderLayerType::Layer, blue); },
         true},
        {"another screen size", still, [](testing::ScriptedEngine&, KRRenderer& renderer) { renderer.setScreenSize({12.0, 10.0}); },
         true},
        {"another scale", still, [](testing::ScriptedEngine&, KRRenderer& renderer) { renderer.setScreenScale(2.0); }, true},
        {"another hovered layer", still, [](testing::ScriptedEngine&, KRRenderer& renderer) { renderer.setCalloutLayer(2); },
         true},
        {"particles, which move by themselves", sceneOf(engine::RenderLayerType::Particle, red), nothing, true},
        {"a video, which plays by itself", sceneOf(engine::RenderLayerType::Video, red, 5), nothing, true},
        {"a picture that could not be had yet", sceneOf(engine::RenderLayerType::Layer, red, 6), nothing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScriptedEngine engine;
        engine.scene = c.scene;
        std::unique_ptr<KRRenderer> renderer = KRRenderer::rendererWithType(
            "any", std::make_shared<KRRendererEngineBridge>(engine.rendererEnd, nullptr));
        RecordingDelegate delegate;
        renderer->setDelegate(&delegate);
        renderer->setScreenSize({10.0, 10.0});
        renderer->setScreenScale(1.0);
        renderer->renderFrame();
        const KRRendererPicture first = renderer->outputPicture();
        EXPECT_EQ(first.number, 1u);
        renderer->renderFrame();
        const KRRendererPicture second = renderer->outputPicture();
        if (c.change) {
            c.change(engine, *renderer);
        }
        renderer->renderFrame();
        const KRRendererPicture third = renderer->outputPicture();

        // The engine stepped, and the delegate heard, for every frame.
        EXPECT_EQ(engine.frame, 3);
        EXPECT_EQ(delegate.frames, (std::vector<std::int64_t>{0, 1, 2}));
        // A scene that moves by itself gives a new picture every frame.
        const bool moves = c.newPicture && !c.change;
        EXPECT_EQ(second.number, moves ? 2u : 1u);
        EXPECT_EQ(second.image == first.image, !moves);
        EXPECT_EQ(third.number, second.number + (c.newPicture ? 1u : 0u));
        EXPECT_EQ(third.image == second.image, !c.newPicture);
        EXPECT_EQ(renderer->outputPictureNumber(), third.number);
    }
}

// Each frame's tree is noted against the tree out before it: readers of that one learn what moved.
TEST(KRRenderer, EachTreeSaysWhatMovedSinceTheTreeOutBeforeIt) {
    const engine::FloatVec4 red{1.0, 0.0, 0.0, 1.0};
    const auto scene = [&](double xOf3) {
        engine::RenderLayerHierarchy root = sceneOf(engine::RenderLayerType::Layer, red);
        engine::RenderLayerHierarchy moving = root.sublayers[0];
        moving.layer.id = 3;
        moving.layer.position.x = xOf3;
        root.sublayers.push_back(moving);
        return root;
    };
    testing::ScriptedEngine engine;
    engine.scene = scene(0.0);
    std::unique_ptr<KRRenderer> renderer = KRRenderer::rendererWithType(
        "any", std::make_shared<KRRendererEngineBridge>(engine.rendererEnd, nullptr));
    renderer->setScreenSize({10.0, 10.0});
    renderer->setScreenScale(1.0);
    renderer->renderFrame();
    const std::shared_ptr<const KRLayerTree> first = renderer->lastTree();
    engine.scene = scene(4.0);
    renderer->renderFrame();
    const std::shared_ptr<const KRLayerTree> second = renderer->lastTree();
    ASSERT_NE(second, first);
    const std::int32_t still = first->find(2, 0).value_or(-1);
    const std::int32_t moved = first->find(3, 0).value_or(-1);
    ASSERT_GE(still, 0);
    ASSERT_GE(moved, 0);
    EXPECT_TRUE(second->nodesPlacedAsIn(first->serial(), std::vector<std::int32_t>{still}));
    EXPECT_FALSE(second->nodesPlacedAsIn(first->serial(), std::vector<std::int32_t>{still, moved}));

    // Another screen places everything anew.
    renderer->setScreenSize({20.0, 10.0});
    renderer->renderFrame();
    EXPECT_FALSE(renderer->lastTree()->nodesPlacedAsIn(second->serial(), std::vector<std::int32_t>{still}));
}

TEST(KRRenderer, AKeptPictureShowsWhatItWasDrawnFrom) {
    testing::ScriptedEngine engine;
    engine.scene = sceneOf(engine::RenderLayerType::Layer, {1.0, 0.0, 0.0, 1.0});
    std::unique_ptr<KRRenderer> renderer = KRRenderer::rendererWithType(
        "any", std::make_shared<KRRendererEngineBridge>(engine.rendererEnd, nullptr));
    renderer->setScreenSize({10.0, 10.0});
    renderer->setScreenScale(1.0);
    renderer->renderFrame();
    renderer->renderFrame();
    EXPECT_TRUE(pixelNear(*renderer->outputImage(), 5, 5, argb(255, 0, 0)));
    // Back to a scene drawn before: it is drawn again, not taken for the one out.
    engine.scene = sceneOf(engine::RenderLayerType::Layer, {0.0, 0.0, 1.0, 1.0});
    renderer->renderFrame();
    EXPECT_TRUE(pixelNear(*renderer->outputImage(), 5, 5, argb(0, 0, 255)));
    engine.scene = sceneOf(engine::RenderLayerType::Layer, {1.0, 0.0, 0.0, 1.0});
    renderer->renderFrame();
    renderer->renderFrame();
    EXPECT_TRUE(pixelNear(*renderer->outputImage(), 5, 5, argb(255, 0, 0)));
    EXPECT_EQ(renderer->outputPictureNumber(), 3u);
}

// The average of each channel of `image` over the area a pixel of a picture `scale` times its size covers:
// the full picture seen at a smaller size.
std::vector<double> areaAverage(const KRImage& image, double scale, int x, int y) {
    const double left = x / scale;
    const double top = y / scale;
    const double right = (x + 1) / scale;
    const double bottom = (y + 1) / scale;
    std::vector<double> sums(4, 0.0);
    double weights = 0.0;
    for (int row = static_cast<int>(top); row < static_cast<int>(std::ceil(bottom)); ++row) {
        const double h = std::min<double>(row + 1, bottom) - std::max<double>(row, top);
        for (int column = static_cast<int>(left); column < static_cast<int>(std::ceil(right)); ++column) {
            const double w = (std::min<double>(column + 1, right) - std::max<double>(column, left)) * h;
            const std::uint32_t pixel = image.pixel(column, row);
            for (int channel = 0; channel < 4; ++channel) {
                sums[channel] += w * static_cast<double>((pixel >> (8 * channel)) & 0xFF);
            }
            weights += w;
        }
    }
    for (double& sum : sums) {
        sum /= weights;
    }
    return sums;
}

// A viewer that shows the screen smaller gets a picture of the size it shows, and that picture is the
// full-resolution one seen at that size; a scale at or above the screen's, or none, draws every pixel.
TEST(KRRenderer, APictureScaleBelowTheScreensDrawsThatSizeOfTheSamePicture) {
    testing::ScriptedEngine engine;
    engine::RenderLayerHierarchy scene;
    scene.layer.id = 1;
    scene.layer.size = {100.0, 200.0};
    scene.layer.backgroundColor = {0.1, 0.1, 0.15, 1.0};
    scene.sublayers = {testing::rect(2, {40.0, 30.0}, {25.0, 20.0}, {0.9, 0.3, 0.3, 1.0}),
                       testing::rect(3, {61.3, 47.7}, {50.0, 120.0}, {0.2, 0.4, 1.0, 1.0}),
                       testing::rect(4, {1.0, 150.0}, {80.5, 100.0}, {1.0, 1.0, 1.0, 1.0})};
    scene.sublayers[1].layer.rotation = {0.0, 0.0, 30.0};
    scene.sublayers[1].layer.opacity = 0.7;
    engine.scene = scene;
    std::unique_ptr<KRRenderer> renderer = KRRenderer::rendererWithType(
        "any", std::make_shared<KRRendererEngineBridge>(engine.rendererEnd, nullptr));
    renderer->setScreenSize({100.0, 200.0});
    renderer->setScreenScale(2.0);
    renderer->renderFrame();
    const std::shared_ptr<const KRImage> full = renderer->outputImage();
    ASSERT_EQ(full->width(), 200);
    ASSERT_EQ(full->height(), 400);

    const struct {
        double pictureScale;
        int width; // the sides round up to whole pixels
        int height;
    } cases[] = {
        {0.3125, 32, 63}, {0.75, 75, 150}, {1.5, 150, 300}, {2.0, 200, 400}, {3.0, 200, 400}, {0.0, 200, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pictureScale);
        renderer->setPictureScale(c.pictureScale);
        renderer->renderFrame();
        const std::shared_ptr<const KRImage> picture = renderer->outputImage();
        ASSERT_EQ(picture->width(), c.width);
        ASSERT_EQ(picture->height(), c.height);
        // Pixel by pixel against the full picture averaged over each pixel's area (the last, partly
        // covered row and column left out): edges may move by antialiasing, nothing else. `k` is the
        // picture's pixels per pixel of the full picture.
        const double k = (c.pictureScale > 0.0 ? std::min(c.pictureScale, 2.0) : 2.0) / 2.0;
        double total = 0.0;
        int largest = 0;
        int compared = 0;
        for (int y = 0; y < c.height - 1; ++y) {
            for (int x = 0; x < c.width - 1; ++x) {
                const std::vector<double> expected = areaAverage(*full, k, x, y);
                const std::uint32_t pixel = picture->pixel(x, y);
                for (int channel = 0; channel < 4; ++channel) {
                    const int difference = static_cast<int>(
                        std::lround(std::abs(expected[channel] - static_cast<double>((pixel >> (8 * channel)) & 0xFF))));
                    total += difference;
                    largest = std::max(largest, difference);
                    ++compared;
                }
            }
        }
        EXPECT_LE(total / compared, 2.0);
        EXPECT_LE(largest, 64);
    }
}

TEST(KRRenderer, AScreenTooLargeToDrawLeavesAnEmptyPicture) {
    testing::ScriptedEngine engine;
    std::unique_ptr<KRRenderer> renderer = KRRenderer::rendererWithType(
        "any", std::make_shared<KRRendererEngineBridge>(engine.rendererEnd, nullptr));
    renderer->setScreenSize({1e9, std::numeric_limits<double>::quiet_NaN()});
    renderer->renderFrame();
    EXPECT_TRUE(renderer->outputImage()->empty());
    EXPECT_EQ(renderer->nextFrameNumber(), 1);
}

} // namespace
} // namespace kelvo::viewforge
