#include "Engine/evaluator/evaluator.h"

#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/patch_state.h"
#include "Engine/id_generator.h"
#include "Engine/resource/resource.h"
#include "Engine/resource/resource_manager.h"
#include "test_doubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::CountingIds;

using State = PatchPrototype::State;

class MemoryResources final : public IResourceManager {
  public:
    void addResource(std::uint64_t id, std::shared_ptr<const Resource> resource) override {
        stored[id] = std::move(resource);
    }
    std::shared_ptr<const Resource> findResource(std::uint64_t id) const override {
        const auto found = stored.find(id);
        return found == stored.end() ? nullptr : found->second;
    }
    std::map<std::uint64_t, std::shared_ptr<const Resource>> stored;
};

// A per-slice counter; `live` counts the objects in existence.
struct CounterState final : IPersistent {
    explicit CounterState(int* live, int count = 0) : live(live), count(count) { ++*live; }
    ~CounterState() override { --*live; }
    std::unique_ptr<IPersistent> next() const override { return std::make_unique<CounterState>(live, count); }
    int* live;
    int count;
};

// A kind assembled from hooks; whatever is not given behaves as the base class.
class TestKind final : public PatchPrototype {
  public:
    bool needsEvaluate(const State& state) override {
        return onNeedsEvaluate ? onNeedsEvaluate(state) : PatchPrototype::needsEvaluate(state);
    }
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return perSlice; }
    bool loopAware() override { return aware; }
    std::uint64_t loopCount(const Evaluator* evaluator, const EvalPatch& patch,
                            const RenderLayerHierarchy& hierarchy) override {
        return fixedCount ? *fixedCount : PatchPrototype::loopCount(evaluator, patch, hierarchy);
    }
    void evaluate(State& state) override {
        ++evaluations;
        evaluated.push_back(state.patch.identifier);
        if (onEvaluate) {
            onEvaluate(state);
        }
    }
    std::unique_ptr<IPersistent> initialState() override {
        return live != nullptr ? std::make_unique<CounterState>(live) : nullptr;
    }

    std::function<bool(const State&)> onNeedsEvaluate;
    std::function<void(State&)> onEvaluate;
    bool perSlice = false;
    bool aware = false;
    std::optional<std::uint64_t> fixedCount;
    int* live = nullptr; // set: keeps a CounterState per slice
    int evaluations = 0;
    std::vector<std::uint64_t> evaluated;
};

// Copies input tag 0 to output tag 0, slice by slice.
void passThrough(State& state) {
    state.write(0, state.read(0));
}

constexpr Builtin kKind = 1000;
constexpr Builtin kOtherKind = 1001;

Port makePort(std::uint64_t id, Value defaultValue = Value(0.0), std::uint64_t tag = 0) {
    Port port;
    port.identifier = id;
    port.tag = tag;
    port.name = "p" + std::to_string(id);
    port.defaultValue = std::move(defaultValue);
    return port;
}

Patch makePatch(std::uint64_t id, Builtin builtin, std::vector<Port> inputs, std::vector<Port> outputs,
                std::vector<Patch> subpatches = {}, std::vector<Connection> connections = {}) {
    Patch patch;
    patch.identifier = id;
    patch.builtin = builtin;
    patch.name = "patch" + std::to_string(id);
    patch.inputs = Array<Port>(std::move(inputs));
    patch.outputs = Array<Port>(std::move(outputs));
    patch.subpatches = Array<Patch>(std::move(subpatches));
    patch.connections = Array<Connection>(std::move(connections));
    return patch;
}

// A leaf with input id*10+1 and output id*10+2.
Patch makeNode(std::uint64_t id, Builtin builtin = kKind) {
    return makePatch(id, builtin, {makePort(id * 10 + 1)}, {makePort(id * 10 + 2)});
}

Connection wire(std::uint64_t from, std::uint64_t to) {
    return Connection{from, from * 10 + 2, to, to * 10 + 1};
}

Patch makeRoot(std::vector<Patch> children, std::vector<Connection> connections = {}) {
    return makePatch(1, 0, {}, {}, std::move(children), std::move(connections));
}

Loop doubles(std::initializer_list<double> numbers) {
    Loop loop;
    for (const double number : numbers) {
        loop.emplace_back(number);
    }
    return loop;
}

class EvaluatorTest : public ::testing::Test {
  protected:
    EvaluatorTest() : composition(std::make_unique<MemoryResources>()) {}

    TestKind& registerKind(Builtin builtin = kKind) {
        auto kind = std::make_unique<TestKind>();
        TestKind& reference = *kind;
        registry.registerBuiltin(builtin, std::move(kind));
        return reference;
    }

    Evaluator& start(const Patch& root) {
        composition.setRootPatch(root);
        evaluator =
            std::make_unique<Evaluator>(EvaluatorType::Default, &registry, &composition, &config, &ids);
        return *evaluator;
    }

    void frame() {
        evaluator->beginFrame();
        evaluator->evaluatePatch(EvalPatch{}, composition.rootEvalPatch());
        evaluator->endFrame();
    }

    const EvalPort& port(std::uint64_t id) const {
        const EvalPort* found = evaluator->executionState().portMap().find(id);
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }
    const Loop& loopOf(std::uint64_t portId) const {
        return evaluator->executionState().getLoop(port(portId));
    }
    void setInput(std::uint64_t portId, Loop loop) {
        evaluator->executionState().setLoop(portId, std::move(loop));
    }

