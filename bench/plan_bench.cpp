// Graph changes and frame boundaries of the evaluation core: building the evaluation copy, the evaluation
// plan and port links of a large graph, and the execution state's per-frame work on many ports. The graph
// builders report how many allocations they make per patch (every operator new of this program is counted).

#include "Engine/evaluator/evaluation_plan.h"
#include "Engine/evaluator/execution_state.h"
#include "Engine/evaluator/portmap.h"
#include "Engine/tests/counting_allocations.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kelvo::engine {
namespace {

// Counts the allocations of the timed iterations and reports them per patch when it goes.
class AllocationsPerPatch {
  public:
    AllocationsPerPatch(benchmark::State& state, std::size_t patches) : state_(state), patches_(patches) {
        testing::allocationCount = 0;
        testing::countingAllocations = true;
    }
    ~AllocationsPerPatch() {
        testing::countingAllocations = false;
        const auto made = static_cast<double>(testing::allocationCount);
        const auto runs = static_cast<double>(std::max<benchmark::IterationCount>(state_.iterations(), 1));
        state_.counters["allocations_per_patch"] = made / runs / static_cast<double>(patches_);
    }
    AllocationsPerPatch(const AllocationsPerPatch&) = delete;
    AllocationsPerPatch& operator=(const AllocationsPerPatch&) = delete;

  private:
    benchmark::State& state_;
    std::size_t patches_;
};

Port portWithId(std::uint64_t id) {
    Port port;
    port.identifier = id;
    return port;
}

// A root holding `count` patches, each with one input and one output; `chain` links each to the next.
Patch flatGraph(std::uint64_t count, bool chain) {
    std::vector<Patch> children;
    std::vector<Connection> connections;
    children.reserve(count);
    for (std::uint64_t id = 1; id <= count; ++id) {
        Patch child;
        child.identifier = id;
        child.inputs = Array<Port>({portWithId(id * 10 + 1)});
        child.outputs = Array<Port>({portWithId(id * 10 + 2)});
        children.push_back(std::move(child));
        if (chain && id > 1) {
            connections.push_back(Connection{id - 1, (id - 1) * 10 + 2, id, id * 10 + 1});
        }
    }
    Patch root;
    root.identifier = 1'000'000'000;
    root.subpatches = Array<Patch>(std::move(children));
    root.connections = Array<Connection>(std::move(connections));
    return root;
}

// A tree of groups, `fanout` children per group, `depth` levels, each leaf a chained pair.
Patch nestedGraph(int depth, int fanout, std::uint64_t& nextId) {
    Patch group;
    group.identifier = nextId++;
    std::vector<Patch> children;
    std::vector<Connection> connections;
    for (int i = 0; i < fanout; ++i) {
        if (depth > 1) {
            children.push_back(nestedGraph(depth - 1, fanout, nextId));
            continue;
        }
        Patch leaf;
        leaf.identifier = nextId++;
        leaf.inputs = Array<Port>({portWithId(leaf.identifier * 10 + 1)});
        leaf.outputs = Array<Port>({portWithId(leaf.identifier * 10 + 2)});
        if (!children.empty()) {
            const Patch& previous = children.back();
            connections.push_back(Connection{previous.identifier, previous.identifier * 10 + 2,
                                             leaf.identifier, leaf.identifier * 10 + 1});
        }
        children.push_back(std::move(leaf));
    }
    group.subpatches = Array<Patch>(std::move(children));
    group.connections = Array<Connection>(std::move(connections));
    return group;
}

// Every patch below the root.
std::size_t patchesBelow(const Patch& patch) {
    std::size_t count = patch.subpatches.size();
    for (const Patch& subpatch : patch.subpatches) {
        count += patchesBelow(subpatch);
    }
    return count;
}

void buildPlanAndLinks(benchmark::State& state, const Patch& root) {
    EvalPatch eval(root);
    {
        const AllocationsPerPatch allocations(state, patchesBelow(root));
        for (auto _ : state) {
            EvaluationPlan plan = evaluationPlanForGraph(root, eval);
            recordReadsFromForPorts(root, plan.backwardsEdges, plan.portMap);
            benchmark::DoNotOptimize(plan.executionOrder.data());
        }
    }
    state.counters["patches"] = static_cast<double>(eval.subpatches.size());
}

// The evaluation copy of the tree, made and dropped: a document's first frame makes it once.
void copyForEvaluation(benchmark::State& state, const Patch& root) {
    const AllocationsPerPatch allocations(state, patchesBelow(root));
    for (auto _ : state) {
        const EvalPatch eval(root);
        benchmark::DoNotOptimize(&eval);
    }
}

void BM_EvaluationCopy_Chain(benchmark::State& state) {
    copyForEvaluation(state, flatGraph(static_cast<std::uint64_t>(state.range(0)), true));
}
BENCHMARK(BM_EvaluationCopy_Chain)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_EvaluationCopy_NestedGroups(benchmark::State& state) {
    std::uint64_t nextId = 1;
    copyForEvaluation(state, nestedGraph(4, 10, nextId));
}
BENCHMARK(BM_EvaluationCopy_NestedGroups)->Unit(benchmark::kMicrosecond);

void BM_PlanAndPortLinks_Chain(benchmark::State& state) {
    buildPlanAndLinks(state, flatGraph(static_cast<std::uint64_t>(state.range(0)), true));
}
BENCHMARK(BM_PlanAndPortLinks_Chain)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_PlanAndPortLinks_Independent(benchmark::State& state) {
    buildPlanAndLinks(state, flatGraph(static_cast<std::uint64_t>(state.range(0)), false));
}
BENCHMARK(BM_PlanAndPortLinks_Independent)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// 10 x 10 x 10 x 10 = 10,000 leaves in 1,111 groups.
void BM_PlanAndPortLinks_NestedGroups(benchmark::State& state) {
    std::uint64_t nextId = 1;
    buildPlanAndLinks(state, nestedGraph(4, 10, nextId));
}
BENCHMARK(BM_PlanAndPortLinks_NestedGroups)->Unit(benchmark::kMicrosecond);

// An execution state over `ports` ports (half inputs, half outputs), linked as a chain.
struct Ports {
    Patch root;
    EvalPatch eval;
    ExecutionState executionState;
    std::vector<const EvalPort*> ports;

