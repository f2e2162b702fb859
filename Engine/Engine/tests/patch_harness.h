// PatchHarness: runs builtin patch kinds in a real evaluator, for the tests of the builtin families.
//
// Register the kinds, place patches made from prototype records (the harness gives them ids), set input
// values or loops, step frames and read outputs. Inputs and outputs are addressed by their position in
// the record's lists. An output that nothing wrote reads as the record's default, so a test that must see
// "writes nothing" gives the output a default no evaluation produces (untouchedOutput).

#pragma once

#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/id_generator.h"
#include "Engine/resource/resource_manager.h"
#include "Engine/resource/resource_manager_impl.h"

#include "Base/patch.h"
#include "Base/value.h"
#include "test_doubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine::testing {

// A text default that no number patch writes.
inline Value untouchedOutput() {
    return Value("untouched");
}

// The record with its input list replaced by `count` copies of its last input (or of a float input when
// it has none).
inline Patch withInputCount(Patch record, std::size_t count) {
    Port input;
    if (!record.inputs.empty()) {
        input = record.inputs[record.inputs.size() - 1];
    }
    record.inputs = Array<Port>(std::vector<Port>(count, input));
    return record;
}

// The record with untagged inputs of these types (defaults of the types).
inline Patch withInputTypes(Patch record, const std::vector<TypeInfo>& types) {
    std::vector<Port> inputs;
    for (const TypeInfo& type : types) {
        Port port;
        port.typeInfo = type;
        port.defaultValue = Value::defaultValue(type.type);
        inputs.push_back(port);
    }
    record.inputs = Array<Port>(std::move(inputs));
    return record;
}

// The record whose every output defaults to untouchedOutput().
inline Patch withUntouchedOutputs(Patch record) {
    std::vector<Port> outputs(record.outputs.begin(), record.outputs.end());
    for (Port& port : outputs) {
        port.defaultValue = untouchedOutput();
    }
    record.outputs = Array<Port>(std::move(outputs));
    return record;
}

