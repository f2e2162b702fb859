#include "Model/KEPortBindingsState.h"

#include "Model/KECanvasStateTreeNode.h"
#include "Model/KECombinerStack.h"
#include "Model/KELayerRowModel.h"
#include "Model/tests/KEModelTestSupport.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

namespace {

using namespace kemodeltest;

// A combiner: inputs progress, start, value and mode (tags 1 to 4) numbered identifier + 1 to + 4, output
// + 5.
KEPatchModelRef combiner(std::uint64_t identifier, std::string prototype = "builtin.layer.combiner") {
    KEPortList inputs;
    for (std::uint64_t tag = 1; tag <= 4; ++tag) {
        inputs.push_back(makePort({.identifier = identifier + tag, .tag = tag}));
    }
    return makePatch({.identifier = identifier,
                      .prototype = std::move(prototype),
                      .inputs = std::move(inputs),
                      .outputs = {makePort({.identifier = identifier + 5})}});
}

KECanvasStateModelRef state(std::uint64_t identifier, std::uint64_t parent,
                            std::vector<KECanvasStateTransitionAssoc> transitions = {}) {
    return KECanvasStateModel::modelWithName("S", identifier, parent, 0, std::move(transitions));
}

// Layer 100 with inputs 101 to 104 (fed by combiners A 200, B 210, C 220; by the legacy binding 400; by the
// point patch 500, whose first input is fed by combiner D 600; by an add patch 700). States: S1 names A, S2
// names B, S3 (a child of S2) names C, S4 is a child of S1 without a combiner.
struct Fixture {
    KEPatchModelRef layerPatch =
        makePatch({.identifier = 100,
                   .prototype = "builtin.layer.fill",
                   .type = KEPatchType::Layer,
                   .inputs = {makePort({.identifier = 101}), makePort({.identifier = 102}),
                              makePort({.identifier = 103}), makePort({.identifier = 104})}});
    KEPatchModelRef a = combiner(200);
    KEPatchModelRef b = combiner(210);
    KEPatchModelRef c = combiner(220);
    KEPatchModelRef d = combiner(600);
    KEPatchModelRef legacy = makePatch({.identifier = 400,
                                        .prototype = "builtin.layer.binding",
                                        .inputs = {makePort({.identifier = 401, .tag = 1})},
                                        .outputs = {makePort({.identifier = 402})}});
    KEPatchModelRef point =
        makePatch({.identifier = 500,
                   .prototype = "builtin.point",
                   .inputs = {makePort({.identifier = 501}), makePort({.identifier = 502})},
                   .outputs = {makePort({.identifier = 503})}});
    KEPatchModelRef number = makePatch({.identifier = 300, .outputs = {makePort({.identifier = 301})}});
    KEPatchModelRef add = makePatch(
        {.identifier = 700, .prototype = "builtin.add", .outputs = {makePort({.identifier = 701})}});
    std::vector<KECanvasStateModelRef> states{state(1, 0, {{true, 200, 101}}),
                                              state(2, 0, {{true, 210, 101}}),
                                              state(3, 2, {{true, 220, 101}}), state(4, 1)};

    KEPatchModelRef current(std::vector<KECanvasStateModelRef> canvasStates) const {
        KEPatchEditorData::Fields fields;
        fields.canvasStates = std::move(canvasStates);
        return makePatch({.identifier = 1,
                          .subpatches = {layerPatch, a, b, c, d, legacy, point, number, add},
                          .connections = {connect(205, 200, 212, 210), connect(215, 210, 222, 220),
                                          connect(225, 220, 101, 100), connect(301, 300, 213, 210),
                                          connect(402, 400, 102, 100), connect(301, 300, 401, 400),
                                          connect(503, 500, 103, 100), connect(605, 600, 501, 500),
                                          connect(701, 700, 104, 100)},
                          .layerHierarchy = layer(0, {layer(100)}),
                          .editorData = KEPatchEditorData::editorDataWithFields(fields)});
    }
    KEPatchModelRef current() const { return current(states); }

