#include "Engine/evaluator/execution_state.h"

#include "Engine/evaluator/evaluation_plan.h"
#include "Engine/evaluator/portmap.h"
#include "counting_allocations.h"
#include "test_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::connect;
using testing::makeNode;
using testing::makePatch;
using testing::makePort;
using testing::wire;

TypeInfo floatWithMaximum(double maximum) {
    TypeInfo typeInfo;
    typeInfo.maximumValue = Value(maximum);
    return typeInfo;
}

// A root patch, its evaluation copy and the plan's linking, as the evaluator sets them up.
struct Graph {
    Patch root;
    EvalPatch eval;
    explicit Graph(Patch patch) : root(std::move(patch)), eval(root) {}

    PortMap link() {
        EvaluationPlan plan = evaluationPlanForGraph(root, eval);
        recordReadsFromForPorts(root, plan.backwardsEdges, plan.portMap);
        return std::move(plan.portMap);
    }
    EvalPort& port(std::uint64_t id) {
        EvalPort* found = createPortMap(eval).find(id);
        EXPECT_NE(found, nullptr) << "port " << id;
        return *found;
    }
};

// Root 1 with: node 2 (in 21, out 22 default 10) feeding node 3 (in 31, at most 5; out 32); node 4 (in 41
// default 7, out 42) unconnected.
Patch chainGraph() {
    return makePatch(
        {.id = 1,
         .subpatches =
             {makePatch({.id = 2, .inputs = {makePort(21)}, .outputs = {makePort(22, Value(10.0))}}),
              makePatch({.id = 3,
                         .inputs = {makePort(31, Value(0.0), floatWithMaximum(5.0))},
                         .outputs = {makePort(32)}}),
              makePatch({.id = 4, .inputs = {makePort(41, Value(7.0))}, .outputs = {makePort(42)}})},
         .connections = {wire(2, 3)}});
}

// One evaluator-style frame boundary over a graph that changed.
void startGraph(ExecutionState& state, Graph& graph) {
    state.setPortMap(graph.link());
    state.setGraphSameAsLastFrame(false);
}

struct WriteCase {
    const char* name;
    std::optional<Loop> stored;
    Loop written;
    bool dirty;
};

class ExecutionStateWrites : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ExecutionStateWrites, MarkThePortDirtyUnlessTheLoopIsEqual) {
    const WriteCase& row = GetParam();
    Graph graph(chainGraph());
    ExecutionState state;
    startGraph(state, graph);
    if (row.stored) {
        state.setLoop(22, *row.stored);
    }
    state.swapPrevious();

    state.setGraphSameAsLastFrame(true);
    state.setLoop(22, row.written);
    EXPECT_EQ(state.isPortDirty(graph.port(31)), row.dirty);
    EXPECT_EQ(state.isPortDirty(graph.port(22)), row.dirty);
}