    int live = 0; // CounterState objects in existence; outlives the evaluator that owns them
    EngineConfig config;
    CountingIds ids{5000};
    Composition composition;
    BuiltinRegistry registry;
    std::unique_ptr<Evaluator> evaluator;
};

// ---- Frame clock, pause and configuration

TEST_F(EvaluatorTest, FirstFrameIsNumberOneAtOneSixtiethOfASecond) {
    start(makeRoot({}));
    EXPECT_EQ(evaluator->info().frameNumber, 0u);
    EXPECT_EQ(evaluator->loopIndex(), LoopMaxCount);
    frame();
    EXPECT_EQ(evaluator->info().frameNumber, 1u);
    EXPECT_DOUBLE_EQ(evaluator->info().time, 1.0 / 60.0);
    EXPECT_DOUBLE_EQ(evaluator->info().deltaTime, 1.0 / 60.0);
    frame();
    EXPECT_EQ(evaluator->info().frameNumber, 2u);
    EXPECT_DOUBLE_EQ(evaluator->info().time, 2.0 / 60.0);
}

TEST_F(EvaluatorTest, FrameRateSetsTheTimeStepButNotTheDeltaTime) {
    start(makeRoot({}));
    evaluator->frameRate(30.0);
    frame();
    frame();
    EXPECT_DOUBLE_EQ(evaluator->info().time, 2.0 / 30.0);
    EXPECT_DOUBLE_EQ(evaluator->info().deltaTime, 1.0 / 60.0);
}

TEST_F(EvaluatorTest, PausedFollowsTheSetting) {
    start(makeRoot({}));
    EXPECT_FALSE(evaluator->paused());
    EXPECT_EQ(config.settings.count("paused"), 1u); // read by indexing
    config.set("paused", Unstructured(1LL));
    EXPECT_TRUE(evaluator->paused());
    config.set("paused", Unstructured(0LL));
    EXPECT_FALSE(evaluator->paused());
}

TEST_F(EvaluatorTest, ConfigurationChangesRecordTheFrameNumber) {
    start(makeRoot({}));
    config.set("deviceInfo", Unstructured("phone"));
    EXPECT_EQ(evaluator->getLastFrameNumberConfigUpdated(), 0u);
    for (int i = 0; i < 7; ++i) {
        frame();
    }
    config.set("deviceInfo", Unstructured("tablet"));
    frame();
    EXPECT_EQ(evaluator->getLastFrameNumberConfigUpdated(), 7u);
}

TEST_F(EvaluatorTest, DestroyedEvaluatorNoLongerObservesTheConfiguration) {
    start(makeRoot({}));
    evaluator.reset();
    config.set("paused", Unstructured(1LL)); // must not reach freed memory
    start(makeRoot({}));
    EXPECT_TRUE(evaluator->paused());
}

TEST_F(EvaluatorTest, StoredValuesSeedTheExecutionStateBeforeTheFirstFrame) {
    composition.setValue(42, Value(3.5));
    start(makeRoot({}));
    EvalPort unlinked;
    unlinked.identifier = 42;
    EXPECT_EQ(evaluator->executionState().getLoop(unlinked), doubles({3.5}));
}

// ---- Slices

