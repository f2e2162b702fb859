#include "Engine/renderer/renderer_bridge_impl.h"

#include "Engine/builtins/layer_patch.h"
#include "Engine/builtins/shape_layer_patch.h"
#include "Engine/builtins/text_layer_patch.h"
#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/id_generator.h"
#include "Engine/resource/resource.h"
#include "Engine/resource/resource_manager_impl.h"

#include "Wire/message_channel.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include "Base/graph_lookups.h"
#include "Base/path.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The engine's end of a renderer link: the renderer side calls the installed handlers directly and reads
// what the bridge sent.
class FakeChannel final : public IMessageChannel {
  public:
    void setCallbackQueue(dispatch::Queue*) override {}
    void setRecieveHandler(ReceiveHandler handler) override { receiveHandler = std::move(handler); }
    void setConnectionHandler(Handler) override {}
    void setDisconnectionHandler(Handler handler) override { disconnectionHandler = std::move(handler); }
    void send(const Bytes& bytes) override { sent.push_back(bytes); }

    // Delivers the bytes as the renderer's message; false when nobody listens.
    bool deliver(const Bytes& bytes) {
        if (!receiveHandler) {
            return false;
        }
        receiveHandler(bytes);
        return true;
    }
    void reportDisconnection() {
        if (disconnectionHandler) {
            disconnectionHandler();
        }
    }

    ReceiveHandler receiveHandler;
    Handler disconnectionHandler;
    std::vector<Bytes> sent;
};

Bytes encode(const WireRendererRequest& request) {
    std::size_t length = 0;
    std::uint8_t* bytes = nullptr;
    serialize(request, length, bytes);
    Bytes copy(bytes, bytes + length);
    std::free(bytes);
    return copy;
}

WireRendererResponse decode(const Bytes& bytes) {
    WireRendererResponse response;
    deserialize(response, bytes.size(), bytes.data());
    return response;
}

WireRendererRequest requestOf(WireRendererRequestType type, std::uint64_t id = 7) {
    WireRendererRequest request;
    request.id = id;
    request.type = type;
    return request;
}

Touch touchAt(std::uint64_t id) {
    Touch touch;
    touch.id = id;
    return touch;
}

struct RendererBridgeChannels : ::testing::Test {
    RendererBridgeChannels() {
        composition.addObserver(CompositionEvent::DidExecute, [this](Composition*) { ++executions; });
    }

    std::shared_ptr<FakeChannel> attach() {
        auto channel = std::make_shared<FakeChannel>();
        bridge.addChannel(channel);
        return channel;
    }

    // Sends the request and returns the one answer it must get.
    WireRendererResponse ask(FakeChannel& channel, const WireRendererRequest& request) {
        const std::size_t before = channel.sent.size();
        EXPECT_TRUE(channel.deliver(encode(request)));
        EXPECT_EQ(channel.sent.size(), before + 1) << "every decoded request is answered once";
        return channel.sent.size() == before + 1 ? decode(channel.sent.back()) : WireRendererResponse{};
    }
    WireRendererResponse ask(FakeChannel& channel, WireRendererRequestType type) {
        return ask(channel, requestOf(type));
    }
    WireRendererResponse input(FakeChannel& channel, std::vector<Touch> touches) {
        WireRendererRequest request = requestOf(WireRendererRequestType::UpdateInput);
        request.updateInput.touches = std::move(touches);
        return ask(channel, request);
    }

    std::uint64_t frame() const { return evaluator.info().frameNumber; }

    EngineConfig config;
    UuidIdGenerator ids;
    BuiltinRegistry registry;
    Composition composition{std::make_unique<ResourceManager>(&config)};
    Evaluator evaluator{EvaluatorType::Default, &registry, &composition, &config, &ids};
    RendererBridgeImpl bridge{&composition, &evaluator, &config};
    int executions = 0;
};

// ---- The primary renderer

TEST_F(RendererBridgeChannels, OnlyThePrimaryRendererStepsAndForcePrimaryMovesItToTheFront) {
    auto first = attach();
    auto second = attach();

    WireRendererResponse answer = ask(*second, WireRendererRequestType::Step);
    EXPECT_FALSE(answer.isPrimary);
    EXPECT_EQ(frame(), 0u);

    answer = ask(*first, WireRendererRequestType::Step);
    EXPECT_TRUE(answer.isPrimary);
    EXPECT_EQ(answer.type, WireRendererRequestType::Step);
    EXPECT_EQ(answer.id, 7u);
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(executions, 1);

    answer = ask(*second, WireRendererRequestType::GetLayers);
    EXPECT_EQ(answer.getLayers.frame, 1);
    EXPECT_EQ(answer.getLayers.hierarchy, evaluator.getRenderHierarchy());

    answer = ask(*second, WireRendererRequestType::ForcePrimary);
    EXPECT_TRUE(answer.isPrimary);
    EXPECT_FALSE(ask(*first, WireRendererRequestType::Step).isPrimary);
    EXPECT_EQ(frame(), 1u);
    EXPECT_TRUE(ask(*second, WireRendererRequestType::Step).isPrimary);
    EXPECT_EQ(frame(), 2u);
}