const double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Rows, ExecutionStateWrites,
    ::testing::Values(
        WriteCase{"EqualLoop", Loop{Value(1.0), Value(2.0)}, Loop{Value(1.0), Value(2.0)}, false},
        WriteCase{"OneMoreElement", Loop{Value(1.0)}, Loop{Value(1.0), Value(1.0)}, true},
        WriteCase{"ChangedElement", Loop{Value(1.0), Value(2.0)}, Loop{Value(1.0), Value(3.0)}, true},
        WriteCase{"FirstWrite", std::nullopt, Loop{Value(1.0)}, true},
        WriteCase{"SameNumberOtherKind", Loop{Value(1.0)}, Loop{Value(1LL)}, true},
        WriteCase{"NaNNeverEqual", Loop{Value(nan)}, Loop{Value(nan)}, true},
        WriteCase{"EmptyAfterEmpty", Loop{}, Loop{}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExecutionState, AnEqualWriteStillStoresTheNewElements) {
    Graph graph(chainGraph());
    ExecutionState state;
    startGraph(state, graph);
    state.setToSingle(22, Value(0.0));
    state.swapPrevious();
    state.setToSingle(22, Value(-0.0));
    EXPECT_FALSE(state.isPortDirty(graph.port(22)));
    EXPECT_TRUE(std::signbit(static_cast<double>(state.get(graph.port(22), 0))));
    EXPECT_FALSE(std::signbit(static_cast<double>(state.getPrevious(graph.port(22), 0))));
}

// anySlotDirty holds exactly while some port of the map is dirty in this frame: the evaluator passes over
// unchanged runs of patches on its word.
TEST(ExecutionState, AnySlotDirtyFollowsEveryWayAPortOfTheMapBecomesDirty) {
    struct Step {
        const char* name;
        std::function<void(ExecutionState&)> change;
        bool dirty; // anySlotDirty after the change
    };
    Graph graph(chainGraph());
    ExecutionState state;
    state.setToSingle(41, Value(4.0)); // before the map: a dirty mark that moves into its slot
    state.setToSingle(99, Value(9.0)); // a port outside every map
    startGraph(state, graph);
    EXPECT_TRUE(state.anySlotDirty()) << "marks carried into the new map";
    state.swapPrevious();
    const Step steps[] = {
        {"nothing written", [](ExecutionState&) {}, false},
        {"an equal loop", [](ExecutionState& s) { s.setToSingle(41, Value(4.0)); }, false},
        {"a port outside the map", [](ExecutionState& s) { s.setToSingle(99, Value(1.0)); }, false},
        {"another loop", [](ExecutionState& s) { s.setToSingle(22, Value(1.0)); }, true},
        {"a number through its slot", [](ExecutionState& s) { s.setNumberAt(s.portMap().slotOf(32), 2.0); },
         true},
        {"a cleared port", [](ExecutionState& s) { s.clearValue(41); }, true},
        {"an override",
         [](ExecutionState& s) {
             s.setOverrideValues({{31, Value(1.0)}});
         },
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(state);
        EXPECT_EQ(state.anySlotDirty(), step.dirty);
        bool some = false;
        for (std::uint32_t slot = 0; slot < state.slotCount(); ++slot) {
            some = some || state.dirtyAt(slot);
        }
        EXPECT_EQ(some, step.dirty) << "anySlotDirty and dirtyAt agree";
        state.swapPrevious();
        EXPECT_FALSE(state.anySlotDirty()) << "a new frame starts clean";
    }
}

TEST(ExecutionState, SetValuesOnlyAddsAndOverwrites) {
    ExecutionState state;
    state.setValues({{2, Value(2.0)}, {3, Value(3.0)}});
    state.setValues({{1, Value(1.0)}, {2, Value(20.0)}});
    Graph graph(makePatch({.id = 9, .inputs = {makePort(1), makePort(2), makePort(3)}}));
    state.setPortMap(graph.link());
    EXPECT_EQ(state.getLoop(graph.port(1)), (Loop{Value(1.0)}));
    EXPECT_EQ(state.getLoop(graph.port(2)), (Loop{Value(20.0)}));
    EXPECT_EQ(state.getLoop(graph.port(3)), (Loop{Value(3.0)}));
}

TEST(ExecutionState, ClearValueOfAStoredPortMarksItAndFallsBackToTheDefault) {
    Graph graph(chainGraph());
    ExecutionState state;
    startGraph(state, graph);
    state.setToSingle(41, Value(1.0));
    state.swapPrevious();
    state.setGraphSameAsLastFrame(true);

    state.clearValue(41);
    EXPECT_TRUE(state.isPortDirty(graph.port(41)));
    EXPECT_EQ(state.get(graph.port(41), 0), Value(7.0));

    state.clearValue(21); // never written
    EXPECT_FALSE(state.isPortDirty(graph.port(21)));
}

TEST(ExecutionState, OverrideWinsOverConnectionButNotForItsReaders) {
    Graph graph(chainGraph());
    ExecutionState state;
    startGraph(state, graph);
    state.setToSingle(22, Value(1.0));
    state.setOverrideValues({{31, Value(3.0)}, {22, Value(4.0)}});

    EXPECT_EQ(state.get(graph.port(31), 0), Value(3.0));
    EXPECT_EQ(state.get(graph.port(22), 0), Value(4.0));
    state.setOverrideValues({{22, Value(4.0)}});
    // 31 reads 22's stored loop, not 22's override.
    EXPECT_EQ(state.get(graph.port(31), 0), Value(1.0));
}

TEST(ExecutionState, DroppingOverridesMarksNothing) {
    Graph graph(chainGraph());
    ExecutionState state;
    startGraph(state, graph);
    state.setOverrideValues({{41, Value(3.0)}});
    state.swapPrevious();
    state.setGraphSameAsLastFrame(true);
    EXPECT_FALSE(state.isPortDirty(graph.port(41)));

    state.setOverrideValues({});
    EXPECT_FALSE(state.isPortDirty(graph.port(41)));
    EXPECT_EQ(state.get(graph.port(41), 0), Value(7.0));
    EXPECT_EQ(state.getPrevious(graph.port(41), 0), Value(3.0));
}

TEST(ExecutionState, UnwrittenSourcesReadTheirDefaultCastToTheReader) {
    Graph graph(chainGraph());
    ExecutionState state;
    startGraph(state, graph);
    EXPECT_EQ(state.get(graph.port(41), 0), Value(7.0));
    // 22's default 10 read through 31, whose maximum is 5.
    EXPECT_EQ(state.get(graph.port(31), 0), Value(5.0));
    EXPECT_EQ(state.getLoop(graph.port(31)), (Loop{Value(10.0)}));
    EXPECT_EQ(state.castValueToTypeOfPort(Value(9.0), 31), Value(5.0));
    EXPECT_EQ(state.castValueToTypeOfPort(Value(9.0), 999), Value(9.0));
}

TEST(ExecutionState, GetSlowOfAnUnknownPortIsTheSharedEmptyLoop) {
    Graph graph(chainGraph());
    ExecutionState state;
    EXPECT_EQ(&state.getSlow(makePort(21)), &nullLoop()); // no port map yet
    startGraph(state, graph);
    EXPECT_EQ(&state.getSlow(makePort(999)), &nullLoop());
    state.setToSingle(22, Value(2.0));
    EXPECT_EQ(state.getSlow(makePort(31)), (Loop{Value(2.0)}));
}

TEST(ExecutionState, PreviousFrameLoopsFollowEachSwap) {
    Graph graph(chainGraph());
    ExecutionState state;
    startGraph(state, graph);
    const EvalPort& out = graph.port(22);
    state.setToSingle(22, Value(1.0));
    state.swapPrevious();

    state.setGraphSameAsLastFrame(true);
    state.setToSingle(22, Value(2.0));
    EXPECT_EQ(state.getPrevious(out), (Loop{Value(1.0)}));
    EXPECT_EQ(state.getLoop(out), (Loop{Value(2.0)}));
    state.swapPrevious();

    // Not written in this frame: the loop stays and equals the previous one.
    state.setGraphSameAsLastFrame(true);
    EXPECT_EQ(state.getLoop(out), (Loop{Value(2.0)}));
    EXPECT_EQ(state.getPrevious(out), (Loop{Value(2.0)}));
    EXPECT_FALSE(state.isPortDirty(graph.port(31)));
    state.swapPrevious();

    state.setToSingle(22, Value(2.0));
    EXPECT_FALSE(state.isPortDirty(graph.port(31)));
    state.setToSingle(22, Value(3.0));
    EXPECT_TRUE(state.isPortDirty(graph.port(31)));
    EXPECT_EQ(state.getPrevious(out), (Loop{Value(2.0)}));
}

TEST(ExecutionState, AfterAGraphChangeNewPortsCompareWithTheirDefault) {
    Graph first(chainGraph());
    ExecutionState state;
    startGraph(state, first);
    state.setToSingle(22, Value(1.0));
    state.swapPrevious();

    // Node 5 joins, fed by node 2.
    Patch next = chainGraph();
    std::vector<Patch> children(next.subpatches.begin(), next.subpatches.end());
    children.push_back(makeNode(5));
    std::vector<Connection> connections(next.connections.begin(), next.connections.end());
    connections.push_back(wire(2, 5));
    Graph second(makePatch({.id = 1, .subpatches = children, .connections = connections}));
    startGraph(state, second);

    // 51 did not exist: its previous reading is its own default (0), its current one 22's stored 1.
    EXPECT_EQ(state.getPrevious(second.port(51)), (Loop{Value(0.0)}));
    EXPECT_TRUE(state.isPortDirty(second.port(51)));
    // 31 existed and read the same stored loop: unchanged, and its previous reading went through the old map.
    EXPECT_FALSE(state.isPortDirty(second.port(31)));
    EXPECT_EQ(state.getPrevious(second.port(31)), (Loop{Value(1.0)}));
}

TEST(ExecutionState, ValuesFollowPortIdsAcrossGraphs) {
    ExecutionState state;
    state.setToSingle(41, Value(4.0)); // before any port map
    Graph with(chainGraph());
    startGraph(state, with);
    EXPECT_EQ(state.get(with.port(41), 0), Value(4.0));
    state.swapPrevious();

    Graph without(makePatch({.id = 1, .subpatches = {makeNode(2)}}));
    startGraph(state, without);
    state.swapPrevious();
    Graph again(chainGraph());
    startGraph(state, again);
    EXPECT_EQ(state.get(again.port(41), 0), Value(4.0));
    EXPECT_FALSE(state.isPortDirty(again.port(41)));
}

TEST(ExecutionState, PortsOfAnEarlierGraphStillReadAndWriteTheirOwnIds) {
    // The ports of the first graph keep the slots of its map; after an edit that removes node 2 and adds
    // nodes 5 and 6 in front, those numbers belong to other ids, or to no slot at all.
    Graph first(chainGraph());
    ExecutionState state;
    startGraph(state, first);
    state.setToSingle(22, Value(2.0));
    state.setToSingle(first.port(42), Value(4.0));
    state.swapPrevious();
    const EvalPort& old22 = first.port(22);
    const EvalPort& old31 = first.port(31);
    const EvalPort& old42 = first.port(42);

    Graph second(makePatch({.id = 1,
                            .subpatches = {makeNode(5), makeNode(6), makeNode(3), makeNode(4)},
                            .connections = {wire(5, 3)}}));
    startGraph(state, second);
    ASSERT_EQ(old22.slot, second.port(52).slot) << "the test needs reused slot numbers";
    ASSERT_EQ(old42.slot, second.port(32).slot);
    state.setToSingle(second.port(52), Value(5.0));
    state.setToSingle(32, Value(9.0));

    // Old ports read what is stored under their ids, new ports under theirs.
    EXPECT_EQ(state.getLoop(old22), (Loop{Value(2.0)}));
    EXPECT_EQ(state.getLoop(old31), (Loop{Value(2.0)})) << "the old link still points at 22";
    EXPECT_EQ(state.getLoop(old42), (Loop{Value(4.0)}));
    EXPECT_EQ(state.getLoop(second.port(42)), (Loop{Value(4.0)}));
    EXPECT_EQ(state.getLoop(second.port(31)), (Loop{Value(5.0)}));
    EXPECT_EQ(state.getLoop(second.port(32)), (Loop{Value(9.0)}));

    // A write through an old port lands under its id, among the strays for a port that left.
    state.setToSingle(old22, Value(3.0));
    state.setLoop(old42, Loop{Value(6.0), Value(7.0)});
    EXPECT_EQ(state.getLoop(second.port(52)), (Loop{Value(5.0)}));
    EXPECT_EQ(state.getLoop(second.port(32)), (Loop{Value(9.0)}));
    EXPECT_EQ(state.getLoop(second.port(42)), (Loop{Value(6.0), Value(7.0)}));
    EXPECT_EQ(state.getLoop(old22), (Loop{Value(3.0)}));
    state.swapPrevious();

    // Node 2 returns: its stored value follows its id into the new map.
    Graph third(chainGraph());
    startGraph(state, third);
    EXPECT_EQ(state.getLoop(third.port(31)), (Loop{Value(3.0)}));
    EXPECT_EQ(state.getLoop(third.port(42)), (Loop{Value(6.0), Value(7.0)}));
    EXPECT_EQ(state.getLoop(second.port(52)), (Loop{Value(5.0)}));
    state.swapPrevious();

    // A smaller graph: old slot numbers past its end still find their ids.
    Graph fourth(makePatch({.id = 1, .subpatches = {makeNode(3)}}));
    startGraph(state, fourth);
    ASSERT_GE(old42.slot, 2u);
    EXPECT_EQ(state.getLoop(old42), (Loop{Value(6.0), Value(7.0)}));
    EXPECT_EQ(state.getLoop(old22), (Loop{Value(3.0)}));
}

TEST(ExecutionState, ReplaceValueMarksOnlyChangedPortsAndKeepsThePreviousLoops) {
    Graph graph(chainGraph());
    ExecutionState state;
    startGraph(state, graph);
    state.setLoop(22, Loop{Value::Image(5), Value(1.0), Value::Image(5)});
    state.setToSingle(41, Value::Video(5));
    state.swapPrevious();
    state.setGraphSameAsLastFrame(true);

    state.replaceValue(Value::Image(5), Value::Image(6));
    EXPECT_EQ(state.getLoop(graph.port(22)), (Loop{Value::Image(6), Value(1.0), Value::Image(6)}));
    EXPECT_EQ(state.getPrevious(graph.port(22)), (Loop{Value::Image(5), Value(1.0), Value::Image(5)}));
    EXPECT_TRUE(state.isPortDirty(graph.port(31)));
    EXPECT_FALSE(state.isPortDirty(graph.port(41)));
    EXPECT_EQ(state.get(graph.port(41), 0), Value::Video(5));
}

// A and B feed each other; the connection into A's input closes the cycle.
Patch cycleGraph() {
    return makePatch(
        {.id = 1, .subpatches = {makeNode(2), makeNode(3)}, .connections = {wire(2, 3), wire(3, 2)}});
}

TEST(ExecutionState, AnInputBehindABackwardsEdgeIsDirtyEveryFrame) {
    Graph graph(cycleGraph());
    ExecutionState state;
    startGraph(state, graph);
    state.swapPrevious();
    for (int frame = 0; frame < 3; ++frame) {
        state.setGraphSameAsLastFrame(true);
        EXPECT_TRUE(graph.port(31).readsFromBackwardsEdge);
        EXPECT_TRUE(state.isPortDirty(graph.port(31)));
        EXPECT_FALSE(state.isPortDirty(graph.port(21)));
        state.swapPrevious();
    }
}

TEST(ExecutionState, ASteadyFrameAllocatesNothing) {
    Graph graph(chainGraph());
    ExecutionState state;
    startGraph(state, graph);
    std::vector<const EvalPort*> ports;
    for (const std::uint64_t id : {21, 22, 31, 32, 41, 42}) {
        ports.push_back(&graph.port(id));
    }
    Loop loop{Value(0.0), Value(0.0)};
    bool allDirty = true;
    bool readsWritten = true;
    const auto frame = [&](double value) {
        state.setGraphSameAsLastFrame(true);
        loop[0] = Value(value);
        for (const EvalPort* port : ports) {
            state.setLoop(port->identifier, loop);
        }
        for (const EvalPort* port : ports) {
            allDirty = allDirty && state.isPortDirty(*port);
            readsWritten = readsWritten && state.get(*port, 0) == Value(value);
        }
        state.swapPrevious();
    };
    // Two frames fill both loop buffers of every port.
    frame(0.25);
    frame(0.5);
    testing::countingAllocations = true;
    testing::allocationCount = 0;
    for (int i = 3; i < 10; ++i) {
        frame(static_cast<double>(i) / 4.0); // below port 31's maximum
    }
    testing::countingAllocations = false;
    EXPECT_EQ(testing::allocationCount, 0u);
    EXPECT_TRUE(allDirty);
    EXPECT_TRUE(readsWritten);
}

// Loops of every form the store keeps (single values inline, loops of one scalar kind packed, the rest
// boxed) read back as written, now and as the previous frame, and compare with each other by value.
TEST(ExecutionState, EveryFormOfLoopReadsBackAsWritten) {
    const std::vector<std::pair<const char*, Loop>> loops = {
        {"empty", Loop{}},
        {"number", Loop{Value(-0.0)}},
        {"integer", Loop{Value(7LL)}},
        {"truth", Loop{Value(true)}},
        {"image", Loop{Value::Image(9)}},
        {"model", Loop{Value::Model(9)}},
        {"numbers", Loop{Value(1.5), Value(nan), Value(-2.0)}},
        {"integers", Loop{Value(1LL), Value(-1LL), Value(std::numeric_limits<long long>::min())}},
        {"truths", Loop{Value(false), Value(true)}},
        {"videos", Loop{Value::Video(1), Value::Video(2)}},
        {"mixed numbers and integers", Loop{Value(1.0), Value(1LL)}},
        {"vector", Loop{Value(FloatVec2{1, 2})}},
        {"texts", Loop{Value("a"), Value("b")}},
    };
    const auto same = [](const Loop& a, const Loop& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t at = 0; at < a.size(); ++at) {
            if (a[at].type() != b[at].type() || to_string(a[at]) != to_string(b[at])) {
                return false;
            }
            if (a[at].type() == TypeFloat &&
                std::signbit(static_cast<double>(a[at])) != std::signbit(static_cast<double>(b[at]))) {
                return false;
            }
        }
        return true;
    };
    for (const auto& [firstName, first] : loops) {
        for (const auto& [secondName, second] : loops) {
            SCOPED_TRACE(std::string(firstName) + " then " + secondName);
            Graph graph(chainGraph());
            ExecutionState state;
            startGraph(state, graph);
            state.setLoop(22, first);
            state.swapPrevious();
            state.setGraphSameAsLastFrame(true);
            state.setLoop(22, second);
            EXPECT_TRUE(same(state.getLoop(graph.port(22)), second));
            EXPECT_TRUE(same(state.getPrevious(graph.port(22)), first));
            // Dirty exactly when the loops differ by Value equality (NaN never equals).
            EXPECT_EQ(state.isPortDirty(graph.port(31)), first != second);
            state.swapPrevious();
            EXPECT_TRUE(same(state.getPrevious(graph.port(22)), second));
            EXPECT_FALSE(state.isPortDirty(graph.port(31)));
        }
    }
}

// The two buffers of a port share its cold record, one place each: whatever forms follow each other over
// frames, with several writes in a frame and views taken of both loops in between, the previous frame's
// loop and a view taken of it stay intact, for a port of the map and for one outside it.
TEST(ExecutionState, LoopsOfChangingFormsKeepThePreviousFrameIntact) {
    const std::vector<std::pair<const char*, Loop>> loops = {
        {"number", Loop{Value(1.0)}},
        {"integer", Loop{Value(2LL)}},
        {"numbers", Loop{Value(1.5), Value(2.5)}},
        {"integers", Loop{Value(3LL), Value(4LL), Value(5LL)}},
        {"texts", Loop{Value("a"), Value("b")}},
        {"nothing", Loop{}},
    };
    for (const std::uint64_t portId : {22ULL, 99ULL}) {
        for (const auto& [firstName, first] : loops) {
            for (const auto& [secondName, second] : loops) {
                for (const auto& [thirdName, third] : loops) {
                    SCOPED_TRACE(std::to_string(portId) + ": " + firstName + ", then " + secondName +
                                 " and " + thirdName);
                    Graph graph(chainGraph());
                    ExecutionState state;
                    startGraph(state, graph);
                    EvalPort port;
                    port.identifier = portId;
                    state.setLoop(portId, first);
                    state.swapPrevious();
                    state.setGraphSameAsLastFrame(true);
                    // Views of the stored loop before and after the frame's first write.
                    const Loop& before = state.getLoop(port);
                    state.setLoop(portId, second);
                    const Loop& current = state.getLoop(port);
                    EXPECT_EQ(current, second);
                    EXPECT_EQ(state.getPrevious(port), first);
                    EXPECT_EQ(before, first) << "a view of the previous frame's loop";
                    state.setLoop(portId, third);
                    EXPECT_EQ(state.getLoop(port), third);
                    EXPECT_EQ(state.getPrevious(port), first);
                    EXPECT_EQ(before, first);
                    state.swapPrevious();

                    // Not written: both read the last loop; then written again.
                    EXPECT_EQ(state.getPrevious(port), third);
                    EXPECT_EQ(state.getLoop(port), third);
                    state.setLoop(portId, first);
                    EXPECT_EQ(state.getLoop(port), first);
                    EXPECT_EQ(state.getPrevious(port), third);
                    state.swapPrevious();
                    state.setLoop(portId, second);
                    EXPECT_EQ(state.getPrevious(port), first);
                    EXPECT_EQ(state.getLoop(port), second);
                }
            }
        }
    }
}

struct ObservedCase {
    const char* name;
    std::vector<std::pair<std::uint64_t, Loop>> stored;
    std::uint64_t visible;
    std::size_t loopIndex;
    std::optional<Value> value;
    std::optional<std::int64_t> loopCount;
};

class ExecutionStateObserved : public ::testing::TestWithParam<ObservedCase> {};

TEST_P(ExecutionStateObserved, ReportsStoredValuesOfTheSource) {
    const ObservedCase& row = GetParam();
    Graph graph(chainGraph());
    ExecutionState state;
    startGraph(state, graph);
    for (const auto& [port, loop] : row.stored) {
        state.setLoop(port, loop);
    }
    const ObservedValues observed = state.getObservedValues({row.visible}, {}, row.loopIndex);
    const auto value = observed.values.find(row.visible);
    ASSERT_EQ(value != observed.values.end(), row.value.has_value());
    if (row.value) {
        EXPECT_EQ(value->second, *row.value);
    }
    const auto count = observed.loopCounts.find(row.visible);
    ASSERT_EQ(count != observed.loopCounts.end(), row.loopCount.has_value());
    if (row.loopCount) {
        EXPECT_EQ(count->second, *row.loopCount);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExecutionStateObserved,
    ::testing::Values(
        ObservedCase{
            "LoopOfSourceWithCount", {{22, {Value(1.0), Value(2.0), Value(3.0)}}}, 31, 4, Value(2.0), 3},
        ObservedCase{"SingleValueHasNoCount", {{22, {Value(9.0)}}}, 22, 0, Value(9.0), std::nullopt},
        ObservedCase{"CastWithTheSourceType", {{22, {Value(9.0)}}}, 31, 0, Value(9.0), std::nullopt},
        ObservedCase{"NothingStored", {}, 31, 0, std::nullopt, std::nullopt},
        ObservedCase{"OwnLoopWhenSourceHasNone", {{31, {Value(4.0), Value(6.0)}}}, 31, 3, Value(6.0), 2},
        ObservedCase{"OwnLoopMustBeTrue", {{31, {Value(0.0)}}}, 31, 0, std::nullopt, std::nullopt},
        ObservedCase{"UnmappedPortTrueValue", {{999, {Value(2.0)}}}, 999, 0, Value(2.0), std::nullopt},
        ObservedCase{"UnmappedPortFalseValue", {{999, {Value(0.0)}}}, 999, 0, std::nullopt, std::nullopt},
        ObservedCase{"UnmappedPortEmptyText", {{999, {Value("")}}}, 999, 0, std::nullopt, std::nullopt},
        ObservedCase{"EmptyLoop", {{22, {}}}, 31, 0, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExecutionState, ObservedFullLoopsComeFromTheSourceOfMappedPorts) {
    Graph graph(chainGraph());
    ExecutionState state;
    startGraph(state, graph);
    state.setLoop(22, {Value(1.0), Value(2.0)});
    state.setLoop(41, {});
    state.setLoop(999, {Value(1.0)});
    const ObservedValues observed = state.getObservedValues({}, {31, 41, 42, 999}, 0);
    EXPECT_EQ(observed.fullLoops, (std::map<std::uint64_t, Loop>{{31, {Value(1.0), Value(2.0)}}, {41, {}}}));
    EXPECT_TRUE(observed.values.empty());
}

} // namespace
} // namespace kelvo::engine
