#include "Engine/evaluator/evaluation_plan.h"

#include "test_graph.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvo::engine {
namespace {

using testing::connect;
using testing::makeNode;
using testing::makePatch;
using testing::makePort;
using testing::wire;

using Ids = std::vector<std::uint64_t>;

ModelLayer layer(std::uint64_t id, std::vector<ModelLayer> sublayers = {},
                 std::vector<ModelLayer> masked = {}) {
    ModelLayer node;
    node.identifier = id;
    node.sublayers = std::move(sublayers);
    node.maskedLayers = std::move(masked);
    return node;
}

EvaluationPlan planOf(const Patch& root) {
    EvalPatch eval(root);
    return evaluationPlanForGraph(root, eval);
}

TEST(EvaluationPlan, ARootWithoutSubpatchesHasAnEmptyPlanButAPortMap) {
    const Patch root = makeNode(1);
    EvalPatch eval(root);
    const EvaluationPlan plan = evaluationPlanForGraph(root, eval);
    EXPECT_TRUE(plan.solutions.empty());
    EXPECT_TRUE(plan.backwardsEdges.empty());
    EXPECT_TRUE(plan.executionOrder.empty());
    EXPECT_EQ(plan.portMap.size(), 2u);
    EXPECT_EQ(plan.portMap.find(11), &eval.inputs[0]);
}

TEST(EvaluationPlan, TwoPatchesFeedingEachOtherGiveOneBackwardsEdge) {
    const Patch root = makePatch(
        {.id = 1, .subpatches = {makeNode(2), makeNode(3)}, .connections = {wire(2, 3), wire(3, 2)}});
    const EvaluationPlan plan = planOf(root);
    const SubgraphSolution& solution = plan.solutions.at(1);
    EXPECT_EQ(solution.seeds, (Ids{2, 3}));
    EXPECT_EQ(solution.order, (Ids{3, 2}));
    EXPECT_EQ(solution.backwardsEdges, (std::vector<Connection>{wire(2, 3)}));
    EXPECT_EQ(solution.childIndices, (std::vector<std::uint32_t>{1, 0}));
    EXPECT_EQ(plan.backwardsEdges, (ConnectionSet{wire(2, 3)}));
    EXPECT_EQ(plan.executionOrder, (Ids{3, 2}));
}

TEST(EvaluationPlan, APatchFeedingItselfIsOrderedOnce) {
    const Patch root = makePatch({.id = 1, .subpatches = {makeNode(2)}, .connections = {wire(2, 2)}});
    const EvaluationPlan plan = planOf(root);
    EXPECT_EQ(plan.solutions.at(1).order, (Ids{2}));
    EXPECT_EQ(plan.backwardsEdges, (ConnectionSet{wire(2, 2)}));
}

TEST(EvaluationPlan, TheGroupsOwnInputIsNoBackwardsEdgeAndNotOrdered) {
    const Patch root = makePatch({.id = 1,
                                  .inputs = {makePort(100)},
                                  .subpatches = {makeNode(2)},
                                  .connections = {connect(1, 100, 2, 21)}});
    const EvaluationPlan plan = planOf(root);
    EXPECT_EQ(plan.solutions.at(1).order, (Ids{2}));
    EXPECT_TRUE(plan.backwardsEdges.empty());
}

TEST(EvaluationPlan, LayersComeFirstInPostOrderThenSinksThenTheRest) {
    // Layers: root 0 -> [5 -> [6], 4] with 7 masked by 5 (not walked). 2 feeds 3 (a sink); 8 is isolated.
    const Patch root = makePatch({.id = 1,
                                  .subpatches = {makeNode(2), makeNode(3), makeNode(4), makeNode(5),
                                                 makeNode(6), makeNode(7), makeNode(8)},
                                  .connections = {wire(2, 3), wire(4, 7), wire(5, 7), wire(6, 7)},
                                  .layers = layer(0, {layer(5, {layer(6)}, {layer(7)}), layer(4)})});
    const EvaluationPlan plan = planOf(root);
    const SubgraphSolution& solution = plan.solutions.at(1);
    EXPECT_EQ(solution.seeds, (Ids{6, 5, 4, 3, 7, 8, 2, 3, 4, 5, 6, 7, 8}));
    // 2 feeds only the sink 3 and comes right before it, not at its own place.
    EXPECT_EQ(solution.order, (Ids{6, 5, 4, 2, 3, 7, 8}));
}

TEST(EvaluationPlan, ANonZeroLayerRootIsASeedToo) {
    const Patch root = makePatch({.id = 1, .subpatches = {makeNode(2), makeNode(3)}, .layers = layer(3)});
    EXPECT_EQ(findSeeds(root), (Ids{3, 2, 3, 2, 3}));
}

TEST(EvaluationPlan, NestedGroupsAreOrderedGroupByGroupInPreOrder) {
    const Patch inner =
        makePatch({.id = 20, .subpatches = {makeNode(21), makeNode(22)}, .connections = {wire(22, 21)}});
    const Patch other = makePatch({.id = 30, .subpatches = {makeNode(31)}});
    const Patch root = makePatch(
        {.id = 1, .subpatches = {inner, makeNode(2), other}, .connections = {connect(20, 0, 2, 21)}});
    const EvaluationPlan plan = planOf(root);
    EXPECT_EQ(plan.solutions.size(), 3u);
    EXPECT_EQ(plan.executionOrder, (Ids{20, 2, 30, 22, 21, 31}));
    EXPECT_EQ(plan.solutions.at(20).order, (Ids{22, 21}));
}

TEST(EvaluationPlan, AnEqualBackwardsEdgeOfTwoGroupsIsStoredOnce) {
    const Patch a = makePatch({.id = 10, .subpatches = {makeNode(2)}, .connections = {wire(2, 2)}});
    const Patch b = makePatch({.id = 11, .subpatches = {makeNode(2)}, .connections = {wire(2, 2)}});
    const EvaluationPlan plan = planOf(makePatch({.id = 1, .subpatches = {a, b}}));
    EXPECT_EQ(plan.solutions.at(10).backwardsEdges.size(), 1u);
    EXPECT_EQ(plan.solutions.at(11).backwardsEdges.size(), 1u);
    EXPECT_EQ(plan.backwardsEdges.size(), 1u);
}

TEST(EvaluationPlan, IdsNamingNoPatchAreSkipped) {
    // A layer without its patch and a connection from a patch that does not exist.
    const Patch root = makePatch({.id = 1,
                                  .subpatches = {makeNode(2)},
                                  .connections = {connect(77, 772, 2, 21)},
                                  .layers = layer(0, {layer(99)})});
    const EvaluationPlan plan = planOf(root);
    EXPECT_EQ(plan.solutions.at(1).seeds, (Ids{99, 2, 2}));
    EXPECT_EQ(plan.solutions.at(1).order, (Ids{2}));
    EXPECT_TRUE(plan.backwardsEdges.empty());
}

TEST(EvaluationPlan, ASourceDeeperInTheTreeIsOrderedButNotAChild) {
    // A broken document: the group's connection comes from a grandchild.
    const Patch group = makePatch({.id = 3, .subpatches = {makeNode(4)}});
    const Patch root = makePatch({.id = 1, .subpatches = {group, makeNode(2)}, .connections = {wire(4, 2)}});
    const EvaluationPlan plan = planOf(root);
    const SubgraphSolution& solution = plan.solutions.at(1);
    EXPECT_EQ(solution.order, (Ids{3, 4, 2}));
    EXPECT_EQ(solution.childIndices, (std::vector<std::uint32_t>{0, 1}));
}

TEST(EvaluationPlan, TopologicalSearchFollowsTheGivenSeeds) {
    const Patch root = makePatch(
        {.id = 1, .subpatches = {makeNode(2), makeNode(3)}, .connections = {wire(2, 3), wire(3, 2)}});
    const auto [order, backwardsEdges] = topological_dfs_incoming_consumers({3}, root);
    EXPECT_EQ(order, (Ids{2, 3}));
    EXPECT_EQ(backwardsEdges, (std::vector<Connection>{wire(3, 2)}));
}

TEST(EvaluationPlan, ALongChainNeedsNoDeepNativeStack) {
    // 100,000 patches, each fed by the next: the search from the first walks the whole chain at once.
    constexpr std::uint64_t count = 100000;
    std::vector<Patch> children;
    std::vector<Connection> connections;
    children.reserve(count);
    for (std::uint64_t id = 1; id <= count; ++id) {
        children.push_back(makeNode(id));
        if (id > 1) {
            connections.push_back(wire(id, id - 1));
        }
    }
    const Patch root = makePatch({.id = 1000000, .subpatches = children, .connections = connections});
    const EvaluationPlan plan = planOf(root);
    const Ids& order = plan.solutions.at(1000000).order;
    ASSERT_EQ(order.size(), count);
    EXPECT_EQ(order.front(), count);
    EXPECT_EQ(order.back(), 1u);
    EXPECT_TRUE(plan.backwardsEdges.empty());
}

TEST(EvaluationPlan, PortsAreNumberedInEvaluationOrder) {
    // Listed 3, 2, 4 with 2 feeding 3: the plan evaluates 2, 3 (the sink), then the isolated 4, and the
    // group itself last. A second port 21, inside 4, shares the slot of the port met first in pre-order
    // (2's).
    const Patch four =
        makePatch({.id = 4, .inputs = {makePort(41), makePort(21)}, .outputs = {makePort(42)}});
    const Patch root = makePatch({.id = 1,
                                  .inputs = {makePort(11)},
                                  .subpatches = {makeNode(3), makeNode(2), four},
                                  .connections = {wire(2, 3)}});
    EvalPatch eval(root);
    const EvaluationPlan plan = evaluationPlanForGraph(root, eval);
    ASSERT_EQ(plan.solutions.at(1).order, (Ids{2, 3, 4}));
    std::vector<std::uint64_t> slots;
    for (EvalPort* port : plan.portMap.ports()) {
        slots.push_back(port->identifier);
    }
    EXPECT_EQ(slots, (Ids{21, 22, 31, 32, 41, 42, 11}));
    EXPECT_EQ(plan.portMap.find(21), &eval.subpatches[1].inputs[0]);
    EXPECT_EQ(eval.subpatches[2].inputs[1].slot, plan.portMap.slotOf(21));
    for (EvalPort* port : plan.portMap.ports()) {
        EXPECT_EQ(plan.portMap.port(port->slot), port);
    }
}

// Where a port id repeats, each port resolves to the port that holds the id in a pre-order map, whatever
// the order the plan evaluates the patches in.
struct RepeatedPortCase {
    const char* name;
    Patch root;
    std::uint64_t repeatedId;
    // The holder of the repeated id: the position of its patch among the root's subpatches, whether it is
    // an output, and its position among those ports.
    std::size_t holderPatch;
    bool holderIsOutput;
    std::size_t holderPort;
    Ids slotOrder; // the ports' ids by slot
};

std::vector<RepeatedPortCase> repeatedPortCases() {
    // 2 feeds 3, so 2 is evaluated before 3, which is listed (and met in pre-order) first. The repeated ids
    // take part in no connection.
    const Patch two = makePatch({.id = 2, .inputs = {makePort(21), makePort(32)}, .outputs = {makePort(22)}});
    const Patch unevaluated =
        makePatch({.id = 2, .inputs = {makePort(51)}, .outputs = {makePort(52)}}); // repeats patch id 2
    const Patch five = makePatch({.id = 5, .inputs = {makePort(51)}, .outputs = {makePort(53)}});
    return {
        {"HeldByAPatchEvaluatedLater",
         makePatch({.id = 1, .subpatches = {makeNode(3), two}, .connections = {wire(2, 3)}}),
         32,
         0,
         true,
         0,
         {21, 22, 31, 32}},
        {"HeldByAPatchThatIsNeverEvaluated",
         makePatch({.id = 1,
                    .subpatches = {makeNode(3), makeNode(2), unevaluated, five},
                    .connections = {wire(2, 3)}}),
         51,
         2,
         false,
         0,
         {21, 22, 31, 32, 53, 51, 52}},
    };
}

TEST(EvaluationPlan, ARepeatedPortIdResolvesToThePortFirstInPreOrder) {
    for (const RepeatedPortCase& row : repeatedPortCases()) {
        SCOPED_TRACE(row.name);
        EvalPatch eval(row.root);
        const EvaluationPlan plan = evaluationPlanForGraph(row.root, eval);
        const EvalPatch& holderPatch = eval.subpatches[row.holderPatch];
        const EvalPort* holder =
            row.holderIsOutput ? &holderPatch.outputs[row.holderPort] : &holderPatch.inputs[row.holderPort];
        EXPECT_EQ(plan.portMap.find(row.repeatedId), holder);
        Ids slots;
        for (EvalPort* port : plan.portMap.ports()) {
            slots.push_back(port->identifier);
        }
        EXPECT_EQ(slots, row.slotOrder);
        // Every port with the id, the holder's repeats included, carries the holder's slot.
        std::size_t repeats = 0;
        forEachPatchPreOrder(eval, [&](EvalPatch& patch) {
            for (const auto* ports : {&patch.inputs, &patch.outputs}) {
                for (const EvalPort& port : *ports) {
                    if (port.identifier == row.repeatedId) {
                        EXPECT_EQ(port.slot, plan.portMap.slotOf(row.repeatedId));
                        ++repeats;
                    }
                }
            }
        });
        EXPECT_EQ(repeats, 2u);
    }
}

// A patch that repeats another's id is never evaluated; its own ports still join the map, after those of
// the evaluated patches, each in a slot of its own.
TEST(EvaluationPlan, PortsOfAPatchNeverEvaluatedFollowInSlotsOfTheirOwn) {
    const Patch unevaluated = makePatch({.id = 2, .inputs = {makePort(61)}, .outputs = {makePort(62)}});
    const Patch root = makePatch(
        {.id = 1, .subpatches = {makeNode(3), makeNode(2), unevaluated}, .connections = {wire(2, 3)}});
    EvalPatch eval(root);
    const EvaluationPlan plan = evaluationPlanForGraph(root, eval);
    EXPECT_EQ(plan.patchesInOrder.size(), 3u);
    EXPECT_EQ(plan.patchMap.treeSize(), 4u);
    Ids slots;
    for (EvalPort* port : plan.portMap.ports()) {
        slots.push_back(port->identifier);
    }
    EXPECT_EQ(slots, (Ids{21, 22, 31, 32, 61, 62}));
    EXPECT_EQ(plan.portMap.find(61), &eval.subpatches[2].inputs[0]);
    EXPECT_EQ(eval.subpatches[2].outputs[0].slot, 5u);
}

TEST(EvaluationPlan, ItsPatchMapHoldsEveryPatchOfTheTreeRootFirst) {
    const Patch root = makePatch(
        {.id = 1,
         .subpatches = {makeNode(3), makePatch({.id = 4, .subpatches = {makeNode(5)}}), makeNode(2)},
         .connections = {wire(2, 3)}});
    EvalPatch eval(root);
    const EvaluationPlan plan = evaluationPlanForGraph(root, eval);
    ASSERT_EQ(plan.patchMap.size(), 5u);
    EXPECT_EQ(plan.patchMap.patches().front(), &eval);
    EXPECT_EQ(plan.patchMap.find(5), &eval.subpatches[1].subpatches[0]);
    EXPECT_EQ(plan.patchMap.find(2), &eval.subpatches[2]);

    // A copy of the root shares its lists: the map can be pointed at it instead of being built again.
    const EvalPatch copy = eval;
    PatchMap moved = plan.patchMap;
    moved.setRoot(copy);
    EXPECT_EQ(moved.find(1), &copy);
    EXPECT_EQ(moved.patches().front(), &copy);
    EXPECT_EQ(moved.find(5), &copy.subpatches[1].subpatches[0]);
    // A patch of another id is no root of this map.
    moved.setRoot(eval.subpatches[0]);
    EXPECT_EQ(moved.find(1), &copy);
    EXPECT_EQ(moved.find(3), &eval.subpatches[0]);
}

} // namespace
} // namespace kelvo::engine