TEST_F(RendererBridgeChannels, PausedStepsRunNoFrameButAreAnswered) {
    auto channel = attach();
    config.set("paused", Unstructured(1LL));
    EXPECT_TRUE(ask(*channel, WireRendererRequestType::Step).isPrimary);
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(executions, 0);
    config.set("paused", Unstructured(0LL));
    ask(*channel, WireRendererRequestType::Step);
    EXPECT_EQ(frame(), 1u);
}

TEST(RendererBridge, FramesOfOtherUniversesNotifyNobody) {
    EngineConfig config;
    UuidIdGenerator ids;
    BuiltinRegistry registry;
    Composition composition{std::make_unique<ResourceManager>(&config)};
    int executions = 0;
    composition.addObserver(CompositionEvent::DidExecute, [&](Composition*) { ++executions; });
    Evaluator evaluator{EvaluatorType::Other, &registry, &composition, &config, &ids};
    RendererBridgeImpl bridge{&composition, &evaluator, &config};
    auto channel = std::make_shared<FakeChannel>();
    bridge.addChannel(channel);
    channel->deliver(encode(requestOf(WireRendererRequestType::Step)));
    EXPECT_EQ(evaluator.info().frameNumber, 1u);
    EXPECT_EQ(executions, 0);
}

TEST_F(RendererBridgeChannels, RemovingThePrimaryRendererMakesTheNextOnePrimary) {
    auto first = attach();
    auto second = attach();
    input(*first, {touchAt(1)});
    bridge.removeChannel(first);
    EXPECT_FALSE(first->receiveHandler);
    EXPECT_FALSE(first->disconnectionHandler);

    EXPECT_TRUE(ask(*second, WireRendererRequestType::Step).isPrimary);
    EXPECT_EQ(frame(), 1u);
    // The removed renderer's input left with it.
    EXPECT_TRUE(evaluator.getClientState().touches.empty());
}

TEST_F(RendererBridgeChannels, ADisconnectionClearsTheRenderersInputAndPassesThePrimaryRoleOn) {
    auto first = attach();
    auto second = attach();
    input(*first, {touchAt(1)});
    input(*second, {touchAt(2)});
    ask(*first, WireRendererRequestType::Step);
    EXPECT_EQ(evaluator.getClientState().touches.size(), 2u);

    first->reportDisconnection();
    EXPECT_EQ(bridge.rendererIds().size(), 1u);
    EXPECT_TRUE(ask(*second, WireRendererRequestType::Step).isPrimary);
    ASSERT_EQ(evaluator.getClientState().touches.size(), 1u);
    EXPECT_EQ(evaluator.getClientState().touches[0].id, 2u);

    // A ForcePrimary from a renderer that already left changes nothing.
    EXPECT_FALSE(ask(*first, WireRendererRequestType::ForcePrimary).isPrimary);
    EXPECT_TRUE(bridge.isPrimaryRenderer(bridge.rendererIds().front()));
}

TEST_F(RendererBridgeChannels, AnEmptyOrderHasNoPrimary) {
    auto channel = attach();
    channel->reportDisconnection();
    EXPECT_FALSE(ask(*channel, WireRendererRequestType::Step).isPrimary);
    EXPECT_EQ(frame(), 0u);
}

TEST_F(RendererBridgeChannels, RendererIdsAreUnique) {
    std::vector<std::shared_ptr<FakeChannel>> channels;
    for (int i = 0; i < 200; ++i) {
        channels.push_back(attach());
    }
    const std::set<std::uint64_t> distinct(bridge.rendererIds().begin(), bridge.rendererIds().end());
    EXPECT_EQ(distinct.size(), 200u);
    EXPECT_EQ(distinct.count(0), 0u);
}

TEST_F(RendererBridgeChannels, AttachingOneChannelTwiceGivesItTwoIds) {
    auto channel = attach();
    bridge.addChannel(channel);
    ASSERT_EQ(bridge.rendererIds().size(), 2u);
    // Its requests carry the second id, which is not primary.
    EXPECT_FALSE(ask(*channel, WireRendererRequestType::Step).isPrimary);
    bridge.removeChannel(channel);
    EXPECT_TRUE(bridge.rendererIds().empty());
}

TEST_F(RendererBridgeChannels, RemovingAStrangersChannelOnlyEmptiesItsHandler) {
    auto attached = attach();
    auto stranger = std::make_shared<FakeChannel>();
    stranger->setRecieveHandler([](const Bytes&) {});
    bridge.removeChannel(stranger);
    EXPECT_FALSE(stranger->receiveHandler);
    EXPECT_EQ(bridge.rendererIds().size(), 1u);
    EXPECT_TRUE(ask(*attached, WireRendererRequestType::Step).isPrimary);
}

