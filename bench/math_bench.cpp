// Whole frames of the evaluator over the add patch, the engine's headline figure: a chain of 10,000 adds
// (each adds 1 to the previous one's sum), 10,000 independent adds of one changing source, and one add
// over a 1000-slice loop. Every patch changes every frame, so nothing can be skipped. The counters give
// nanoseconds per patch (or per slice) per frame.

#include "Engine/builtins/math_operators.h"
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
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::CountingIds;
using testing::NoResources;

// Writes the frame number to output tag 1 every frame: the source that makes the graph change.
class FrameSource final : public PatchPrototype {
  public:
    bool needsEvaluate(const State&) override { return true; }
    void evaluate(State& state) override {
        state.write(1, Value(static_cast<double>(state.info().frameNumber)));
    }
};

constexpr Builtin kSource = 50000;

// Patch n has inputs 3n + 1000001 and 3n + 1000002 and output 3n + 1000003.
std::uint64_t firstInput(std::uint64_t id) {
    return 3 * id + 1000001;
}
std::uint64_t secondInput(std::uint64_t id) {
    return 3 * id + 1000002;
}
std::uint64_t output(std::uint64_t id) {
    return 3 * id + 1000003;
}

// The float prototype of the add patch, with ids.
Patch makeAdd(const Patch& prototype, std::uint64_t id) {
    Patch patch = prototype;
    patch.identifier = id;
    patch.builtin = BuiltinMathAdd;
    std::vector<Port> inputs(prototype.inputs.begin(), prototype.inputs.end());
    inputs[0].identifier = firstInput(id);
    inputs[1].identifier = secondInput(id);
    inputs[1].defaultValue = Value(1.0);
    patch.inputs = Array<Port>(std::move(inputs));
    std::vector<Port> outputs(prototype.outputs.begin(), prototype.outputs.end());
    outputs[0].identifier = output(id);
    patch.outputs = Array<Port>(std::move(outputs));
    return patch;
}

Patch makeSource(std::uint64_t id) {
    Patch patch;
    patch.identifier = id;
    patch.builtin = kSource;
    Port port;
    port.identifier = output(id);
    port.tag = 1;
    patch.outputs = Array<Port>({port});
    return patch;
}

struct Engine {
    Engine() : composition(std::make_unique<NoResources>()) {
        auto add = std::make_unique<MathPatch<plus_op>>(
            "+", std::vector<std::string>{}, std::vector<std::string>{}, std::vector<std::string>{});
        addPrototype = add->prototypePatches().front();
        registry.registerBuiltin(BuiltinMathAdd, std::move(add));
        registry.registerBuiltin(kSource, std::make_unique<FrameSource>());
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

    Patch addPrototype;
    EngineConfig config;
    CountingIds ids{1};
    Composition composition;
    BuiltinRegistry registry;
    std::unique_ptr<Evaluator> evaluator;
};

enum class Shape { Chain, Fan };

Patch makeGraph(const Patch& addPrototype, Shape shape, std::size_t count) {
    std::vector<Patch> children;
    std::vector<Connection> connections;
    children.reserve(count + 1);
    children.push_back(makeSource(10));
    for (std::uint64_t n = 0; n < count; ++n) {
        const std::uint64_t id = 11 + n;
        const std::uint64_t from = shape == Shape::Chain ? id - 1 : 10;
        children.push_back(makeAdd(addPrototype, id));
        connections.push_back(Connection{from, output(from), id, firstInput(id)});
    }
    Patch root;
    root.identifier = 1;
    root.subpatches = Array<Patch>(std::move(children));
    root.connections = Array<Connection>(std::move(connections));
    return root;
}

void reportPerItem(benchmark::State& state, std::size_t items, const char* name) {
    state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations() * items),
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runGraph(benchmark::State& state, Shape shape) {
    const auto count = static_cast<std::size_t>(state.range(0));
    Engine engine;
    engine.start(makeGraph(engine.addPrototype, shape, count));
    engine.frame();
    engine.frame();
    for (auto _ : state) {
        engine.frame();
    }
    reportPerItem(state, count, "seconds_per_patch");
}

void BM_AddChain(benchmark::State& state) {
    runGraph(state, Shape::Chain);
}
BENCHMARK(BM_AddChain)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_AddIndependent(benchmark::State& state) {
    runGraph(state, Shape::Fan);
}
BENCHMARK(BM_AddIndependent)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One add over a loop whose values change every frame (two loops set alternately from outside).
void BM_AddOverLoop(benchmark::State& state) {
    const auto slices = static_cast<std::size_t>(state.range(0));
    Engine engine;
    Patch root;
    root.identifier = 1;
    root.subpatches = Array<Patch>({makeAdd(engine.addPrototype, 10)});
    engine.start(root);
    Loop loops[2];
    for (std::size_t i = 0; i < slices; ++i) {
        loops[0].emplace_back(static_cast<double>(i));
        loops[1].emplace_back(static_cast<double>(i) + 0.5);
    }
    std::size_t flip = 0;
    for (int warm = 0; warm < 2; ++warm) {
        engine.evaluator->executionState().setLoop(firstInput(10), loops[flip ^= 1]);
        engine.frame();
    }
    for (auto _ : state) {
        engine.evaluator->executionState().setLoop(firstInput(10), loops[flip ^= 1]);
        engine.frame();
    }
    reportPerItem(state, slices, "seconds_per_slice");
}
BENCHMARK(BM_AddOverLoop)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kelvo::engine
