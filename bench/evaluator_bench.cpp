// Whole frames of the evaluator (beginFrame, evaluatePatch of the root, endFrame) over large graphs: of
// the real addition kind (a 10,000-patch chain and a 10,000-patch wide graph in which every patch changes
// every frame, a 1000-patch chain whose records fit the core's own caches, set against the large one to
// tell waits on memory from instructions, the same chain when nothing changes, the first frame of that
// chain, one addition over a 1000-slice loop of the real Loop kind), and of a pass-through test kind that
// goes slice by slice. The counters give seconds per patch (or per slice) per frame. A last one runs a
// 1000-slice Loop through a chain of real loop-aware and per-slice kinds.

#include "Engine/builtin_registration.h"
#include "Engine/builtins/loop_patches.h"
#include "Engine/builtins/typed_loop_patches.h"
#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/evaluator/patch_state.h"
#include "Engine/id_generator.h"
#include "Engine/resource/resource_manager.h"
#include "Engine/tests/test_doubles.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::CountingIds;
using testing::NoResources;

// Copies its input to its output, slice by slice.
class PassThrough final : public PatchPrototype {
  public:
    void evaluate(State& state) override { state.write(0, state.read(0)); }
};

// Like PassThrough, but evaluated every frame whether or not its input changed.
class AlwaysPassThrough final : public PatchPrototype {
  public:
    bool needsEvaluate(const State&) override { return true; }
    void evaluate(State& state) override { state.write(0, state.read(0)); }
};

// Writes the frame number (or a constant) every frame: the source that makes a graph change.
class FrameSource final : public PatchPrototype {
  public:
    explicit FrameSource(bool changing) : changing_(changing) {}
    bool needsEvaluate(const State&) override { return true; }
    void evaluate(State& state) override {
        state.write(0, Value(changing_ ? static_cast<double>(state.info().frameNumber) : 1.0));
    }

  private:
    bool changing_;
};

constexpr Builtin kPassThrough = 60000; // ids no builtin kind uses
constexpr Builtin kAlwaysPassThrough = 60001;
constexpr Builtin kChangingSource = 60002;
constexpr Builtin kSteadySource = 60003;

Port makePort(std::uint64_t id) {
    Port port;
    port.identifier = id;
    return port;
}

// Patch n has input 2n + 1000001 and output 2n + 1000002.
Patch makeNode(std::uint64_t id, Builtin builtin) {
    Patch patch;
    patch.identifier = id;
    patch.builtin = builtin;
    patch.inputs = Array<Port>({makePort(2 * id + 1000001)});
    patch.outputs = Array<Port>({makePort(2 * id + 1000002)});
    return patch;
}

Connection wire(std::uint64_t from, std::uint64_t to) {
    return Connection{from, 2 * from + 1000002, to, 2 * to + 1000001};
}

enum class Shape { Chain, Fan };

Patch makeGraph(Shape shape, std::size_t count, Builtin source) {
    std::vector<Patch> children;
    std::vector<Connection> connections;
    children.reserve(count + 1);
    children.push_back(makeNode(10, source));
    for (std::uint64_t n = 0; n < count; ++n) {
        const std::uint64_t id = 11 + n;
        children.push_back(makeNode(id, kPassThrough));
        connections.push_back(wire(shape == Shape::Chain ? id - 1 : 10, id));
    }
    Patch root;
    root.identifier = 1;
    root.subpatches = Array<Patch>(std::move(children));
    root.connections = Array<Connection>(std::move(connections));
    return root;
}

struct Engine {
    Engine() : composition(std::make_unique<NoResources>()) {
        registry.registerBuiltin(kPassThrough, std::make_unique<PassThrough>());
        registry.registerBuiltin(kAlwaysPassThrough, std::make_unique<AlwaysPassThrough>());
        registry.registerBuiltin(kChangingSource, std::make_unique<FrameSource>(true));
        registry.registerBuiltin(kSteadySource, std::make_unique<FrameSource>(false));
    }
    void start(const Patch& root) {
        composition.setRootPatch(root);
        evaluator =
            std::make_unique<Evaluator>(EvaluatorType::Default, &registry, &composition, &config, &ids);
    }
    void frame() {
        evaluator->beginFrame();
        evaluator->evaluatePatch(EvalPatch{}, composition.rootEvalPatch());
        evaluator->endFrame();
    }

    EngineConfig config;
    CountingIds ids{1};
    Composition composition;
    BuiltinRegistry registry;
    std::unique_ptr<Evaluator> evaluator;
};

void reportPerItem(benchmark::State& state, std::size_t items, const char* name) {
    state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations() * items),
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Two frames to settle (the first builds the plan), then the timed frames over `items` patches or slices.
void timeFrames(benchmark::State& state, Engine& engine, std::size_t items, const char* name) {
    engine.frame();
    engine.frame();
    for (auto _ : state) {
        engine.frame();
    }
    // The counter's rate is per second; inverted and scaled, it reads as seconds per item.
    reportPerItem(state, items, name);
}