TEST_F(RendererBridgeChannels, NullChannelsAreRefused) {
    ::testing::internal::CaptureStdout();
    bridge.addChannel(nullptr);
    bridge.removeChannel(nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("channelPtr != NULL"), std::string::npos);
    EXPECT_TRUE(bridge.rendererIds().empty());
}

TEST(RendererBridge, AChannelThatOutlivesTheBridgeReachesNothing) {
    EngineConfig config;
    UuidIdGenerator ids;
    BuiltinRegistry registry;
    Composition composition{std::make_unique<ResourceManager>(&config)};
    Evaluator evaluator{EvaluatorType::Default, &registry, &composition, &config, &ids};
    auto kept = std::make_shared<FakeChannel>();
    auto removed = std::make_shared<FakeChannel>();
    IMessageChannel::Handler removedDisconnection;
    IMessageChannel::ReceiveHandler removedReceive;
    {
        RendererBridgeImpl bridge{&composition, &evaluator, &config};
        bridge.addChannel(kept);
        bridge.addChannel(removed);
        // Keep the handlers the bridge installed, as a channel might while a delivery is under way.
        removedReceive = removed->receiveHandler;
        removedDisconnection = removed->disconnectionHandler;
        bridge.removeChannel(removed);
    }
    EXPECT_FALSE(kept->receiveHandler);
    EXPECT_FALSE(kept->disconnectionHandler);
    removedReceive(encode(requestOf(WireRendererRequestType::Step)));
    removedDisconnection();
    EXPECT_TRUE(removed->sent.empty());
    EXPECT_EQ(evaluator.info().frameNumber, 0u);
}

// ---- Layer trees

// A composition of layer patches: group 10 holds shape 30, which masks text 40, and rectangle 20, looped
// three times through its position.
struct RendererBridgeLayers : ::testing::Test {
    RendererBridgeLayers() {
        add(BuiltinLayerLayer, std::make_unique<LayerPatch>());
        add(BuiltinLayerShape, std::make_unique<ShapeLayerPatch>());
        add(BuiltinLayerText, std::make_unique<TextLayerPatch>());
        Patch root;
        root.identifier = 1;
        root.subpatches =
            Array<Patch>({layer(10, "builtin.layer.layer"), layer(20, "builtin.layer.rectangle"),
                          layer(30, "builtin.layer.shape"), layer(40, "builtin.layer.text")});
        root.layerHierarchy = ModelLayer{
            0,
            {ModelLayer{10, {ModelLayer{30, {}, {ModelLayer{40, {}, {}}}}, ModelLayer{20, {}, {}}}, {}}},
            {}};
        composition.setRootPatch(root);
        evaluator =
            std::make_unique<Evaluator>(EvaluatorType::Default, &registry, &composition, &config, &ids);
        bridge = std::make_unique<RendererBridgeImpl>(&composition, evaluator.get(), &config);
        set(20, 2, Loop{Value(FloatVec3{0, 0, 0}), Value(FloatVec3{10, 0, 0}), Value(FloatVec3{20, 0, 0})});
        set(30, 10, Loop{Value(PathBuilder().moveTo({0, 0}).lineTo({5, 5}).close().build())});
        set(40, 12, Loop{Value("Hi")});
    }

    void add(Builtin builtin, std::unique_ptr<PatchPrototype> kind) {
        PatchPrototype& object = *kind;
        registry.registerBuiltin(builtin, std::move(kind));
        registry.registerBuiltinPrototypes(builtin, ids, object.prototypePatches());
    }
    // The registered record of that kind under the id; its input ports numbered id * 1000 onwards.
    Patch layer(std::uint64_t id, const std::string& prototype) const {
        for (const Patch& record : registry.prototypePatches()) {
            if (record.prototype == prototype) {
                Patch patch = record;
                patch.identifier = id;
                std::vector<Port> inputs(patch.inputs.begin(), patch.inputs.end());
                for (std::size_t i = 0; i < inputs.size(); ++i) {
                    inputs[i].identifier = id * 1000 + i;
                }
                patch.inputs = Array<Port>(std::move(inputs));
                return patch;
            }
        }
        ADD_FAILURE() << "no record " << prototype;
        return Patch{};
    }
    void set(std::uint64_t patchId, std::uint64_t tag, Loop values) {
        const Patch* patch = findPatchRecursive(composition.rootPatch(), patchId);
        const Port* port = patch != nullptr ? inPortForTag(*patch, tag) : nullptr;
        ASSERT_NE(port, nullptr) << patchId << "/" << tag;
        evaluator->executionState().setLoop(port->identifier, std::move(values));
    }
    std::shared_ptr<FakeChannel> attach() {
        auto channel = std::make_shared<FakeChannel>();
        bridge->addChannel(channel);
        return channel;
    }