    KECanvasStateTreeNodeRef tree() const {
        std::vector<KECanvasStateModelRef> list{KECanvasStateModel::startStateModel()};
        list.insert(list.end(), states.begin(), states.end());
        return KECanvasStateTreeNode::buildTreeFromStates(list);
    }

    KEPortBindingsStateRef derive(const KEPatchModelRef& patch,
                                  const KEPortBindingsStateRef& previous = nullptr) const {
        const KELayerRowList rows = KELayerRowModel::rowModelsFromLayerHierarchy(
            patch->layerHierarchy(), KEPatchModel::patchModelArrayToDictionary(patch->subpatches()));
        return KEPortBindingsState::updatedStateWithCurrentPatch(*patch, tree(), rows, false, previous);
    }
};

std::uint64_t idOf(const KEPortModelRef& port) {
    return port ? port->identifier() : 0;
}

TEST(KEPortBindingsState, CombinerChainQueriesByState) {
    const Fixture f;
    KELogCapture log;
    const KEPortBindingsStateRef bindings = f.derive(f.current());
    const KEPortBindingModelRef binding = bindings->bindingForLayerPort(101, 100);
    ASSERT_TRUE(binding);
    ASSERT_TRUE(binding->isBoundToEntirePort());
    const KECombinerStackRef stack = binding->entirePortCombinerStack();
    ASSERT_TRUE(stack);
    ASSERT_EQ(stack->orderedCombiners().size(), 3u);
    EXPECT_EQ(stack->orderedCombiners().front(), f.a);
    const struct {
        std::uint64_t state;
        std::uint64_t read;
        std::uint64_t write;
        std::uint64_t type;
        bool hasCombiner;
        bool connected;
    } rows[] = {
        {0, 202, 202, 0, false, false}, // the bottom combiner's start input
        {1, 203, 203, 204, true, false}, {2, 213, 213, 214, true, true},
        {3, 223, 223, 224, true, false}, {4, 203, 0, 0, false, false}, // S4 shows its parent S1's value
        {99, 0, 0, 0, false, false}, // a state outside the tree finds only a start entry, and there is none
    };
    for (const auto& row : rows) {
        EXPECT_EQ(idOf(stack->portToReadTopMostValueForState(row.state)), row.read) << row.state;
        EXPECT_EQ(idOf(stack->portToWriteValueForState(row.state)), row.write) << row.state;
        if (row.state != 0) {
            EXPECT_EQ(idOf(stack->portToWriteTypeForState(row.state)), row.type) << row.state;
        }
        EXPECT_EQ(stack->hasCombinerForState(row.state), row.hasCombiner) << row.state;
        EXPECT_EQ(stack->valuePortHasIncomingConnectionForState(row.state), row.connected) << row.state;
    }
}

TEST(KEPortBindingsState, LegacyAndPerComponentBindings) {
    const Fixture f;
    KELogCapture log;
    const KEPortBindingsStateRef bindings = f.derive(f.current());

    const KECombinerStackRef legacy = bindings->bindingForLayerPort(102, 100)->entirePortCombinerStack();
    ASSERT_TRUE(legacy && legacy->isLegacyBinding());
    for (std::uint64_t state : {0u, 1u, 3u}) {
        EXPECT_EQ(idOf(legacy->portToReadTopMostValueForState(state)), 401u);
        EXPECT_EQ(idOf(legacy->portToWriteValueForState(state)), 401u);
        EXPECT_EQ(legacy->portToWriteTypeForState(state), nullptr);
        EXPECT_EQ(legacy->hasCombinerForState(state), state == 0);
        EXPECT_EQ(legacy->valuePortHasIncomingConnectionForState(state), state == 0);
    }

    const KEPortBindingModelRef perComponent = bindings->bindingForLayerPort(103, 100);
    ASSERT_TRUE(perComponent);
    EXPECT_FALSE(perComponent->isBoundToEntirePort());
    EXPECT_EQ(perComponent->bindingPatch(), f.point);
    EXPECT_TRUE(perComponent->componentBound(0));
    for (std::size_t index : {1u, 2u, 3u, 4u}) {
        EXPECT_FALSE(perComponent->componentBound(index)) << index;
    }
    EXPECT_EQ(idOf(perComponent->targetPortForComponent(1)), 502u);
    EXPECT_EQ(perComponent->targetPortForComponent(2), nullptr);
    EXPECT_EQ(perComponent->combinerStackForComponent(0)->targetPatch(), f.point);

    EXPECT_EQ(bindings->bindingForLayerPort(104, 100), nullptr);
    EXPECT_EQ(log.count("Unexpected patch type \"builtin.add\" connected to a layer port!"), 1u);
    EXPECT_EQ(bindings->bindingsForLayerPatch(100)->size(), 3u);
    EXPECT_FALSE(bindings->bindingsForLayerPatch(999));

    // By state: the chain under S1 to S3; the legacy binding and D (named by no state) under 0.
    const auto listed = [&bindings](std::uint64_t state) {
        std::vector<std::uint64_t> ports;
        for (const KEPortBindingModelRef& binding :
             bindings->bindingsForState(state).value_or(std::vector<KEPortBindingModelRef>{})) {
            ports.push_back(binding->layerPort()->identifier());
        }
        return ports;
    };
    EXPECT_EQ(listed(0), (std::vector<std::uint64_t>{102, 103}));
    EXPECT_EQ(listed(1), (std::vector<std::uint64_t>{101}));
    EXPECT_EQ(listed(3), (std::vector<std::uint64_t>{101}));
    EXPECT_FALSE(bindings->bindingsForState(4));
}

TEST(KEPortBindingsState, DocumentTransitionsThatBreakTheInvariantsAreSkipped) {
    const Fixture f;
    KELogCapture log;
    // S1 names a port 0, S2 names a patch that is no combiner: both are left out, the rest derives.
    const KEPortBindingsStateRef bindings =
        f.derive(f.current({state(1, 0, {{true, 200, 0}}), state(2, 0, {{true, 700, 101}, {true, 210, 101}}),
                            state(3, 2, {{true, 220, 101}})}));
    EXPECT_EQ(log.count("Assertion failed: This can't be invalid"), 1u);
    EXPECT_EQ(log.count("Assertion failed: Combiner patch is missing."), 1u);
    const KECombinerStackRef stack = bindings->bindingForLayerPort(101, 100)->entirePortCombinerStack();
    EXPECT_EQ(stack->combinersByState().at(0), f.a) << "A is named by no valid transition";
    EXPECT_EQ(stack->combinersByState().at(2), f.b);
}

TEST(KEPortBindingsState, ChainWalksStopAtLoops) {
    const KEPatchModelRef layerPatch =
        makePatch({.identifier = 100, .type = KEPatchType::Layer, .inputs = {makePort({.identifier = 101})}});
    // E and F feed each other's start inputs; F also drives the layer.
    const KEPatchModelRef current =
        makePatch({.identifier = 1,
                   .subpatches = {layerPatch, combiner(200), combiner(210)},
                   .connections = {connect(205, 200, 212, 210), connect(215, 210, 202, 200),
                                   connect(215, 210, 101, 100)},
                   .layerHierarchy = layer(0, {layer(100)})});
    const KELayerRowList rows = KELayerRowModel::rowModelsFromLayerHierarchy(
        current->layerHierarchy(), KEPatchModel::patchModelArrayToDictionary(current->subpatches()));
    const KEPortBindingsStateRef bindings = KEPortBindingsState::updatedStateWithCurrentPatch(
        *current, KECanvasStateTreeNode::buildTreeFromStates({KECanvasStateModel::startStateModel()}), rows,
        true, nullptr);
    const KECombinerStackRef stack = bindings->bindingForLayerPort(101, 100)->entirePortCombinerStack();
    ASSERT_EQ(stack->orderedCombiners().size(), 2u);
    EXPECT_EQ(stack->orderedCombiners().back()->identifier(), 210u);
    EXPECT_TRUE(bindings->isCanvasDocument());
}

TEST(KEPortBindingsState, StackBuilderDetails) {
    const Fixture f;
    const KEPatchModelRef bottomBinding = combiner(800, "builtin.layer.binding");
    const KEPatchModelRef current =
        makePatch({.identifier = 1,
                   .subpatches = {f.layerPatch, bottomBinding, f.a, f.b},
                   .connections = {connect(805, 800, 202, 200), connect(205, 200, 212, 210),
                                   connect(215, 210, 101, 100)}});
    KEPortBindingsState::CombinersByIdentifier combiners{{800, bottomBinding}, {200, f.a}, {210, f.b}};
    // A and B both belong to state 7: the one nearer to the target wins.
    const KECombinerStackRef stack = KEPortBindingsState::combinerStackForPort(
        f.layerPatch->inputs()[0], f.layerPatch, f.tree(), combiners, {{200, 7}, {210, 7}}, *current);
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->orderedCombiners(), (std::vector<KEPatchModelRef>{bottomBinding, f.a, f.b}));
    EXPECT_EQ(stack->combinersByState().at(7), f.b);
    EXPECT_EQ(idOf(stack->portToReadTopMostValueForState(0)), 802u) << "the binding's tag-2 input";