void runGraph(benchmark::State& state, Shape shape, Builtin source) {
    const auto count = static_cast<std::size_t>(state.range(0));
    Engine engine;
    engine.start(makeGraph(shape, count, source));
    timeFrames(state, engine, count, "seconds_per_patch");
}

void BM_ChainEveryPatchChanges(benchmark::State& state) {
    runGraph(state, Shape::Chain, kChangingSource);
}
BENCHMARK(BM_ChainEveryPatchChanges)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FanEveryPatchChanges(benchmark::State& state) {
    runGraph(state, Shape::Fan, kChangingSource);
}
BENCHMARK(BM_FanEveryPatchChanges)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ChainNothingChanges(benchmark::State& state) {
    runGraph(state, Shape::Chain, kSteadySource);
}
BENCHMARK(BM_ChainNothingChanges)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One patch over a loop whose values change every frame (two loops set alternately from outside).
void BM_LoopChangesEveryFrame(benchmark::State& state) {
    const auto slices = static_cast<std::size_t>(state.range(0));
    Engine engine;
    Patch root;
    root.identifier = 1;
    root.subpatches = Array<Patch>({makeNode(10, kPassThrough)});
    engine.start(root);
    Loop loops[2];
    for (std::size_t i = 0; i < slices; ++i) {
        loops[0].emplace_back(static_cast<double>(i));
        loops[1].emplace_back(static_cast<double>(i) + 0.5);
    }
    const std::uint64_t input = 2 * 10 + 1000001;
    std::size_t flip = 0;
    for (int warm = 0; warm < 2; ++warm) {
        engine.evaluator->executionState().setLoop(input, loops[flip ^= 1]);
        engine.frame();
    }
    for (auto _ : state) {
        engine.evaluator->executionState().setLoop(input, loops[flip ^= 1]);
        engine.frame();
    }
    reportPerItem(state, slices, "seconds_per_slice");
}
BENCHMARK(BM_LoopChangesEveryFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same patch evaluated every frame over an unchanging loop: the slice machinery alone.
void BM_LoopEvaluatedEveryFrame(benchmark::State& state) {
    const auto slices = static_cast<std::size_t>(state.range(0));
    Engine engine;
    Patch root;
    root.identifier = 1;
    root.subpatches = Array<Patch>({makeNode(10, kAlwaysPassThrough)});
    engine.start(root);
    Loop loop;
    for (std::size_t i = 0; i < slices; ++i) {
        loop.emplace_back(static_cast<double>(i));
    }
    engine.evaluator->executionState().setLoop(2 * 10 + 1000001, loop);
    timeFrames(state, engine, slices, "seconds_per_slice");
}
BENCHMARK(BM_LoopEvaluatedEveryFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

// ---- The real addition kind, registered as the engine registers it.

constexpr Builtin kAdd = BuiltinMathAdd;

// Addition n reads inputs 10n + 1 and 10n + 2 (the second holds 1) and writes output 10n + 9.
Patch makeAddition(std::uint64_t id) {
    Patch patch;
    patch.identifier = id;
    patch.builtin = kAdd;
    Port first = makePort(10 * id + 1);
    Port second = makePort(10 * id + 2);
    second.defaultValue = Value(1.0);
    patch.inputs = Array<Port>({first, second});
    Port output = makePort(10 * id + 9);
    output.tag = 1;
    patch.outputs = Array<Port>({output});
    return patch;
}

struct RealKinds : Engine {
    RealKinds() { registerBuiltinKinds(registry, ids); }
};

enum class Drive { Changing, Steady };

Patch additions(std::size_t count, Shape shape, Drive drive) {
    std::vector<Patch> children;
    std::vector<Connection> connections;
    children.push_back(makeNode(10, drive == Drive::Changing ? kChangingSource : kSteadySource));
    for (std::uint64_t n = 0; n < count; ++n) {
        const std::uint64_t id = 100 + n;
        children.push_back(makeAddition(id));
        const bool fromSource = shape == Shape::Fan || n == 0;
        connections.push_back(fromSource ? Connection{10, 2 * 10 + 1000002, id, 10 * id + 1}
                                         : Connection{id - 1, 10 * (id - 1) + 9, id, 10 * id + 1});
    }
    Patch root;
    root.identifier = 1;
    root.subpatches = Array<Patch>(std::move(children));
    root.connections = Array<Connection>(std::move(connections));
    return root;
}

void runAdditions(benchmark::State& state, Shape shape, Drive drive) {
    const auto count = static_cast<std::size_t>(state.range(0));
    RealKinds engine;
    engine.start(additions(count, shape, drive));
    timeFrames(state, engine, count, "seconds_per_patch");
}

// The first frame of a new evaluator on a new document: the evaluation copy of the root, the plan, the
// slots, the schedule and every patch's first evaluation. Making and ending the engine are not timed.
void BM_AddChainFirstFrame(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const Patch root = additions(count, Shape::Chain, Drive::Changing);
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<RealKinds>();
        engine->start(root);
        state.ResumeTiming();
        engine->frame();
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    reportPerItem(state, count, "seconds_per_patch");
}
BENCHMARK(BM_AddChainFirstFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_AddChainEveryPatchChanges(benchmark::State& state) {
    runAdditions(state, Shape::Chain, Drive::Changing);
}
BENCHMARK(BM_AddChainEveryPatchChanges)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_AddWideEveryPatchChanges(benchmark::State& state) {
    runAdditions(state, Shape::Fan, Drive::Changing);
}
BENCHMARK(BM_AddWideEveryPatchChanges)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_AddChainNothingChanges(benchmark::State& state) {
    runAdditions(state, Shape::Chain, Drive::Steady);
}
BENCHMARK(BM_AddChainNothingChanges)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Patch n made from `record` (a kind's prototype record): its inputs are ports 10n + 1, 10n + 2, ... and
// its outputs 10n + 9, 10n + 8, ..., keeping the record's tags, types and defaults.
Patch fromRecord(Patch record, std::uint64_t id, Builtin builtin) {
    record.identifier = id;
    record.builtin = builtin;
    std::vector<Port> inputs(record.inputs.begin(), record.inputs.end());
    for (std::size_t at = 0; at < inputs.size(); ++at) {
        inputs[at].identifier = 10 * id + 1 + at;
    }
    std::vector<Port> outputs(record.outputs.begin(), record.outputs.end());
    for (std::size_t at = 0; at < outputs.size(); ++at) {
        outputs[at].identifier = 10 * id + 9 - at;
    }
    record.inputs = Array<Port>(std::move(inputs));
    record.outputs = Array<Port>(std::move(outputs));
    return record;
}

// A Loop of `slices` indices as patch 20: its Index is port 209.
Patch makeLoop(std::size_t slices) {
    Patch loop = fromRecord(LoopPatch().prototypePatches().front(), 20, BuiltinLoop);
    std::vector<Port> inputs(loop.inputs.begin(), loop.inputs.end());
    inputs[0].defaultValue = Value(static_cast<long long>(slices));
    loop.inputs = Array<Port>(std::move(inputs));
    return loop;
}

// A Loop of N indices feeds an addition whose other input changes every frame.
void BM_AddOverLoop(benchmark::State& state) {
    const auto slices = static_cast<std::size_t>(state.range(0));
    const Patch loop = makeLoop(slices);
    Patch root;
    root.identifier = 1;
    root.subpatches = Array<Patch>({makeNode(10, kChangingSource), loop, makeAddition(30)});
    root.connections = Array<Connection>(
        {Connection{20, 209, 30, 301}, Connection{10, 2 * 10 + 1000002, 30, 302}});
    RealKinds engine;
    engine.start(root);
    timeFrames(state, engine, slices, "seconds_per_slice");
}
BENCHMARK(BM_AddOverLoop)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A Loop of N indices through a chain of real kinds, every one evaluated every frame: an addition of the
// changing source (per slice), Running Total (whole loop), a multiplication (per slice), Loop Filter
// keeping every element and Loop Select picking by the Loop's own indices (whole loops), and a last
// addition (per slice).
// The counter is the frame's time per slice of the loop, the six patches together.
void BM_LoopThroughLoopKinds(benchmark::State& state) {
    const auto slices = static_cast<std::size_t>(state.range(0));
    const auto firstRecord = [](PatchPrototype&& kind) { return kind.prototypePatches().front(); };
    Patch multiply = makeAddition(50);
    multiply.builtin = BuiltinMathMul;
    std::vector<Port> factors(multiply.inputs.begin(), multiply.inputs.end());
    factors[1].defaultValue = Value(0.5);
    multiply.inputs = Array<Port>(std::move(factors));
    Patch root;
    root.identifier = 1;
    root.subpatches = Array<Patch>({
        makeNode(10, kChangingSource),
        makeLoop(slices),
        makeAddition(30),
        fromRecord(firstRecord(LoopSumPatch()), 40, BuiltinLoopSum),
        multiply,
        fromRecord(firstRecord(LoopFilterPatch()), 60, BuiltinLoopSelect),
        fromRecord(firstRecord(LoopSelectPatch()), 70, BuiltinLoopSelectReorder),
        makeAddition(80),
    });
    root.connections = Array<Connection>({
        Connection{20, 209, 30, 301},
        Connection{10, 2 * 10 + 1000002, 30, 302},
        Connection{30, 309, 40, 401},
        Connection{40, 409, 50, 501},
        Connection{50, 509, 60, 601},
        Connection{60, 609, 70, 701},
        Connection{20, 209, 70, 702},
        Connection{70, 709, 80, 801},
    });
    RealKinds engine;
    engine.start(root);
    timeFrames(state, engine, slices, "seconds_per_slice");
}
BENCHMARK(BM_LoopThroughLoopKinds)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kelvo::engine