    EngineConfig config;
    UuidIdGenerator ids;
    BuiltinRegistry registry;
    Composition composition{std::make_unique<ResourceManager>(&config)};
    std::unique_ptr<Evaluator> evaluator;
    std::unique_ptr<RendererBridgeImpl> bridge;
};

std::vector<std::uint64_t> idsOf(const std::vector<RenderLayerHierarchy>& nodes) {
    std::vector<std::uint64_t> ids;
    for (const RenderLayerHierarchy& node : nodes) {
        ids.push_back(node.layer.id);
    }
    return ids;
}

TEST_F(RendererBridgeLayers, EveryRendererReceivesTheTreeOfTheLastFrame) {
    auto primary = attach();
    auto watcher = attach();
    ASSERT_TRUE(primary->deliver(encode(requestOf(WireRendererRequestType::Step))));
    ASSERT_TRUE(watcher->deliver(encode(requestOf(WireRendererRequestType::Step)))); // runs no frame
    EXPECT_EQ(evaluator->info().frameNumber, 1u);

    for (FakeChannel* renderer : {primary.get(), watcher.get()}) {
        ASSERT_TRUE(renderer->deliver(encode(requestOf(WireRendererRequestType::GetLayers, 31))));
        const WireRendererResponse answer = decode(renderer->sent.back());
        EXPECT_EQ(answer.id, 31u);
        EXPECT_EQ(answer.type, WireRendererRequestType::GetLayers);
        EXPECT_EQ(answer.getLayers.frame, 1);
        EXPECT_EQ(answer.getLayers.hierarchy, evaluator->getRenderHierarchy());

        const RenderLayerHierarchy& root = answer.getLayers.hierarchy;
        ASSERT_EQ(idsOf(root.sublayers), (std::vector<std::uint64_t>{10}));
        const RenderLayerHierarchy& group = root.sublayers[0];
        ASSERT_EQ(idsOf(group.sublayers), (std::vector<std::uint64_t>{30, 20, 20, 20}));
        const RenderLayerHierarchy& mask = group.sublayers[0];
        EXPECT_EQ(mask.layer.type, RenderLayerType::Shape);
        ASSERT_EQ(idsOf(mask.maskedLayers), (std::vector<std::uint64_t>{40}));
        EXPECT_EQ(mask.maskedLayers[0].layer.type, RenderLayerType::Text);
        EXPECT_EQ(mask.maskedLayers[0].layer.parentId, 30u);
        ASSERT_TRUE(mask.maskedLayers[0].layer.text.has_value());
        EXPECT_EQ(mask.maskedLayers[0].layer.text->text, "Hi");
        for (std::uint64_t slice = 0; slice < 3; ++slice) {
            const RenderLayer& rectangle = group.sublayers[1 + slice].layer;
            EXPECT_EQ(rectangle.loopIndex, slice);
            EXPECT_EQ(rectangle.loopCount, 3u);
            EXPECT_EQ(rectangle.parentId, 10u);
            EXPECT_EQ(rectangle.position, (FloatVec3{10.0 * static_cast<double>(slice), 0, 0}));
        }
    }
}

// The bridge leaves the bytes of a tree it sent in its buffer while the frames' trees stay the same: each
// answer must still be exactly the encoding of the last frame's tree, also after the tree changed, under
// ids that move it in the answer, and after another kind of answer.
TEST_F(RendererBridgeLayers, EachTreeIsSentAsItIsWhateverWasSentBefore) {
    auto primary = attach();
    const auto frame = [&] {
        ASSERT_TRUE(primary->deliver(encode(requestOf(WireRendererRequestType::Step))));
    };
    const auto expectLayers = [&](std::uint64_t id, const char* when) {
        ASSERT_TRUE(primary->deliver(encode(requestOf(WireRendererRequestType::GetLayers, id))));
        WireRendererResponse expected;
        expected.id = id;
        expected.type = WireRendererRequestType::GetLayers;
        expected.isPrimary = true;
        expected.getLayers.hierarchy = evaluator->getRenderHierarchy();
        expected.getLayers.frame = static_cast<std::int64_t>(evaluator->info().frameNumber);
        std::vector<std::uint8_t> bytes;
        serialize(expected, bytes);
        EXPECT_EQ(primary->sent.back(), bytes) << when;
    };
    frame();
    expectLayers(1, "first frame");
    expectLayers(1, "asked again");
    frame();
    expectLayers(2, "next frame, same tree");
    expectLayers(1ULL << 40, "an id that moves the tree");
    set(20, 2, Loop{Value(FloatVec3{5, 5, 0})});
    frame();
    expectLayers(3, "one rectangle left, moved");
    ASSERT_TRUE(primary->deliver(encode(requestOf(WireRendererRequestType::GetConfig, 4))));
    frame();
    expectLayers(3, "after another answer");
    set(20, 2, Loop{Value(FloatVec3{0, 0, 0}), Value(FloatVec3{10, 0, 0}), Value(FloatVec3{20, 0, 0})});
    frame();
    expectLayers(5, "three rectangles again");
}