    KELogCapture log;
    const KEPatchModelRef valueless = makePatch({.identifier = 400, .prototype = "builtin.layer.binding"});
    const KEPatchModelRef withValueless = makePatch({.identifier = 1,
                                                     .subpatches = {f.layerPatch, valueless},
                                                     .connections = {connect(0, 400, 101, 100)}});
    EXPECT_EQ(KEPortBindingsState::combinerStackForPort(f.layerPatch->inputs()[0], f.layerPatch, f.tree(),
                                                        {{400, valueless}}, {}, *withValueless),
              nullptr);
    EXPECT_EQ(log.count("Weird, can't find the value port on the layer binding patch."), 1u);

    const KECombinerStackRef empty =
        KECombinerStack::emptyStackWithTargetPort(f.layerPatch->inputs()[0], f.layerPatch);
    EXPECT_EQ(empty->portToReadTopMostValueForState(0), f.layerPatch->inputs()[0]);
    EXPECT_EQ(empty->portToWriteValueForState(0), f.layerPatch->inputs()[0]);
    EXPECT_EQ(empty->portToReadTopMostValueForState(5), nullptr);
    EXPECT_FALSE(empty->hasCombinerForState(0));
    EXPECT_EQ(KECombinerStack::emptyStackWithTargetPort(nullptr, f.layerPatch), nullptr);
    EXPECT_EQ(log.count("You can't make a combiner stack without a target port and patch"), 1u);
}

