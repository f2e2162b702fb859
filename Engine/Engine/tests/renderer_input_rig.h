// RendererInputRig: runs a small composition of real builtin kinds the way renderers drive an engine,
// for the tests of the kinds that read renderer input and the render hierarchy.
//
// Every builtin kind is registered; patches are made from their kinds' own records and placed in the root
// with a layer tree. Renderers attach over in-process channel pairs and talk to the renderer bridge in
// encoded requests: UpdateInput replaces that renderer's input, Step runs a frame (from the first renderer,
// the primary one), GetLayers fetches what renderers draw. Input values are set between frames as the
// editor's value requests set them; outputs are read from the evaluator after a frame. The composition
// has the engine's own resource store (without a cache folder until the configuration names one).

#pragma once

#include "Engine/builtin_registration.h"
#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/renderer/renderer_bridge_impl.h"
#include "Engine/resource/resource_manager.h"
#include "Engine/resource/resource_manager_impl.h"

#include "Base/graph_lookups.h"
#include "Base/patch.h"
#include "Base/value.h"
#include "Wire/message_channel.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"
#include "test_doubles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace kelvo::engine::testing {

// A touch or hover record: where it is on the screen and on the layer it hit.
struct TouchSpec {
    std::uint64_t id = 1;
    FloatVec2 location{};
    std::uint64_t layerId = 0;
    std::uint64_t loopIndex = 0;
    FloatVec2 layerLocation{};
    double force = 0.0;
    std::vector<std::uint64_t> layerIds{};
};

inline Touch makeTouch(TouchSpec spec) {
    Touch touch;
    touch.id = spec.id;
    touch.location = spec.location;
    touch.force = spec.force;
    touch.layerId = spec.layerId;
    touch.loopIndex = spec.loopIndex;
    touch.layerLocation = spec.layerLocation;
    touch.layerIds = std::move(spec.layerIds);
    return touch;
}

inline ModelLayer layerNode(std::uint64_t id, std::vector<ModelLayer> sublayers = {},
                            std::vector<ModelLayer> masked = {}) {
    return ModelLayer{id, std::move(sublayers), std::move(masked)};
}

class RendererInputRig {
  public:
    using Bytes = std::vector<std::uint8_t>;

    RendererInputRig() : composition_(std::make_unique<ResourceManager>(&config_)) {
        registerBuiltinKinds(registry_, ids_);
    }
    ~RendererInputRig() {
        for (Renderer& renderer : renderers_) {
            renderer.rendererEnd->setRecieveHandler(nullptr);
            renderer.rendererEnd->disconnect();
            renderer.engineEnd->disconnect();
        }
        bridge_.reset(); // before the evaluator it points to
    }
    RendererInputRig(const RendererInputRig&) = delete;
    RendererInputRig& operator=(const RendererInputRig&) = delete;

    // Registers a kind the engine leaves out, with its records. Call before load.
    void registerKind(Builtin builtin, std::unique_ptr<PatchPrototype> kind) {
        registerBuiltinKind(registry_, ids_, builtin, std::move(kind));
    }

    // A patch of the kind registered under `builtin`, made from its `record`-th record, with the id and
    // port ids id * 1000 + position (inputs from 1, outputs from 501).
    Patch make(Builtin builtin, std::uint64_t id, std::size_t record = 0) const {
        Patch patch;
        std::size_t seen = 0;
        for (const Patch& candidate : registry_.prototypePatches()) {
            if (candidate.builtin == builtin && seen++ == record) {
                patch = candidate;
                break;
            }
        }
        EXPECT_EQ(patch.builtin, builtin) << "no record " << record << " of builtin " << builtin;
        patch.identifier = id;
        std::vector<Port> inputs(patch.inputs.begin(), patch.inputs.end());
        for (std::size_t at = 0; at < inputs.size(); ++at) {
            inputs[at].identifier = id * 1000 + at + 1;
        }
        std::vector<Port> outputs(patch.outputs.begin(), patch.outputs.end());
        for (std::size_t at = 0; at < outputs.size(); ++at) {
            outputs[at].identifier = id * 1000 + 500 + at + 1;
        }
        patch.inputs = Array<Port>(std::move(inputs));
        patch.outputs = Array<Port>(std::move(outputs));
        return patch;
    }

    // The patch with the input of that tag defaulting to the value (as a stored document sets it).
    static Patch with(Patch patch, std::uint64_t tag, Value value) {
        std::vector<Port> inputs(patch.inputs.begin(), patch.inputs.end());
        bool found = false;
        for (Port& port : inputs) {
            if (port.tag == tag && !found) {
                port.defaultValue = std::move(value);
                found = true;
            }
        }
        EXPECT_TRUE(found) << "patch " << patch.identifier << " has no input " << tag;
        patch.inputs = Array<Port>(std::move(inputs));
        return patch;
    }