// A renderer that asks again from inside the delivery of an answer: the answer it is reading must stay
// what it was.
class AskingAgainChannel final : public IMessageChannel {
  public:
    void setCallbackQueue(dispatch::Queue*) override {}
    void setRecieveHandler(ReceiveHandler handler) override { receiveHandler = std::move(handler); }
    void setConnectionHandler(Handler) override {}
    void setDisconnectionHandler(Handler) override {}
    void send(const Bytes& bytes) override {
        const Bytes before = bytes;
        if (!askedAgain) {
            askedAgain = true;
            receiveHandler(encode(requestOf(WireRendererRequestType::GetConfig, 2)));
        }
        EXPECT_EQ(bytes, before) << "the bytes of an answer changed during its delivery";
        received.push_back(bytes);
    }

    ReceiveHandler receiveHandler;
    bool askedAgain = false;
    std::vector<Bytes> received;
};

TEST_F(RendererBridgeLayers, AnswersAskedForDuringADeliveryLeaveItWhole) {
    auto renderer = std::make_shared<AskingAgainChannel>();
    bridge->addChannel(renderer);
    // Once with the reused buffer empty, once with it holding the last answer.
    for (int round = 0; round < 2; ++round) {
        renderer->askedAgain = false;
        renderer->received.clear();
        renderer->receiveHandler(encode(requestOf(WireRendererRequestType::Step, 1)));
        renderer->askedAgain = false;
        renderer->received.clear();
        renderer->receiveHandler(encode(requestOf(WireRendererRequestType::GetLayers, 1)));
        ASSERT_EQ(renderer->received.size(), 2u);
        const WireRendererResponse inner = decode(renderer->received[0]);
        EXPECT_EQ(inner.id, 2u);
        EXPECT_EQ(inner.type, WireRendererRequestType::GetConfig);
        const WireRendererResponse outer = decode(renderer->received[1]);
        EXPECT_EQ(outer.id, 1u);
        EXPECT_EQ(outer.type, WireRendererRequestType::GetLayers);
        EXPECT_EQ(outer.getLayers.hierarchy, evaluator->getRenderHierarchy());
    }
    bridge->removeChannel(renderer);
}

// ---- Messages

TEST_F(RendererBridgeChannels, EveryKindIsAnsweredUnderItsOwnIdAndKind) {
    auto channel = attach();
    for (const std::uint8_t kind : {0, 1, 2, 3, 5, 7, 9, 10, 12, 255}) {
        const auto type = static_cast<WireRendererRequestType>(kind);
        const WireRendererResponse answer = ask(*channel, requestOf(type, 1000 + kind));
        EXPECT_EQ(answer.id, 1000u + kind);
        EXPECT_EQ(answer.type, type);
        EXPECT_TRUE(answer.isPrimary);
    }
}

TEST_F(RendererBridgeChannels, MessagesThatDoNotDecodeAreDroppedWithALine) {
    auto channel = attach();
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(channel->deliver(Bytes{0xc1, 0x00, 0x01}));
    EXPECT_TRUE(channel->deliver(Bytes{}));
    Bytes truncated = encode(requestOf(WireRendererRequestType::Step));
    truncated.pop_back();
    EXPECT_TRUE(channel->deliver(truncated));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(channel->sent.empty());
    EXPECT_NE(printed.find("does not decode"), std::string::npos);
    EXPECT_EQ(ask(*channel, requestOf(WireRendererRequestType::Step, 99)).id, 99u);
    EXPECT_EQ(frame(), 1u);
}

TEST_F(RendererBridgeChannels, InputOfEveryRendererReachesTheFrameAndReplacesItsEarlierInput) {
    auto first = attach();
    auto second = attach();
    WireRendererRequest request = requestOf(WireRendererRequestType::UpdateInput);
    request.updateInput.touches = {touchAt(1)};
    request.updateInput.keysDown = {"a"};
    request.updateInput.clientButtons = ClientButtons{true, false, true};
    request.updateInput.camera = CameraTypeRearFacing;
    ask(*first, request);
    input(*second, {touchAt(2), touchAt(3)});
    ask(*first, WireRendererRequestType::Step);
    const ClientState& merged = evaluator.getClientState();
    EXPECT_EQ(merged.touches.size(), 3u);
    EXPECT_EQ(merged.keysDown, std::vector<std::string>{"a"});
    EXPECT_TRUE(merged.clientButtons.browserBack);
    EXPECT_TRUE(merged.clientButtons.deviceBack);
    EXPECT_EQ(merged.camera, CameraTypeRearFacing);

    // A later input replaces the whole input, lists and buttons included.
    input(*first, {});
    ask(*first, WireRendererRequestType::Step);
    EXPECT_EQ(evaluator.getClientState().touches.size(), 2u);
    EXPECT_TRUE(evaluator.getClientState().keysDown.empty());
    EXPECT_FALSE(evaluator.getClientState().clientButtons.browserBack);
}

