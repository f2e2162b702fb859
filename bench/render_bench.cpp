// The render side of a frame on large layer trees: one layer patch looped 1000 times, a looped group
// whose two children follow each of its 1000 slices, and 1000 separate layers. Each iteration is a
// whole frame (beginFrame, evaluate, endFrame, which rebuilds the render hierarchy and gathers the
// renderer information) followed by the encoding of the GetLayers answer a renderer fetches after it.
//
// Each scene runs twice: frames alone (/0) and frames with the GetLayers encoding (/1). Counters: frames
// per second, layer records per frame, and encoded bytes per frame.
//
// BM_BridgeStepAndGetLayers is a whole frame as a renderer drives it: the encoded Step and GetLayers
// requests arrive on a renderer channel of a RendererBridgeImpl, which runs the frame and answers both;
// with /1 the renderer also decodes the GetLayers answer, as it must before drawing.

#include "Engine/builtins/fill_layer_patches.h"
#include "Engine/builtins/layer_patch.h"
#include "Engine/builtins/shape_layer_patch.h"
#include "Engine/builtins/text_layer_patch.h"
#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/id_generator.h"
#include "Engine/renderer/renderer_bridge_impl.h"
#include "Engine/resource/resource_manager.h"
#include "Wire/message_channel.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include "Base/graph_lookups.h"
#include "Base/path.h"
#include "Engine/tests/test_doubles.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::CountingIds;
using testing::NoResources;

constexpr int kInstances = 1000;

std::size_t countRecords(const RenderLayerHierarchy& node) {
    std::size_t count = 1;
    for (const RenderLayerHierarchy& child : node.sublayers) {
        count += countRecords(child);
    }
    for (const RenderLayerHierarchy& child : node.maskedLayers) {
        count += countRecords(child);
    }
    return count;
}

// The engine's end of a renderer link: the renderer hands its bytes straight to the bridge's handler and
// keeps the last answer (its buffer reused from frame to frame).
class RendererEnd final : public IMessageChannel {
  public:
    void setCallbackQueue(dispatch::Queue*) override {}
    void setRecieveHandler(ReceiveHandler handler) override { receive = std::move(handler); }
    void setConnectionHandler(Handler) override {}
    void setDisconnectionHandler(Handler) override {}
    void send(const Bytes& bytes) override { answer = bytes; }

    ReceiveHandler receive;
    Bytes answer;
};

std::vector<std::uint8_t> encodeRequest(WireRendererRequestType type) {
    WireRendererRequest request;
    request.id = static_cast<std::uint64_t>(type);
    request.type = type;
    std::size_t length = 0;
    std::uint8_t* bytes = nullptr;
    serialize(request, length, bytes);
    std::vector<std::uint8_t> copy(bytes, bytes + length);
    std::free(bytes);
    return copy;
}

class Scene {
  public:
    Scene() : composition_(std::make_unique<NoResources>()) {
        add(BuiltinLayerLayer, std::make_unique<LayerPatch>());
        add(BuiltinLayerShape, std::make_unique<ShapeLayerPatch>());
        add(BuiltinLayerText, std::make_unique<TextLayerPatch>());
        add(BuiltinLayerFill, std::make_unique<FillLayerPatch>());
    }

    Patch layer(std::uint64_t id, const std::string& prototype) const {
        for (const Patch& record : registry_.prototypePatches()) {
            if (record.prototype == prototype) {
                Patch patch = record;
                patch.identifier = id;
                std::vector<Port> inputs(patch.inputs.begin(), patch.inputs.end());
                std::uint64_t next = id * 1000;
                for (Port& port : inputs) {
                    port.identifier = next++;
                }
                patch.inputs = Array<Port>(std::move(inputs));
                return patch;
            }
        }
        std::abort();
    }

    void start(std::vector<Patch> children, std::vector<ModelLayer> layers) {
        Patch root;
        root.identifier = 1;
        root.subpatches = Array<Patch>(std::move(children));
        root.layerHierarchy = ModelLayer{0, std::move(layers), {}};
        composition_.setRootPatch(root);
        evaluator_ =
            std::make_unique<Evaluator>(EvaluatorType::Default, &registry_, &composition_, &config_, &ids_);
    }

    // A loop of `count` distinct values on the patch's port of that tag.
    template <class Make> void loop(std::uint64_t patchId, std::uint64_t tag, Make make) {
        const Patch* patch = findPatchRecursive(composition_.rootPatch(), patchId);
        Loop values;
        for (int i = 0; i < kInstances; ++i) {
            values.push_back(make(static_cast<double>(i)));
        }
        evaluator_->executionState().setLoop(inPortForTag(*patch, tag)->identifier, std::move(values));
    }

    void frame() {
        evaluator_->beginFrame();
        evaluator_->evaluatePatch(EvalPatch{}, composition_.rootEvalPatch());
        evaluator_->endFrame();
    }

    // Encodes the GetLayers answer; returns its size.
    std::size_t encodeLayers() {
        response_.type = WireRendererRequestType::GetLayers;
        response_.getLayers.hierarchy = evaluator_->getRenderHierarchy();
        std::size_t length = 0;
        std::uint8_t* bytes = nullptr;
        serialize(response_, length, bytes);
        std::free(bytes);
        return length;
    }