TEST(KEPortBindingsState, UnchangedDerivationsGiveTheSameState) {
    const Fixture f;
    // No combiner or binding patches: the point patch's components have no stacks.
    const KEPatchModelRef plain = makePatch({.identifier = 1,
                                             .subpatches = {f.layerPatch, f.point},
                                             .connections = {connect(503, 500, 103, 100)},
                                             .layerHierarchy = layer(0, {layer(100)})});
    const KEPortBindingsStateRef first = f.derive(plain);
    EXPECT_EQ(f.derive(plain, first), first);
    EXPECT_TRUE(first->bindingsForLayerPatch(100)->size() == 1u);

    const KEPatchModelRef noLayers = makePatch({.identifier = 1});
    const KEPortBindingsStateRef empty = f.derive(noLayers);
    EXPECT_TRUE(empty->bindingModelsByLayerId().empty());
    EXPECT_TRUE(empty->bindingModelsByState().empty());
    EXPECT_EQ(f.derive(noLayers, empty), empty);

    KELogCapture log;
    const KEPortBindingsStateRef withStacks = f.derive(f.current());
    const KEPortBindingsStateRef again = f.derive(f.current(), withStacks);
    EXPECT_NE(again, withStacks) << "stacks are new at every derivation";
    EXPECT_NE(again->bindingForLayerPort(101, 100)->description().find("boundPort:101"), std::string::npos);
}

} // namespace