TEST_F(RendererBridgeChannels, GetConfigAnswersTheCacheFolderOnly) {
    auto channel = attach();
    Unstructured::Map expected{{"resourceCachePath", Unstructured::Undefined()}};
    EXPECT_EQ(ask(*channel, WireRendererRequestType::GetConfig).getConfig.config, Unstructured(expected));
    config.set("resourceCachePath", Unstructured("/tmp/cache"));
    config.set("paused", Unstructured(0LL));
    expected["resourceCachePath"] = Unstructured("/tmp/cache");
    EXPECT_EQ(ask(*channel, WireRendererRequestType::GetConfig).getConfig.config, Unstructured(expected));
}

TEST_F(RendererBridgeChannels, SoundsAndCapturesAreTheLastFramesResults) {
    auto channel = attach();
    ask(*channel, WireRendererRequestType::Step);
    const WireRendererResponse sounds = ask(*channel, WireRendererRequestType::GetSounds);
    EXPECT_EQ(sounds.getSounds.sounds.sounds, evaluator.getPlayingSounds());
    EXPECT_EQ(sounds.getSounds.haptics, evaluator.getHaptics());
    const WireRendererResponse captures = ask(*channel, WireRendererRequestType::GetMediaCaptures);
    EXPECT_EQ(captures.getMediaCaptures.captures.captures, evaluator.getMediaCaptures());
    EXPECT_EQ(captures.getMediaCaptures.wantsFaceTracking, evaluator.wantsFaceTracking());
}

// ---- Resources

struct RendererBridgeResources : RendererBridgeChannels {
    void SetUp() override {
        config.set("resourceCachePath", Unstructured(folder.string()));
        channel = attach();
        ::testing::internal::CaptureStdout();
    }
    void TearDown() override {
        const std::string rest = ::testing::internal::GetCapturedStdout();
        if (HasFailure()) {
            std::cerr << rest;
        }
    }
    std::string printed() {
        std::string text = ::testing::internal::GetCapturedStdout();
        ::testing::internal::CaptureStdout();
        return text;
    }
    void put(const std::string& name, const Bytes& bytes) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    IResourceManager& store() { return *composition.resourceManager(); }

    WireGetResourceResponse get(std::uint64_t id, bool includeData, std::uint64_t offset = 0,
                                std::uint64_t length = 0) {
        WireRendererRequest request = requestOf(WireRendererRequestType::GetResource);
        request.getResource = WireGetResourceRequest{id, includeData, offset, length};
        return ask(*channel, request).getResource;
    }
    WirePutResourceResponse putResource(const WirePutResourceRequest& payload) {
        WireRendererRequest request = requestOf(WireRendererRequestType::PutResource);
        request.putResource = payload;
        return ask(*channel, request).putResource;
    }

    static ResourceFile named(std::string name, Bytes data = {}) {
        ResourceFile file;
        file.type = ResourceFileType::File;
        file.cacheFileName = std::move(name);
        file.data = std::move(data);
        return file;
    }
    static Bytes counting(std::size_t count) {
        Bytes bytes(count);
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = static_cast<std::uint8_t>(i);
        }
        return bytes;
    }

    testing::TempFolder temp{"kelvo-bridge"};
    fs::path folder = temp.path();
    std::shared_ptr<FakeChannel> channel;
};

TEST_F(RendererBridgeResources, GetResourceGivesSizesWholeFilesAndRanges) {
    put("12.png", counting(50));
    store().addResource(12, std::make_shared<const Resource>(
                                std::make_shared<const ImageResource>(named("12.png"), ImageFormatPNG, 640.0,
                                                                      480.0, 2.0, ResourceFile{}),
                                "Photo.png"));

    WireGetResourceResponse answer = get(12, false);
    EXPECT_EQ(answer.resourceId, 12u);
    EXPECT_EQ(answer.type, WireResourceType::Image);
    EXPECT_EQ(answer.size, 50u);
    EXPECT_EQ(answer.image.width, 640.0);
    EXPECT_EQ(answer.image.format, ImageFormatPNG);
    EXPECT_EQ(answer.image.file.cacheFileName, "12.png");
    EXPECT_TRUE(answer.image.file.data.empty());
    EXPECT_EQ(answer.image.file.offset, 0u);
    EXPECT_EQ(answer.image.file.length, 0u);

    struct Row {
        std::uint64_t offset;
        std::uint64_t length;
        std::size_t bytes;
        std::uint64_t answeredLength;
    };
    const Row rows[] = {{10, 100, 40, 40}, {50, 10, 0, 0}, {500, 10, 0, 0}, {UINT64_MAX, UINT64_MAX, 0, 0}};
    for (const Row& row : rows) {
        answer = get(12, true, row.offset, row.length);
        EXPECT_EQ(answer.resourceId, 12u);
        EXPECT_EQ(answer.size, 0u);
        EXPECT_EQ(answer.image.file.data.size(), row.bytes) << row.offset;
        EXPECT_EQ(answer.image.file.offset, row.offset);
        EXPECT_EQ(answer.image.file.length, row.answeredLength);
    }
    EXPECT_EQ(answer.image.file.data.size(), 0u);
    // Ranges leave the store's resource as it was.
    EXPECT_TRUE(store().findResource(12)->asImage()->file().data.empty());

    answer = get(12, true);
    EXPECT_EQ(answer.image.file.data, counting(50));
    EXPECT_FALSE(store().findResource(12)->asImage()->file().data.empty());

    EXPECT_EQ(get(13, false).resourceId, 0u);
    EXPECT_EQ(get(0, true).resourceId, 0u);
}