    // Argument 0: frames only; 1: each frame followed by the GetLayers encoding.
    void run(benchmark::State& state) {
        frame();
        const std::size_t records = countRecords(evaluator_->getRenderHierarchy());
        const bool encode = state.range(0) != 0;
        std::size_t bytes = 0;
        for (auto _ : state) {
            frame();
            if (encode) {
                bytes = encodeLayers();
            }
            benchmark::DoNotOptimize(bytes);
        }
        state.counters["frames/s"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["records"] = static_cast<double>(records);
        if (encode) {
            state.counters["bytes/frame"] = static_cast<double>(bytes);
        }
    }

    // Argument 0: Step and GetLayers through the bridge; 1: the renderer also decodes the answer.
    void runBridge(benchmark::State& state) {
        RendererBridgeImpl bridge(&composition_, evaluator_.get(), &config_);
        const auto renderer = std::make_shared<RendererEnd>();
        bridge.addChannel(renderer);
        const std::vector<std::uint8_t> step = encodeRequest(WireRendererRequestType::Step);
        const std::vector<std::uint8_t> getLayers = encodeRequest(WireRendererRequestType::GetLayers);
        const bool decode = state.range(0) != 0;
        const auto once = [&] {
            renderer->receive(step);
            renderer->receive(getLayers);
            if (decode) {
                WireRendererResponse response;
                deserialize(response, renderer->answer.size(), renderer->answer.data());
                benchmark::DoNotOptimize(response);
            }
        };
        once();
        const std::size_t records = countRecords(evaluator_->getRenderHierarchy());
        for (auto _ : state) {
            once();
        }
        bridge.removeChannel(renderer);
        state.counters["frames/s"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["records"] = static_cast<double>(records);
        state.counters["bytes/frame"] = static_cast<double>(renderer->answer.size());
    }

  private:
    void add(Builtin builtin, std::unique_ptr<PatchPrototype> kind) {
        PatchPrototype& object = *kind;
        registry_.registerBuiltin(builtin, std::move(kind));
        registry_.registerBuiltinPrototypes(builtin, ids_, object.prototypePatches());
    }

    EngineConfig config_;
    CountingIds ids_{1u << 30};
    Composition composition_;
    BuiltinRegistry registry_;
    std::unique_ptr<Evaluator> evaluator_;
    WireRendererResponse response_;
};

FloatVec3 grid(double i) {
    return FloatVec3{static_cast<double>(static_cast<int>(i) % 40) * 20.0,
                     static_cast<double>(static_cast<int>(i) / 40) * 20.0, 0.0};
}

// One rectangle looped 1000 times through its position and colour.
void BM_LoopedRectangle(benchmark::State& state) {
    Scene scene;
    scene.start({scene.layer(10, "builtin.layer.rectangle")}, {ModelLayer{10, {}, {}}});
    scene.loop(10, 2, [](double i) { return Value(grid(i)); });
    scene.loop(10, 6, [](double i) { return Value(FloatVec4{i / 1000.0, 0.5, 0.5, 1.0}); });
    scene.run(state);
}
BENCHMARK(BM_LoopedRectangle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A group looped 1000 times holding a text and a colour fill: 3000 records, the children read their
// ports at each slice of the group.
void BM_LoopedGroupWithChildren(benchmark::State& state) {
    Scene scene;
    scene.start({scene.layer(10, "builtin.layer.layer"), scene.layer(11, "builtin.layer.text"),
                 scene.layer(12, "builtin.layer.fill")},
                {ModelLayer{10, {ModelLayer{11, {}, {}}, ModelLayer{12, {}, {}}}, {}}});
    scene.loop(10, 2, [](double i) { return Value(grid(i)); });
    scene.run(state);
}
BENCHMARK(BM_LoopedGroupWithChildren)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 1000 separate rectangles, none looped.
void BM_SeparateRectangles(benchmark::State& state) {
    Scene scene;
    std::vector<Patch> children;
    std::vector<ModelLayer> layers;
    for (int i = 0; i < kInstances; ++i) {
        const auto id = static_cast<std::uint64_t>(100 + i);
        children.push_back(scene.layer(id, "builtin.layer.rectangle"));
        layers.push_back(ModelLayer{id, {}, {}});
    }
    scene.start(std::move(children), std::move(layers));
    scene.run(state);
}
BENCHMARK(BM_SeparateRectangles)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 1000 instances of one looped rectangle, stepped and fetched by a renderer through the bridge.
void BM_BridgeStepAndGetLayers(benchmark::State& state) {
    Scene scene;
    scene.start({scene.layer(10, "builtin.layer.rectangle")}, {ModelLayer{10, {}, {}}});
    scene.loop(10, 2, [](double i) { return Value(grid(i)); });
    scene.loop(10, 6, [](double i) { return Value(FloatVec4{i / 1000.0, 0.5, 0.5, 1.0}); });
    scene.runBridge(state);
}
BENCHMARK(BM_BridgeStepAndGetLayers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kelvo::engine