    explicit Ports(std::uint64_t count) : root(flatGraph(count / 2, true)), eval(root) {
        EvaluationPlan plan = evaluationPlanForGraph(root, eval);
        recordReadsFromForPorts(root, plan.backwardsEdges, plan.portMap);
        for (const EvalPort* port : plan.portMap.ports()) {
            ports.push_back(port);
        }
        executionState.setPortMap(std::move(plan.portMap));
        executionState.setGraphSameAsLastFrame(false);
    }

    void writeAll(double value) {
        for (const EvalPort* port : ports) {
            executionState.setToSingle(port->identifier, Value(value));
        }
    }
};

// Linking a chain of input-to-input links (input k reads input k - 1, input 1 the root's output), its
// inputs listed first-to-last (Arg 1 = 0) or last-to-first (Arg 1 = 1).
Patch inputLinkChain(std::uint64_t count, bool lastToFirst) {
    std::vector<Port> inputs;
    std::vector<Connection> connections{Connection{1, 0, 1, 1}};
    inputs.reserve(count);
    for (std::uint64_t id = 1; id <= count; ++id) {
        inputs.push_back(portWithId(id));
        if (id > 1) {
            connections.push_back(Connection{1, id - 1, 1, id});
        }
    }
    if (lastToFirst) {
        std::reverse(inputs.begin(), inputs.end());
    }
    Patch root;
    root.identifier = 1;
    root.inputs = Array<Port>(std::move(inputs));
    root.outputs = Array<Port>({portWithId(0)});
    root.connections = Array<Connection>(std::move(connections));
    return root;
}

void BM_PortLinks_InputChain(benchmark::State& state) {
    const Patch root = inputLinkChain(static_cast<std::uint64_t>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        EvalPatch evalRoot(root);
        PortMap portMap = createPortMap(evalRoot);
        recordReadsFromForPorts(root, {}, portMap);
        benchmark::DoNotOptimize(portMap.find(1)->readsFrom);
    }
}
BENCHMARK(BM_PortLinks_InputChain)
    ->ArgsProduct({{30'000, 100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// End of a frame in which every port was written with a new value.
void BM_SwapPrevious(benchmark::State& state) {
    Ports ports(static_cast<std::uint64_t>(state.range(0)));
    double value = 0.0;
    for (auto _ : state) {
        ports.writeAll(value += 1.0);
        const auto start = std::chrono::steady_clock::now();
        ports.executionState.swapPrevious();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["ports"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SwapPrevious)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// For scale: what the end of a frame costs when it copies the value tables as plain hash maps.
void BM_SwapPrevious_CopyingTablesForReference(benchmark::State& state) {
    std::unordered_map<std::uint64_t, Loop> current(128);
    for (std::int64_t id = 0; id < state.range(0); ++id) {
        current[static_cast<std::uint64_t>(id)] = Loop{Value(1.0)};
    }
    std::unordered_map<std::uint64_t, Loop> previous;
    for (auto _ : state) {
        previous = current;
        benchmark::DoNotOptimize(previous.size());
    }
}
BENCHMARK(BM_SwapPrevious_CopyingTablesForReference)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// A steady frame's writes and change tests: every port written with a new single value, every input
// asked whether it changed, then the frame ends.
void BM_WriteTestAndSwap(benchmark::State& state) {
    Ports ports(static_cast<std::uint64_t>(state.range(0)));
    ports.executionState.swapPrevious();
    double value = 0.0;
    for (auto _ : state) {
        ports.executionState.setGraphSameAsLastFrame(true);
        ports.writeAll(value += 1.0);
        int dirty = 0;
        for (const EvalPort* port : ports.ports) {
            dirty += ports.executionState.isPortDirty(*port) ? 1 : 0;
        }
        benchmark::DoNotOptimize(dirty);
        ports.executionState.swapPrevious();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteTestAndSwap)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// Reading every port's value of the current slice.
void BM_ReadAllPorts(benchmark::State& state) {
    Ports ports(static_cast<std::uint64_t>(state.range(0)));
    ports.writeAll(1.0);
    for (auto _ : state) {
        double sum = 0.0;
        for (const EvalPort* port : ports.ports) {
            sum += static_cast<double>(ports.executionState.get(*port, 0));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadAllPorts)->Arg(10'000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kelvo::engine