TEST_F(RendererBridgeResources, GetResourceOfEveryKind) {
    put("v.mov", counting(5));
    put("s.wav", counting(6));
    put("m.usdz", counting(7));
    put("d.json", Bytes{'[', ']'});
    store().addResource(
        1, std::make_shared<const Resource>(
               std::make_shared<const VideoResource>(named("v.mov"), ResourceFile{}, MediaContainerMOV, 3.0,
                                                     1920, 1080, ResourceFile{}),
               "v"));
    store().addResource(
        2, std::make_shared<const Resource>(
               std::make_shared<const SoundResource>(named("s.wav"), MediaContainerWAV, 1.0, ResourceFile{}),
               "s"));
    store().addResource(
        3, std::make_shared<const Resource>(std::make_shared<const ModelResource>(named("m.usdz")), "m"));
    store().addResource(
        4, std::make_shared<const Resource>(std::make_shared<const DataFileResource>(
                                                named("d.json"), ResourceFile{}, DataFileFormat::Json, 2),
                                            "d"));

    const WireGetResourceResponse video = get(1, false);
    EXPECT_EQ(video.type, WireResourceType::Video);
    EXPECT_EQ(video.size, 5u);
    EXPECT_EQ(video.video.width, 1920u);
    EXPECT_EQ(video.video.container, MediaContainerMOV);
    EXPECT_EQ(video.video.duration, 0.0);
    const WireGetResourceResponse sound = get(2, true);
    EXPECT_EQ(sound.type, WireResourceType::Sound);
    EXPECT_EQ(sound.sound.container, MediaContainerWAV);
    EXPECT_EQ(sound.sound.file.data, counting(6));
    const WireGetResourceResponse model = get(3, true, 2, 2);
    EXPECT_EQ(model.type, WireResourceType::Model);
    EXPECT_EQ(model.model.file.data, (Bytes{2, 3}));

    const WireGetResourceResponse data = get(4, false);
    EXPECT_EQ(data.type, WireResourceType::DataFile);
    EXPECT_EQ(data.resourceId, 4u);
    EXPECT_EQ(data.size, 2u);
    EXPECT_EQ(data.image, ImageResourceData{});
    const WireGetResourceResponse withData = get(4, true);
    EXPECT_EQ(withData.type, WireResourceType::DataFile);
    EXPECT_EQ(withData.resourceId, 4u);
    EXPECT_EQ(withData.size, 0u);
}

TEST_F(RendererBridgeResources, GetResourceFailuresAnswerNoResource) {
    const auto missing = std::make_shared<const Resource>(
        std::make_shared<const ImageResource>(named("missing.png"), ImageFormatPNG, 1.0, 1.0, 1.0,
                                              ResourceFile{}),
        "missing");
    store().addResource(5, missing);
    EXPECT_EQ(get(5, false).resourceId, 0u);
    EXPECT_EQ(get(5, true).resourceId, 0u);
    EXPECT_EQ(get(5, true, 0, 10).resourceId, 0u);

    put("outside.png", counting(4));
    store().addResource(
        6, std::make_shared<const Resource>(std::make_shared<const ImageResource>(
                                                named("../" + folder.filename().string() + "/outside.png"),
                                                ImageFormatPNG, 1.0, 1.0, 1.0, ResourceFile{}),
                                            "escaping"));
    EXPECT_EQ(get(6, true).resourceId, 0u);
    EXPECT_EQ(get(6, true, 0, 4).resourceId, 0u);

    put("12.png", counting(4));
    store().addResource(12, std::make_shared<const Resource>(
                                std::make_shared<const ImageResource>(named("12.png"), ImageFormatPNG, 1.0,
                                                                      1.0, 1.0, ResourceFile{}),
                                "p"));
    printed();
    config.set("resourceCachePath", Unstructured(""));
    EXPECT_EQ(get(12, true, 0, 4).resourceId, 0u);
    EXPECT_NE(printed().find("no resource cache folder is set"), std::string::npos);
    EXPECT_EQ(get(12, true).resourceId, 0u);
    EXPECT_NE(printed().find("couldn't load 12.png"), std::string::npos);
}