TEST_F(EvaluatorTest, SliceCountFollowsTheLongestInputLoop) {
    struct Row {
        const char* name;
        Loop first;
        Loop second;
        std::size_t slices;
    };
    Loop long1500;
    for (int i = 0; i < 1500; ++i) {
        long1500.emplace_back(static_cast<double>(i));
    }
    const Row rows[] = {
        {"three and one", doubles({1, 2, 3}), doubles({10}), 3},
        {"fifteen hundred", long1500, doubles({10}), 1000},
        {"singles", doubles({1}), doubles({2}), 1},
        {"empty", Loop{}, doubles({2}), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        registry.unregisterAllBuiltins();
        TestKind& kind = registerKind();
        std::vector<std::pair<Value, Value>> reads;
        kind.onEvaluate = [&](State& state) {
            reads.emplace_back(state.read(0), state.read(1));
            state.write(0, state.read(0));
        };
        start(makeRoot({makePatch(2, kKind, {makePort(21), makePort(22, Value(0.0), 1)}, {makePort(23)})}));
        setInput(21, row.first);
        setInput(22, row.second);
        frame();
        ASSERT_EQ(reads.size(), row.slices);
        EXPECT_EQ(loopOf(23).size(), row.slices);
        if (row.slices == 3) {
            EXPECT_EQ(reads[2].first, Value(3.0));
            EXPECT_EQ(reads[2].second, Value(10.0));
            EXPECT_EQ(loopOf(23), doubles({1, 2, 3}));
        }
        if (row.slices == 1000) {
            EXPECT_EQ(reads[999].first, Value(999.0));
        }
    }
}

TEST_F(EvaluatorTest, PatchWithoutInputsHasOneSlice) {
    TestKind& kind = registerKind();
    start(makeRoot({makePatch(2, kKind, {}, {makePort(21)})}));
    frame();
    EXPECT_EQ(evaluator->loopCountForPatch(composition.rootEvalPatch().subpatches[0]), 1u);
    EXPECT_EQ(kind.evaluations, 1);
}

TEST_F(EvaluatorTest, OutputWrittenOnlyInSliceZeroCollectsDefaultsElsewhere) {
    TestKind& kind = registerKind();
    kind.onEvaluate = [](State& state) {
        if (state.loopIndex() == 0) {
            state.write(0, Value(7.0));
        }
    };
    start(makeRoot({makeNode(2)}));
    setInput(21, doubles({1, 2, 3}));
    frame();
    EXPECT_EQ(loopOf(22), doubles({7, 0, 0}));
}

TEST_F(EvaluatorTest, ReadsClampToTheInputsType) {
    TestKind& kind = registerKind();
    kind.onEvaluate = passThrough;
    Port bounded = makePort(21);
    bounded.typeInfo.maximumValue = Value(5.0);
    start(makeRoot({makePatch(2, kKind, {bounded}, {makePort(22)})}));
    setInput(21, doubles({9, 2}));
    frame();
    EXPECT_EQ(loopOf(22), doubles({5, 2}));
}

TEST_F(EvaluatorTest, UnchangedInputsSkipEvaluationInTheSecondFrame) {
    TestKind& kind = registerKind();
    kind.onEvaluate = passThrough;
    start(makeRoot({makeNode(2), makeNode(3)}, {wire(2, 3)}));
    setInput(21, doubles({4}));
    frame();
    EXPECT_EQ(kind.evaluations, 2);
    EXPECT_EQ(loopOf(32), doubles({4}));

    frame();
    EXPECT_EQ(kind.evaluations, 2);
    EXPECT_EQ(loopOf(32), doubles({4}));

    setInput(21, doubles({6}));
    frame();
    EXPECT_EQ(kind.evaluations, 4);
    EXPECT_EQ(loopOf(32), doubles({6}));
}

TEST_F(EvaluatorTest, KindThatNeverNeedsEvaluatingStillRunsOnceAfterConstructionAndReset) {
    TestKind& kind = registerKind();
    kind.onNeedsEvaluate = [](const State&) { return false; };
    start(makeRoot({makeNode(2)}));
    frame();
    frame();
    EXPECT_EQ(kind.evaluations, 1);
    evaluator->reset();
    frame();
    frame();
    EXPECT_EQ(kind.evaluations, 2);
}

TEST_F(EvaluatorTest, WholePatchCheckRunsOutsideAnySlice) {
    TestKind& kind = registerKind();
    std::vector<std::size_t> indices;
    kind.onNeedsEvaluate = [&](const State& state) {
        indices.push_back(state.loopIndex());
        return true;
    };
    start(makeRoot({makeNode(2)}));
    setInput(21, doubles({1, 2, 3}));
    frame();
    EXPECT_EQ(indices, std::vector<std::size_t>{LoopMaxCount});
    EXPECT_EQ(kind.evaluations, 3);
}

TEST_F(EvaluatorTest, SkippedSliceKeepsLastFramesValue) {
    TestKind& kind = registerKind();
    kind.perSlice = true;
    kind.onNeedsEvaluate = [](const State& state) {
        return state.loopIndex() != 1 || state.info().frameNumber == 1;
    };
    kind.onEvaluate = [](State& state) {
        state.write(0, Value(static_cast<double>(state.loopIndex() * 10 + state.info().frameNumber)));
    };
    start(makeRoot({makeNode(2)}));
    setInput(21, doubles({0, 0, 0}));
    frame();
    EXPECT_EQ(loopOf(22), doubles({1, 11, 21}));
    frame();
    EXPECT_EQ(loopOf(22), doubles({2, 11, 22}));
}

TEST_F(EvaluatorTest, PerSliceKindIsAskedWithEachSlicesState) {
    TestKind& kind = registerKind();
    kind.perSlice = true;
    kind.onNeedsEvaluate = [](const State& state) { return static_cast<double>(state.read(0)) > 1.0; };
    kind.onEvaluate = passThrough;
    start(makeRoot({makeNode(2)}));
    setInput(21, doubles({1, 2}));
    frame(); // first frame: slice 0 runs because the patch was never evaluated, slice 1 because it asks
    EXPECT_EQ(kind.evaluations, 2);
    setInput(21, doubles({5, 0.5}));
    frame();
    EXPECT_EQ(kind.evaluations, 3);
    EXPECT_EQ(loopOf(22), doubles({5, 2}));
}

TEST_F(EvaluatorTest, PerSliceKindThatNeverAsksRunsEverySliceInItsFirstFrameOnly) {
    // Slices after the first of a never-evaluated patch run too; from the next frame on the kind's own
    // check decides, and skipped slices keep last frame's values.
    TestKind& kind = registerKind();
    kind.perSlice = true;
    kind.onNeedsEvaluate = [](const State&) { return false; };
    kind.onEvaluate = [](State& state) {
        state.write(0, Value(static_cast<double>(state.loopIndex() + 1 + 10 * state.info().frameNumber)));
    };
    start(makeRoot({makeNode(2)}));
    setInput(21, doubles({0, 0, 0}));
    frame();
    EXPECT_EQ(kind.evaluations, 3);
    EXPECT_EQ(loopOf(22), doubles({11, 12, 13}));
    frame();
    EXPECT_EQ(kind.evaluations, 3);
    EXPECT_EQ(loopOf(22), doubles({11, 12, 13}));
}

TEST_F(EvaluatorTest, ReadsFollowTheLinksAfterEditsThatRenumberThePorts) {
    TestKind& kind = registerKind();
    kind.onEvaluate = passThrough;
    start(makeRoot({makeNode(2), makeNode(3)}, {wire(2, 3)}));
    setInput(21, doubles({4}));
    frame();
    EXPECT_EQ(loopOf(32), doubles({4}));

    // Node 5 comes first and feeds node 3 instead of node 2: every port moves to another slot.
    composition.setRootPatch(makeRoot({makeNode(5), makeNode(2), makeNode(3)}, {wire(5, 3)}));
    setInput(51, doubles({7, 8}));
    frame();
    EXPECT_EQ(loopOf(22), doubles({4}));
    EXPECT_EQ(loopOf(32), doubles({7, 8}));
    frame();
    EXPECT_EQ(loopOf(32), doubles({7, 8}));
    setInput(51, doubles({9}));
    frame();
    EXPECT_EQ(loopOf(32), doubles({9}));

    // Node 5 leaves: node 3 reads its own default again.
    composition.setRootPatch(makeRoot({makeNode(2), makeNode(3)}));
    frame();
    EXPECT_EQ(loopOf(32), doubles({0}));
    EXPECT_EQ(loopOf(22), doubles({4}));
}

TEST_F(EvaluatorTest, StatefulKindKeepsOneStatePerSlice) {
    TestKind& kind = registerKind();
    kind.live = &live;
    kind.onEvaluate = [](State& state) {
        const auto& previous = static_cast<const CounterState&>(*state.previousState);
        auto& next = static_cast<CounterState&>(*state.nextState);
        next.count = previous.count + 1;
        state.write(0, Value(static_cast<double>(next.count)));
    };
    start(makeRoot({makeNode(2)}));
    setInput(21, doubles({1, 2}));
    frame();
    EXPECT_EQ(loopOf(22), doubles({1, 1}));
    EXPECT_EQ(live, 2);

    setInput(21, doubles({3, 4}));
    frame();
    EXPECT_EQ(loopOf(22), doubles({2, 2}));
    EXPECT_EQ(live, 2);

    setInput(21, doubles({5}));
    frame();
    EXPECT_EQ(loopOf(22), doubles({3}));
    EXPECT_EQ(live, 1);
    EXPECT_EQ(evaluator->stateForPatchSlow(2, 1), nullptr);

    setInput(21, doubles({6, 7}));
    frame();
    EXPECT_EQ(loopOf(22), doubles({4, 1}));

    // An unchanged frame keeps the states as they are.
    frame();
    EXPECT_EQ(static_cast<CounterState*>(evaluator->stateForPatchSlow(2, 0))->count, 4);
    EXPECT_EQ(live, 2);
    evaluator.reset();
    EXPECT_EQ(live, 0);
}

TEST_F(EvaluatorTest, ZeroSlicesEvaluateNothingAndEmptyTheStates) {
    TestKind& kind = registerKind();
    kind.live = &live;
    kind.onEvaluate = [](State& state) { state.write(0, Value(1.0)); };
    start(makeRoot({makeNode(2)}));
    frame();
    EXPECT_EQ(live, 1);
    kind.fixedCount = 0;
    setInput(21, doubles({2}));
    frame();
    EXPECT_EQ(kind.evaluations, 1);
    EXPECT_EQ(loopOf(22), doubles({1}));
    ASSERT_NE(evaluator->statesForPatch(2), nullptr);
    EXPECT_TRUE(evaluator->statesForPatch(2)->empty());
    EXPECT_EQ(live, 0);
}

TEST_F(EvaluatorTest, OversizedSliceCountIsCappedAtLoopMaxCount) {
    TestKind& kind = registerKind();
    kind.fixedCount = 5000;
    start(makeRoot({makeNode(2)}));
    frame();
    EXPECT_EQ(kind.evaluations, static_cast<int>(LoopMaxCount));
}

TEST_F(EvaluatorTest, LoopAwareKindReadsAndWritesWholeLoops) {
    TestKind& kind = registerKind();
    kind.aware = true;
    kind.onEvaluate = [](State& state) {
        const Loop& input = state.readLoop(0);
        state.writeLoop(0, Loop(input.rbegin(), input.rend()));
    };
    start(makeRoot({makeNode(2)}));
    setInput(21, doubles({1, 2, 3}));
    frame();
    EXPECT_EQ(kind.evaluations, 1);
    EXPECT_EQ(loopOf(22), doubles({3, 2, 1}));
}

TEST_F(EvaluatorTest, SliceWritesWinOverAWholeLoopWrittenInTheSameEvaluation) {
    TestKind& kind = registerKind();
    kind.aware = true;
    kind.onEvaluate = [](State& state) {
        state.writeLoop(0, doubles({1, 2, 3}));
        state.write(0, Value(9.0));
    };
    start(makeRoot({makeNode(2)}));
    frame();
    EXPECT_EQ(loopOf(22), doubles({9}));
}

TEST_F(EvaluatorTest, WriteByIdReachesOutputsOfDirectSubpatches) {
    TestKind& group = registerKind(kOtherKind);
    group.onEvaluate = [](State& state) { state.writeById(32, Value(8.0)); };
    registerKind();
    start(makeRoot({makePatch(2, kOtherKind, {}, {}, {makeNode(3)})}));
    frame();
    EXPECT_EQ(loopOf(32), doubles({8}));
}

// ---- The walk over the tree

TEST_F(EvaluatorTest, ChildrenRunInPlanOrderBeforeTheirGroup) {
    TestKind& kind = registerKind();
    kind.onNeedsEvaluate = [](const State&) { return true; };
    // Group 20 holds 30 and 40 with 40 feeding 30; the root holds 10 and 20 with 20 feeding 10.
    Patch inner = makePatch(20, kKind, {}, {makePort(202)}, {makeNode(30), makeNode(40)}, {wire(40, 30)});
    Patch root = makePatch(1, kKind, {}, {}, {makeNode(10), inner}, {Connection{20, 202, 10, 101}});
    start(root);
    frame();
    EXPECT_EQ(kind.evaluated, (std::vector<std::uint64_t>{40, 30, 20, 10, 1}));
    EXPECT_EQ(evaluator->getExecutionOrder(), (std::vector<std::uint64_t>{20, 10, 40, 30}));

    // A subtree handed in directly is walked the same way.
    kind.evaluated.clear();
    EvalPatch& innerEval = composition.rootEvalPatch().subpatches[1];
    evaluator->evaluatePatch(composition.rootEvalPatch(), innerEval);
    EXPECT_EQ(kind.evaluated, (std::vector<std::uint64_t>{40, 30, 20}));
}

TEST_F(EvaluatorTest, UnregisteredKindIsInert) {
    start(makeRoot({makeNode(2, 4242)}));
    setInput(21, doubles({3}));
    frame();
    EXPECT_EQ(loopOf(22), doubles({0}));
}

TEST_F(EvaluatorTest, StatesOfRemovedPatchesAreDroppedWhenThePlanIsRebuilt) {
    TestKind& kind = registerKind();
    kind.live = &live;
    start(makeRoot({makeNode(2), makeNode(3)}));
    frame();
    EXPECT_EQ(live, 2);
    composition.setRootPatch(makeRoot({makeNode(3)}));
    frame();
    EXPECT_EQ(live, 1);
    EXPECT_EQ(evaluator->statesForPatch(2), nullptr);
    ASSERT_NE(evaluator->statesForPatch(3), nullptr);
    // The surviving patch keeps its state and is not evaluated again for the edit alone.
    EXPECT_EQ(kind.evaluations, 2);
}

TEST_F(EvaluatorTest, PatchReturningToTheGraphStartsOver) {
    TestKind& kind = registerKind();
    kind.onNeedsEvaluate = [](const State&) { return false; };
    start(makeRoot({makeNode(2)}));
    frame();
    composition.setRootPatch(makeRoot({}));
    frame();
    composition.setRootPatch(makeRoot({makeNode(2)}));
    frame();
    EXPECT_EQ(kind.evaluations, 2);
}

TEST_F(EvaluatorTest, StatesHandedInAreKept) {
    registerKind();
    start(makeRoot({makeNode(2)}));
    Evaluator::States states;
    states.push_back(std::make_unique<CounterState>(&live, 5));
    evaluator->setStatesForPatch(std::move(states), 77);
    ASSERT_NE(evaluator->stateForPatchSlow(77, 0), nullptr);
    EXPECT_EQ(static_cast<CounterState*>(evaluator->stateForPatchSlow(77, 0))->count, 5);
    EXPECT_EQ(evaluator->stateForPatchSlow(77, 1), nullptr);
    EXPECT_EQ(evaluator->stateForPatchSlow(78, 0), nullptr);
    EXPECT_EQ(evaluator->statesForPatch(78), nullptr);
}

TEST_F(EvaluatorTest, PortCountChangeMakesVariableCountPatchesDirty) {
    TestKind& kind = registerKind();
    const auto withInputs = [](int count, bool variable) {
        std::vector<Port> inputs;
        for (int i = 0; i < count; ++i) {
            inputs.push_back(makePort(21 + static_cast<std::uint64_t>(i)));
        }
        Patch patch = makePatch(2, kKind, inputs, {makePort(29)});
        if (variable) {
            patch.editorData["inputCount"] = Unstructured();
        }
        return patch;
    };
    start(makeRoot({withInputs(2, true)}));
    frame();
    frame();
    EXPECT_EQ(kind.evaluations, 1);
    // A third input with its default value: no input is dirty, but the count changed.
    composition.setRootPatch(makeRoot({withInputs(3, true)}));
    evaluator->beginFrame();
    EXPECT_TRUE(evaluator->isPortCountDirty(composition.rootEvalPatch().subpatches[0]));
    evaluator->evaluatePatch(EvalPatch{}, composition.rootEvalPatch());
    evaluator->endFrame();
    EXPECT_EQ(kind.evaluations, 2);
    frame();
    EXPECT_EQ(kind.evaluations, 2);

    composition.setRootPatch(makeRoot({withInputs(4, false)}));
    evaluator->beginFrame();
    EXPECT_FALSE(evaluator->isPortCountDirty(composition.rootEvalPatch().subpatches[0]));
    evaluator->endFrame();
}

TEST_F(EvaluatorTest, PortCountOfANewPatchIsNotDirty) {
    registerKind();
    start(makeRoot({}));
    frame();
    Patch patch = makeNode(2);
    patch.editorData["inputCount"] = Unstructured();
    composition.setRootPatch(makeRoot({patch}));
    evaluator->beginFrame();
    EXPECT_FALSE(evaluator->isPortCountDirty(composition.rootEvalPatch().subpatches[0]));
    evaluator->endFrame();
}

// ---- Reset

TEST_F(EvaluatorTest, ResetStartsOverFromTheStoredValues) {
    TestKind& kind = registerKind();
    kind.live = &live;
    kind.onEvaluate = [](State& state) {
        auto& next = static_cast<CounterState&>(*state.nextState);
        next.count = static_cast<const CounterState&>(*state.previousState).count + 1;
        state.write(0, Value(static_cast<double>(next.count)));
    };
    composition.setValue(21, Value(1.0));
    start(makeRoot({makeNode(2)}));
    frame();
    setInput(21, doubles({2}));
    frame();
    EXPECT_EQ(loopOf(22), doubles({2}));
    evaluator->addCapturedResource(2, 0, 99);

    evaluator->reset();
    EXPECT_EQ(evaluator->info().frameNumber, 0u);
    EXPECT_EQ(evaluator->capturedResource(2, 0), 0u);
    EXPECT_EQ(live, 0);
    frame();
    EXPECT_EQ(evaluator->info().frameNumber, 1u);
    EXPECT_EQ(loopOf(22), doubles({1}));
    EXPECT_EQ(loopOf(21), doubles({1}));
}

// ---- Renderer input

TEST_F(EvaluatorTest, WithoutRenderersTheCombinedInputIsEmpty) {
    start(makeRoot({}));
    frame();
    const ClientState& combined = evaluator->getClientState();
    EXPECT_TRUE(combined.touches.empty());
    EXPECT_FALSE(combined.mousePosition.has_value());
    EXPECT_FALSE(combined.motion.has_value());
    EXPECT_FALSE(combined.textInput.has_value());
    EXPECT_TRUE(combined.faces.empty());
    EXPECT_EQ(combined.camera, CameraTypeNone);
}

TEST_F(EvaluatorTest, RendererInputsMergeInAscendingRendererOrder) {
    start(makeRoot({}));
    const auto touch = [](std::uint64_t id) {
        Touch t;
        t.id = id;
        return t;
    };
    Face faceA;
    faceA.id = 1;
    Face faceB;
    faceB.id = 2;

    ClientState five;
    five.mousePosition = touch(50);
    five.touches = {touch(1)};
    five.clientButtons.browserBack = true;
    ClientState nine;
    nine.mousePosition = touch(90);
    nine.touches = {touch(2)};
    nine.camera = CameraTypeRearFacing;
    nine.faces = {faceB};
    nine.clientButtons.deviceBack = true;
    evaluator->setClientState(9, nine);
    evaluator->setClientState(5, five);
    EXPECT_TRUE(evaluator->getClientState().touches.empty()); // merged only at the next frame

    frame();
    const ClientState& combined = evaluator->getClientState();
    EXPECT_EQ(combined.mousePosition->id, 50u);
    ASSERT_EQ(combined.touches.size(), 2u);
    EXPECT_EQ(combined.touches[0].id, 1u);
    EXPECT_EQ(combined.touches[1].id, 2u);
    EXPECT_EQ(combined.camera, CameraTypeRearFacing);
    EXPECT_EQ(combined.faces, std::vector<Face>{faceB});
    EXPECT_TRUE(combined.clientButtons.browserBack);
    EXPECT_TRUE(combined.clientButtons.deviceBack);
    EXPECT_FALSE(combined.clientButtons.browserForward);

    five.faces = {faceA};
    evaluator->setClientState(5, five);
    frame();
    EXPECT_EQ(evaluator->getClientState().faces, std::vector<Face>{faceA});

    evaluator->clearClientState(5);
    evaluator->clearClientState(1234);
    frame();
    EXPECT_EQ(evaluator->getClientState().mousePosition->id, 90u);
    EXPECT_EQ(evaluator->getClientState().touches.size(), 1u);
}

TEST_F(EvaluatorTest, PatchesSeeTheCombinedInput) {
    TestKind& kind = registerKind();
    kind.perSlice = true;
    kind.onNeedsEvaluate = [](const State&) { return true; };
    std::size_t seen = 0;
    kind.onEvaluate = [&](State& state) { seen = state.keysDown().size(); };
    start(makeRoot({makeNode(2)}));
    ClientState input;
    input.keysDown = {"a", "b"};
    evaluator->setClientState(3, input);
    frame();
    EXPECT_EQ(seen, 2u);
}

// ---- Focus and text input

TEST_F(EvaluatorTest, FirstClaimOfTheFocusInAFrameWins) {
    start(makeRoot({}));
    evaluator->beginFrame();
    EXPECT_TRUE(evaluator->setFirstResponder(10, 2));
    EXPECT_FALSE(evaluator->setFirstResponder(20, 0));
    EXPECT_FALSE(evaluator->setFirstResponder(10, 2));
    EXPECT_EQ(evaluator->getFirstResponder().patchId, 10u);
    EXPECT_EQ(evaluator->getFirstResponder().loopIndex, 2u);
    EXPECT_EQ(evaluator->getTextInput().layerId, 10u);
    evaluator->endFrame();

    evaluator->beginFrame();
    EXPECT_TRUE(evaluator->setFirstResponder(20, 0));
    EXPECT_TRUE(evaluator->setFirstResponder(0, 0));
    EXPECT_TRUE(evaluator->setFirstResponder(30, 0));
    EXPECT_EQ(evaluator->getFirstResponder().patchId, 30u);
    evaluator->endFrame();
}

TEST_F(EvaluatorTest, FocusThroughTheEvaluationContext) {
    TestKind& kind = registerKind();
    kind.perSlice = true;
    kind.onNeedsEvaluate = [](const State&) { return true; };
    std::vector<std::string> events;
    kind.onEvaluate = [&](State& state) {
        const std::string id = std::to_string(state.patch.identifier);
        if (state.info().frameNumber == 1) {
            events.push_back(id + (state.becomeFirstResponder() ? " took" : " refused"));
            events.push_back(id + (state.updateTextInput("hi", 3) ? " typed" : " not typed"));
        }
        events.push_back(id + (state.isFirstResponder() ? " first" : " not first"));
        events.push_back(id + (state.firstResponderJustChanged() ? " changed" : " unchanged"));
    };
    start(makeRoot({makeNode(2), makeNode(3)}));
    frame();
    frame();
    const std::vector<std::string> expected = {
        "2 took",      "2 typed",     "2 first", "2 unchanged", "3 refused",   "3 not typed",
        "3 not first", "3 unchanged", "2 first", "2 changed",   "3 not first", "3 changed",
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(evaluator->getTextInput(), (RendererTextInputStatus{2, 0, "hi", 3}));
}

TEST_F(EvaluatorTest, FocusSurvivesAGraphEditOnlyWhileItsPatchExists) {
    registerKind();
    start(makeRoot({makeNode(2), makeNode(3)}));
    frame();
    evaluator->beginFrame();
    evaluator->setFirstResponder(3, 0);
    evaluator->setTextInput(RendererTextInputStatus{3, 0, "typed", 1});
    evaluator->endFrame();

    composition.setRootPatch(makeRoot({makeNode(3)}));
    frame();
    EXPECT_EQ(evaluator->getFirstResponder().patchId, 3u);
    EXPECT_EQ(evaluator->getTextInput().text, "typed");

    composition.setRootPatch(makeRoot({makeNode(2)}));
    frame();
    EXPECT_EQ(evaluator->getFirstResponder().patchId, 0u);
    EXPECT_EQ(evaluator->getFirstResponder().frameChanged, 4);
    EXPECT_EQ(evaluator->getTextInput(), RendererTextInputStatus{});
}

// ---- Captured resources

TEST_F(EvaluatorTest, CapturedResourcesAreKeptPerPatchAndIndex) {
    start(makeRoot({}));
    EXPECT_EQ(evaluator->capturedResource(2, 0), 0u);
    evaluator->addCapturedResource(2, 0, 11);
    evaluator->addCapturedResource(2, 0, 12);
    evaluator->addCapturedResource(2, 1, 13);
    EXPECT_EQ(evaluator->capturedResource(2, 0), 12u);
    EXPECT_EQ(evaluator->capturedResource(2, 1), 13u);
    EXPECT_EQ(evaluator->capturedResource(2, 2), 0u);
    EXPECT_EQ(evaluator->capturedResource(3, 0), 0u);
}

// ---- Asynchronous results

TEST_F(EvaluatorTest, ResultsOfOtherThreadsArriveAtTheStartOfTheNextFrame) {
    start(makeRoot({}));
    const auto promise = std::make_shared<AsyncPromise>();
    EvalPatch patch;
    State state(evaluator.get(), &config, patch, patch, evaluator->getRenderHierarchy(), nullptr, &ids,
                nullptr, nullptr);
    const AsyncResolver resolver = state.resolverFor(promise);
    std::thread worker([resolver] { resolver.resolve(1, boost::any(std::string("loaded"))); });
    worker.join();
    EXPECT_EQ(promise->state(), 0);
    frame();
    EXPECT_EQ(promise->state(), 1);
    EXPECT_EQ(boost::any_cast<std::string>(promise->resolvedValue()), "loaded");
}

// ---- Port access

TEST_F(EvaluatorTest, ExplicitIndexReadsWorkAfterTheFrame) {
    TestKind& kind = registerKind();
    kind.onEvaluate = passThrough;
    start(makeRoot({makeNode(2)}));
    setInput(21, doubles({1, 2, 3}));
    frame();
    const EvalPatch& node = composition.rootEvalPatch().subpatches[0];
    EXPECT_EQ(evaluator->valueForOutPort(node.outputs[0], 4), Value(2.0));
    EXPECT_EQ(evaluator->valueForInPort(node.inputs[0], 2), Value(3.0));
    EXPECT_EQ(evaluator->valueForInPort(node, 21, 0), Value(1.0));
    EXPECT_EQ(evaluator->valueForInPort(node, 99, 0), Value(false));
    const Port& record = composition.rootPatch().subpatches[0].outputs[0];
    EXPECT_EQ(evaluator->valueForInPortSlow(record, 1), Value(2.0));
    EXPECT_EQ(evaluator->valueForOutPortSlow(record, 1), Value(2.0));
}

TEST_F(EvaluatorTest, UnknownTagsReadDefaultsAndDropWrites) {
    TestKind& kind = registerKind();
    std::optional<Value> read;
    std::size_t loopSize = 1;
    bool edges = true;
    kind.onEvaluate = [&](State& state) {
        read = state.read(5);
        loopSize = state.readLoop(5).size();
        edges = state.isDirty(5) || state.readRising(5) || state.readFalling(5);
        state.write(5, Value(3.0));
        state.writeLoop(5, doubles({3}));
        state.writeById(999, Value(3.0));
    };
    start(makeRoot({makeNode(2)}));
    frame();
    EXPECT_EQ(read, Value(0.0));
    EXPECT_EQ(loopSize, 0u);
    EXPECT_FALSE(edges);
    EXPECT_EQ(loopOf(22), doubles({0}));
}

TEST_F(EvaluatorTest, RisingAndFallingFollowTheWholePortsChange) {
    TestKind& kind = registerKind();
    kind.perSlice = true;
    kind.onNeedsEvaluate = [](const State&) { return true; };
    std::vector<std::string> edges;
    kind.onEvaluate = [&](State& state) {
        edges.push_back(std::string(state.readRising(0) ? "R" : "-") + (state.readFalling(0) ? "F" : "-"));
    };
    start(makeRoot({makeNode(2)}));
    setInput(21, Loop{Value(false)});
    frame();
    edges.clear();
    setInput(21, Loop{Value(true)});
    frame();
    EXPECT_EQ(edges, std::vector<std::string>{"R-"});
    edges.clear();
    frame();
    EXPECT_EQ(edges, std::vector<std::string>{"--"});
    edges.clear();
    setInput(21, Loop{Value(true), Value(false), Value(true)});
    frame();
    EXPECT_EQ(edges, (std::vector<std::string>{"R-", "-F", "R-"}));
}

TEST_F(EvaluatorTest, LayerSearchIsDepthFirstSublayersBeforeMasks) {
    const auto layer = [](std::uint64_t id, std::uint64_t loopIndex,
                          std::vector<RenderLayerHierarchy> sublayers = {},
                          std::vector<RenderLayerHierarchy> masked = {}) {
        RenderLayerHierarchy node;
        node.layer.id = id;
        node.layer.loopIndex = loopIndex;
        node.sublayers = std::move(sublayers);
        node.maskedLayers = std::move(masked);
        return node;
    };
    const RenderLayerHierarchy hierarchy =
        layer(0, 0, {layer(1, 0, {layer(7, 3)}), layer(7, 4), layer(5, 1)}, {layer(9, 0, {layer(5, 2)})});
    EvalPatch patch;
    const State state(nullptr, nullptr, patch, patch, hierarchy, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(state.getLayerInfo(7)->loopIndex, 3u);
    EXPECT_EQ(state.getLayerInfo(5)->loopIndex, 1u);
    EXPECT_EQ(state.getLayerInfo(9)->id, 9u);
    EXPECT_FALSE(state.getLayerInfo(42).has_value());
}

TEST_F(EvaluatorTest, FirstFrameHasAHierarchyBeforeEvaluating) {
    TestKind& kind = registerKind();
    std::optional<RenderLayer> root;
    kind.onEvaluate = [&](State& state) { root = state.getLayerInfo(0); };
    start(makeRoot({makeNode(2)}));
    frame();
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(*root, RenderLayer{});
}

TEST_F(EvaluatorTest, ResourcesAreRegisteredUnderFreshIds) {
    start(makeRoot({}));
    EvalPatch patch;
    State state(evaluator.get(), &config, patch, patch, evaluator->getRenderHierarchy(),
                composition.resourceManager(), &ids, nullptr, nullptr);
    auto& store = static_cast<MemoryResources&>(*composition.resourceManager());

    EXPECT_EQ(state.resource(nullptr), Value(0.0));
    EXPECT_TRUE(store.stored.empty());

    const auto image = std::make_shared<Resource>(
        std::make_shared<ImageResource>(ResourceFile{}, 0, 1.0, 1.0, 1.0, ResourceFile{}), "image");
    const Value imageValue = state.resource(image);
    EXPECT_EQ(imageValue.type(), TypeImage);
    EXPECT_EQ(state.findResource(static_cast<unsigned long long>(imageValue)), image);

    ResourceFile json;
    const std::string text = R"({"a": 1})";
    json.data.assign(text.begin(), text.end());
    const auto dataFile = std::make_shared<Resource>(
        std::make_shared<DataFileResource>(json, ResourceFile{}, DataFileFormat::Json, text.size()), "data");
    const Value dataValue = state.resource(dataFile);
    EXPECT_EQ(dataValue.type(), TypeUnstructured);
    EXPECT_EQ(dataValue.asUnstructured(), dataFile->asDataFile()->parsed());
    EXPECT_EQ(store.stored.size(), 2u);
}

TEST_F(EvaluatorTest, LogLineListsOutputsNameAndInputs) {
    TestKind& kind = registerKind();
    kind.onEvaluate = passThrough;
    start(makeRoot({makeNode(2), makePatch(3, kKind, {makePort(31, Value(2.5))}, {})}));
    setInput(21, doubles({4}));
    evaluator->setLogLevel(1);
    ::testing::internal::CaptureStdout();
    frame();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("(22[p22]<-4)\tpatch2\t(21[p21]: 4)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("()\tpatch3\t(31[p31]: 2.5)\n"), std::string::npos) << log;
    evaluator->setLogLevel(0);
    ::testing::internal::CaptureStdout();
    frame();
    EXPECT_TRUE(::testing::internal::GetCapturedStdout().empty());
}

TEST_F(EvaluatorTest, SliceAccessOutsideASliceIsAProgrammingError) {
    start(makeRoot({makeNode(2)}));
    frame();
    const EvalPort& input = composition.rootEvalPatch().subpatches[0].inputs[0];
    EXPECT_DEATH(evaluator->currentSliceRead(input), "loopIndex_ < LoopMaxCount");
    EXPECT_DEATH(evaluator->currentSliceWrite(input, Value(1.0)), "loopIndex_ < LoopMaxCount");
}

} // namespace
} // namespace kelvo::engine