// Same kind and contents, doubles compared bit for bit in effect: NaN equals NaN and -0 differs from +0.
inline bool sameNumber(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

inline ::testing::AssertionResult identical(const Value& actual, const Value& expected) {
    bool same = actual.type() == expected.type();
    if (same) {
        switch (actual.type()) {
        case TypeFloat:
            same = sameNumber(static_cast<double>(actual), static_cast<double>(expected));
            break;
        case TypeVec2:
        case TypeVec3:
        case TypeVec4: {
            const FloatVec4 a = static_cast<FloatVec4>(actual);
            const FloatVec4 b = static_cast<FloatVec4>(expected);
            same =
                sameNumber(a.x, b.x) && sameNumber(a.y, b.y) && sameNumber(a.z, b.z) && sameNumber(a.w, b.w);
            break;
        }
        default:
            same = actual == expected;
        }
    }
    if (same) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "got " << to_string(actual) << " (type " << int(actual.type()) << "), expected "
           << to_string(expected) << " (type " << int(expected.type()) << ")";
}

// A kind that forwards to `Kind` and counts the slices it evaluates, so a test sees what the evaluator
// skips where the outputs alone cannot tell.
template <class Kind> class CountingKind final : public PatchPrototype {
  public:
    bool needsEvaluate(const State& state) override { return kind_.needsEvaluate(state); }
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override {
        return kind_.needsEvaluateCaresAboutAnythingOtherThanPortDirtiness();
    }
    bool loopAware() override { return kind_.loopAware(); }
    std::uint64_t loopCount(const Evaluator* evaluator, const EvalPatch& patch,
                            const RenderLayerHierarchy& renderHierarchy) override {
        return kind_.loopCount(evaluator, patch, renderHierarchy);
    }
    void evaluate(State& state) override {
        ++evaluations;
        kind_.evaluate(state);
    }
    std::vector<Patch> prototypePatches() override { return kind_.prototypePatches(); }
    Patch prototypePatch() override { return kind_.prototypePatch(); }
    std::unique_ptr<IPersistent> initialState() override { return kind_.initialState(); }

    int evaluations = 0;

  private:
    Kind kind_;
};

class PatchHarness {
  public:
    PatchHarness() : composition_(std::make_unique<NoResources>()) {}
    // With the engine's own resource store on the harness's configuration (whose "resourceCachePath"
    // names the cache folder).
    struct WithResourceStore {};
    explicit PatchHarness(WithResourceStore) : composition_(std::make_unique<ResourceManager>(&config_)) {}

    // The registry owns the kind.
    template <class Kind> Kind& registerKind(Builtin builtin, std::unique_ptr<Kind> kind) {
        Kind& reference = *kind;
        registry_.registerBuiltin(builtin, std::move(kind));
        return reference;
    }

    // Places a patch of `builtin` made from the record, after those placed before; returns its index. A
    // patch placed once frames ran joins the graph in the next frame, as one the user adds.
    std::size_t place(Builtin builtin, Patch record) {
        records_.emplace_back();
        placed_.emplace_back();
        identify(placed_.size() - 1, builtin, std::move(record));
        if (evaluator_ != nullptr) {
            composition_.setRootPatch(root());
        }
        return placed_.size() - 1;
    }

    // Replaces a placed patch's record between frames, as an edit of the document would: ports keep their
    // ids by position, so added ports get new ones and values set on kept ports stay. Connections to
    // ports that no longer exist must not be made.
    void replace(std::size_t patch, Patch record) {
        identify(patch, records_[patch].builtin, std::move(record));
        if (evaluator_ != nullptr) {
            composition_.setRootPatch(root());
        }
    }

    // Feeds input `input` of patch `to` from output `output` of patch `from`.
    void connect(std::size_t from, std::size_t output, std::size_t to, std::size_t input) {
        connections_.push_back(
            Connection{10 + from, placed_[from].outputs[output], 10 + to, placed_[to].inputs[input]});
    }

    void set(std::size_t input, Value value, std::size_t patch = 0) {
        setLoop(input, Loop{std::move(value)}, patch);
    }

    void setLoop(std::size_t input, Loop loop, std::size_t patch = 0) {
        start();
        evaluator_->executionState().setLoop(placed_[patch].inputs[input], std::move(loop));
    }

    void frame() {
        start();
        evaluator_->beginFrame();
        evaluator_->evaluatePatch(EvalPatch{}, composition_.rootEvalPatch());
        evaluator_->endFrame();
    }

    const Loop& outputLoop(std::size_t output = 0, std::size_t patch = 0) {
        start();
        const EvalPort* port = evaluator_->executionState().portMap().find(placed_[patch].outputs[output]);
        EXPECT_NE(port, nullptr);
        static const Loop noPort;
        return port == nullptr ? noPort : evaluator_->executionState().getLoop(*port);
    }

    Value output(std::size_t output = 0, std::size_t patch = 0, std::size_t slice = 0) {
        const Loop& loop = outputLoop(output, patch);
        return slice < loop.size() ? loop[slice] : Value("no such slice");
    }

    Evaluator& evaluator() {
        start();
        return *evaluator_;
    }
    EngineConfig& config() { return config_; }
    IResourceManager& resources() { return *composition_.resourceManager(); }
    // Ends the evaluation, as when the engine goes away; placed patches stay for a later frame to restart.
    void stop() { evaluator_.reset(); }

  private:
    struct Placed {
        std::vector<std::uint64_t> inputs;
        std::vector<std::uint64_t> outputs;
    };

    // Gives the record and its ports the ids of placed patch `patch`.
    void identify(std::size_t patch, Builtin builtin, Patch record) {
        const std::uint64_t id = 10 + patch;
        record.identifier = id;
        record.builtin = builtin;
        Placed placed;
        std::vector<Port> inputs(record.inputs.begin(), record.inputs.end());
        for (std::size_t at = 0; at < inputs.size(); ++at) {
            inputs[at].identifier = id * 1000 + at + 1;
            placed.inputs.push_back(inputs[at].identifier);
        }
        std::vector<Port> outputs(record.outputs.begin(), record.outputs.end());
        for (std::size_t at = 0; at < outputs.size(); ++at) {
            outputs[at].identifier = id * 1000 + 500 + at + 1;
            placed.outputs.push_back(outputs[at].identifier);
        }
        record.inputs = Array<Port>(std::move(inputs));
        record.outputs = Array<Port>(std::move(outputs));
        records_[patch] = std::move(record);
        placed_[patch] = std::move(placed);
    }

    Patch root() const {
        Patch root;
        root.identifier = 1;
        root.subpatches = Array<Patch>(records_);
        root.connections = Array<Connection>(connections_);
        return root;
    }

    void start() {
        if (evaluator_ != nullptr) {
            return;
        }
        composition_.setRootPatch(root());
        evaluator_ =
            std::make_unique<Evaluator>(EvaluatorType::Default, &registry_, &composition_, &config_, &ids_);
    }

    EngineConfig config_;
    CountingIds ids_{900000};
    Composition composition_;
    BuiltinRegistry registry_;
    std::vector<Patch> records_;
    std::vector<Placed> placed_;
    std::vector<Connection> connections_;
    std::unique_ptr<Evaluator> evaluator_;
};

// An input value set on patch 0 before a frame; frames count from 1.
struct FrameSetting {
    int frame;
    std::size_t input;
    Value value;
};

// Steps `frames` frames, setting before each the values the settings give for it, and returns output
// `output` of patch 0 after each: its whole loop.
inline std::vector<Loop> stepFrames(PatchHarness& harness, std::size_t frames,
                                    const std::vector<FrameSetting>& settings = {}, std::size_t output = 0) {
    std::vector<Loop> loops;
    for (std::size_t frame = 1; frame <= frames; ++frame) {
        for (const FrameSetting& setting : settings) {
            if (setting.frame == int(frame)) {
                harness.set(setting.input, setting.value);
            }
        }
        harness.frame();
        loops.push_back(harness.outputLoop(output));
    }
    return loops;
}

// One character per frame: '1' where the frame's slice `slice` is the boolean true, else '0'.
inline std::string truthTrace(const std::vector<Loop>& loops, std::size_t slice = 0) {
    std::string trace;
    for (const Loop& loop : loops) {
        trace += slice < loop.size() && identical(loop[slice], Value(true)) ? '1' : '0';
    }
    return trace;
}

// Checks a prototype record's port: id 0, tag, name, type and default (the same kind of value), and no
// bounds.
inline void expectPort(const Port& port, std::uint64_t tag, const std::string& name, TypeInfo type,
                       const Value& defaultValue) {
    SCOPED_TRACE("port " + std::to_string(tag) + " \"" + name + "\"");
    EXPECT_EQ(port.identifier, 0u);
    EXPECT_EQ(port.tag, tag);
    EXPECT_EQ(port.name, name);
    EXPECT_EQ(port.typeInfo, type);
    EXPECT_TRUE(identical(port.defaultValue, defaultValue));
}

// The position of the first record of `builtin` in a registry's list of prototypes, or the list's size
// when it holds none.
inline std::size_t firstRecordOf(const std::vector<Patch>& records, Builtin builtin) {
    std::size_t at = 0;
    while (at < records.size() && records[at].builtin != builtin) {
        ++at;
    }
    return at;
}

// Evaluates one patch of `kind` made from `record` for one frame with the given input values (by
// position; fewer values than inputs leave the rest at their defaults) and returns its outputs' first
// slices. The kind is registered in a harness of its own.
template <class Kind>
std::vector<Value> evaluateOnce(std::unique_ptr<Kind> kind, Patch record, const std::vector<Value>& inputs) {
    PatchHarness harness;
    const std::size_t outputCount = record.outputs.size();
    harness.registerKind(1, std::move(kind));
    harness.place(1, std::move(record));
    for (std::size_t at = 0; at < inputs.size(); ++at) {
        harness.set(at, inputs[at]);
    }
    harness.frame();
    std::vector<Value> outputs;
    for (std::size_t at = 0; at < outputCount; ++at) {
        outputs.push_back(harness.output(at));
    }
    return outputs;
}

} // namespace kelvo::engine::testing