TEST_F(RendererBridgeResources, PutResourceRegistersACaptureUnderAnEngineName) {
    WirePutResourceRequest request;
    request.type = WireResourceType::Image;
    request.resourceId = 40;
    request.recorderId = 900;
    request.captureIndex = 3;
    request.image.format = ImageFormatJPEG;
    request.image.width = 4.0;
    request.image.file = named("../../home/evil.jpg", counting(9));
    request.image.file.path = "/etc/passwd";
    EXPECT_FALSE(putResource(request).failed);

    const auto stored = store().findResource(40);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->name(), "Captured Image");
    const ResourceFile file = stored->asImage()->file();
    EXPECT_TRUE(isPlainCacheFileName(file.cacheFileName));
    EXPECT_EQ(file.cacheFileName.rfind("capture-", 0), 0u);
    EXPECT_EQ(file.cacheFileName.substr(file.cacheFileName.size() - 4), ".jpg");
    EXPECT_EQ(file.path, "");
    EXPECT_EQ(file.data, counting(9));
    EXPECT_EQ(evaluator.capturedResource(900, 3), 40u);

    // Sizes of the capture write it into the folder under that name.
    EXPECT_EQ(get(40, false).size, 9u);
    EXPECT_TRUE(fs::exists(folder / file.cacheFileName));

    request.resourceId = 41;
    request.type = WireResourceType::Sound;
    request.sound.file = named("rec.m4a", counting(3));
    EXPECT_FALSE(putResource(request).failed);
    EXPECT_EQ(store().findResource(41)->name(), "Recorded Sound");
    request.resourceId = 42;
    request.type = WireResourceType::Video;
    request.video.file = named("rec.mov", counting(3));
    EXPECT_FALSE(putResource(request).failed);
    EXPECT_EQ(store().findResource(42)->name(), "Recorded Video");
}

TEST_F(RendererBridgeResources, PutResourceWithoutBytesNeedsAWholeFileInTheFolder) {
    put("shot.png", counting(8));
    put("empty.png", {});
    WirePutResourceRequest request;
    request.type = WireResourceType::Image;
    request.recorderId = 5;
    request.captureIndex = 1;

    request.resourceId = 50;
    request.image.file = named("shot.png");
    EXPECT_FALSE(putResource(request).failed);
    EXPECT_EQ(store().findResource(50)->asImage()->file().cacheFileName, "shot.png");

    struct Row {
        std::uint64_t id;
        std::string name;
    };
    const Row rows[] = {{51, "empty.png"}, {52, "missing.png"}, {53, "../shot.png"}, {54, ""}};
    for (const Row& row : rows) {
        request.resourceId = row.id;
        request.image.file = named(row.name);
        EXPECT_TRUE(putResource(request).failed) << row.name;
        EXPECT_EQ(store().findResource(row.id), nullptr) << row.name;
    }
    printed();
    config.set("resourceCachePath", Unstructured(""));
    request.resourceId = 55;
    request.image.file = named("shot.png");
    EXPECT_TRUE(putResource(request).failed);
    EXPECT_FALSE(printed().empty());
}

TEST_F(RendererBridgeResources, PutResourceRefusals) {
    const auto original =
        std::make_shared<const Resource>(std::make_shared<const ModelResource>(named("m.usdz")), "m");
    store().addResource(60, original);

    WirePutResourceRequest good;
    good.type = WireResourceType::Image;
    good.resourceId = 61;
    good.image.file = named("x.png", counting(4));

    struct Row {
        const char* what;
        WirePutResourceRequest request;
    };
    std::vector<Row> rows;
    rows.push_back({"id 0", good});
    rows.back().request.resourceId = 0;
    rows.push_back({"taken id", good});
    rows.back().request.resourceId = 60;
    rows.push_back({"model", good});
    rows.back().request.type = WireResourceType::Model;
    rows.push_back({"data file", good});
    rows.back().request.type = WireResourceType::DataFile;
    rows.push_back({"unknown kind", good});
    rows.back().request.type = static_cast<WireResourceType>(9);
    rows.push_back({"negative capture index", good});
    rows.back().request.captureIndex = -1;
    rows.push_back({"capture index above 16 bits", good});
    rows.back().request.captureIndex = 70000;
    rows.push_back({"a slice, not a file", good});
    rows.back().request.image.file.offset = 100;

    for (const Row& row : rows) {
        EXPECT_TRUE(putResource(row.request).failed) << row.what;
    }
    EXPECT_EQ(store().findResource(60), original);
    EXPECT_EQ(store().findResource(61), nullptr);
    EXPECT_EQ(store().findResource(0), nullptr);
    EXPECT_NE(printed().find("the id is taken"), std::string::npos);
    EXPECT_FALSE(putResource(good).failed);
}

} // namespace
} // namespace kelvo::engine