    // Makes the composition and its engine, with one renderer attached. Call once.
    void load(std::vector<Patch> patches, std::vector<ModelLayer> layers = {},
              std::vector<Connection> connections = {}) {
        Patch root;
        root.identifier = 1;
        root.subpatches = Array<Patch>(std::move(patches));
        root.connections = Array<Connection>(std::move(connections));
        root.layerHierarchy = layerNode(0, std::move(layers));
        composition_.setRootPatch(root);
        evaluator_ =
            std::make_unique<Evaluator>(EvaluatorType::Default, &registry_, &composition_, &config_, &ids_);
        bridge_ = std::make_unique<RendererBridgeImpl>(&composition_, evaluator_.get(), &config_);
        attachRenderer();
    }

    // Attaches another renderer after those attached before; returns its index.
    std::size_t attachRenderer() {
        Renderer renderer{
            std::make_shared<BasicMessageChannel>(), std::make_shared<BasicMessageChannel>(), {}};
        renderer.engineEnd->connect(renderer.rendererEnd);
        renderer.rendererEnd->connect(renderer.engineEnd);
        bridge_->addChannel(renderer.engineEnd);
        renderers_.push_back(std::move(renderer));
        const std::size_t index = renderers_.size() - 1;
        renderers_[index].rendererEnd->setRecieveHandler(
            [this, index](const Bytes& bytes) { renderers_[index].answers.push_back(bytes); });
        return index;
    }

    // Sends the request from the renderer and returns its one answer.
    WireRendererResponse ask(WireRendererRequest request, std::size_t renderer = 0) {
        std::size_t length = 0;
        std::uint8_t* encoded = nullptr;
        kelvo::serialize(request, length, encoded);
        const Bytes bytes(encoded, encoded + length);
        std::free(encoded);
        std::vector<Bytes>& answers = renderers_[renderer].answers;
        answers.clear();
        renderers_[renderer].rendererEnd->send(bytes);
        EXPECT_EQ(answers.size(), 1u) << "every request is answered once";
        WireRendererResponse response;
        if (!answers.empty()) {
            kelvo::deserialize(response, answers.front().size(), answers.front().data());
        }
        return response;
    }

    // Replaces the renderer's whole input.
    void input(WireRendererUpdateInputRequest update, std::size_t renderer = 0) {
        WireRendererRequest request;
        request.type = WireRendererRequestType::UpdateInput;
        request.updateInput = std::move(update);
        ask(std::move(request), renderer);
    }
    void touches(std::vector<Touch> touches, std::size_t renderer = 0) {
        WireRendererUpdateInputRequest update;
        update.touches = std::move(touches);
        input(std::move(update), renderer);
    }
    void hovers(std::vector<Touch> hovers, std::size_t renderer = 0) {
        WireRendererUpdateInputRequest update;
        update.mouseHovers = std::move(hovers);
        input(std::move(update), renderer);
    }

    void step(std::size_t frames = 1) {
        for (std::size_t at = 0; at < frames; ++at) {
            WireRendererRequest request;
            request.type = WireRendererRequestType::Step;
            ask(std::move(request));
        }
    }

    WireGetLayersResponse layers(std::size_t renderer = 0) {
        WireRendererRequest request;
        request.type = WireRendererRequestType::GetLayers;
        return ask(std::move(request), renderer).getLayers;
    }

    // Sets an input of a placed patch for the coming frames.
    void set(std::uint64_t patchId, std::uint64_t tag, Value value) {
        setLoop(patchId, tag, Loop{std::move(value)});
    }
    void setLoop(std::uint64_t patchId, std::uint64_t tag, Loop loop) {
        const Port* port = inPortForTag(placed(patchId), tag);
        ASSERT_NE(port, nullptr) << "patch " << patchId << " has no input " << tag;
        evaluator_->executionState().setLoop(port->identifier, std::move(loop));
    }

    const Loop& outputLoop(std::uint64_t patchId, std::uint64_t tag) {
        const Port* port = outPortForTag(placed(patchId), tag);
        static const Loop none;
        EXPECT_NE(port, nullptr) << "patch " << patchId << " has no output " << tag;
        return port == nullptr ? none : evaluator_->executionState().getSlow(*port);
    }
    Value output(std::uint64_t patchId, std::uint64_t tag, std::size_t slice = 0) {
        const Loop& loop = outputLoop(patchId, tag);
        return slice < loop.size() ? loop[slice] : Value("no such slice");
    }

    EngineConfig& config() { return config_; }
    IResourceManager& resources() { return *composition_.resourceManager(); }
    Evaluator& evaluator() { return *evaluator_; }
    std::uint64_t frameNumber() const { return evaluator_->info().frameNumber; }

  private:
    struct Renderer {
        std::shared_ptr<BasicMessageChannel> engineEnd;
        std::shared_ptr<BasicMessageChannel> rendererEnd;
        std::vector<Bytes> answers;
    };

    const Patch& placed(std::uint64_t patchId) const {
        for (const Patch& patch : composition_.rootPatch().subpatches) {
            if (patch.identifier == patchId) {
                return patch;
            }
        }
        ADD_FAILURE() << "no patch " << patchId;
        static const Patch none;
        return none;
    }

    EngineConfig config_;
    CountingIds ids_{900000};
    BuiltinRegistry registry_;
    Composition composition_;
    std::unique_ptr<Evaluator> evaluator_;
    std::unique_ptr<RendererBridgeImpl> bridge_;
    std::vector<Renderer> renderers_;
};

} // namespace kelvo::engine::testing
