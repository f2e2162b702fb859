#include "Operations/KEInsertionModel.h"

#include "Operations/tests/KEOperationsTestSupport.h"

#include "Model/KECanvasStateModel.h"
#include "Model/KECanvasStateTreeNode.h"
#include "Model/KECombinerStack.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPortBindingsState.h"

#include <gtest/gtest.h>

namespace {

using namespace keoperationstest;

FakePatchLibrary switchLibrary(bool withSpring = true) {
    FakePatchLibrary library;
    library.add(makePatch({.identifier = 100,
                           .prototype = "builtin.switch",
                           .name = "Switch",
                           .inputs = {tagged(101, 1, KEValueType::Bool)},
                           .outputs = {tagged(102, 2, KEValueType::Bool)}}),
                {{101, KEValue::valueWithBool(true)}});
    if (withSpring) {
        library.add(makePatch({.identifier = 200,
                               .prototype = "builtin.bouncy",
                               .name = "Spring",
                               .inputs = {tagged(201, 1)},
                               .outputs = {tagged(202, 2)}}));
    }
    library.add(makePatch({.identifier = 300,
                           .prototype = "lattix.kineticSwitch",
                           .name = "Kinetic",
                           .inputs = {tagged(301, 1)},
                           .outputs = {tagged(302, 2)}}));
    return library;
}

KEPatchEditorDataRef withStates(std::vector<KECanvasStateModelRef> states) {
    return editorDataWith(0)->withCanvasStates(std::move(states));
}

KECanvasStateModelRef state(std::string name, std::uint64_t identifier, std::uint64_t parent,
                            std::vector<KECanvasStateTransitionAssoc> transitions = {}) {
    return KECanvasStateModel::modelWithName(std::move(name), identifier, parent, 0, std::move(transitions));
}

TEST(KEInsertionModelCanvasStates, AddingAStateWithASwitchAndSpring) {
    const FakePatchLibrary library = switchLibrary();
    const KEPatchModelRef patch = currentPatch({}, {}, withStates({state("Open", 40, 0)}));
    const KEInsertionModelRef result = startingModel(patch)->addNewCanvasStateWithSwitchAnimation(
        "builtin.switch", KECanvasStateModel::startStateModel(), library);
    ASSERT_TRUE(result);
    const KEPatchList added = addedSubpatches(*result, *patch);
    ASSERT_EQ(added.size(), 2u);
    const KEPatchModelRef& toggle = added[0];
    const KEPatchModelRef& spring = added[1];
    EXPECT_EQ(toggle->prototype(), "builtin.switch");
    EXPECT_EQ(toggle->name(), "Start Copy");
    EXPECT_EQ(spring->name(), "Spring") << "the animation keeps its library name";

    const std::vector<KECanvasStateModelRef>& states = *result->patch()->editorData()->canvasStates();
    ASSERT_EQ(states.size(), 2u);
    const KECanvasStateModelRef& added_state = states[1];
    EXPECT_TRUE(added_state->isEqualToCanvasStateModel(*KECanvasStateModel::modelWithName(
        "Start Copy", added_state->identifier(), 0, toggle->identifier(), {})));
    EXPECT_NE(added_state->identifier(), 0u);

    expectSameModel(result, KEInsertionModel::modelWithPatch(
                                currentPatch({toggle, spring},
                                             {connect(toggle->firstOutputPortID(), toggle->identifier(),
                                                      spring->firstInputPortID(), spring->identifier())},
                                             withStates({state("Open", 40, 0), added_state})),
                                {{toggle->firstInputPortID(), KEValue::valueWithBool(true)}},
                                KEEditorFocus::canvasState(added_state->identifier()),
                                KEIdentifierList{toggle->identifier(), spring->identifier()}, nullptr));
}

TEST(KEInsertionModelCanvasStates, AddingAStateWithAKineticSwitchListsItTwice) {
    const FakePatchLibrary library = switchLibrary();
    const KEPatchModelRef patch = currentPatch({});
    const KEInsertionModelRef result = startingModel(patch)->addNewCanvasStateWithSwitchAnimation(
        "lattix.kineticSwitch", state("Open", 40, 0), library);
    ASSERT_TRUE(result);
    const KEPatchList added = addedSubpatches(*result, *patch);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(result->patch()->connections().empty());
    EXPECT_EQ(added[0]->name(), "Open Copy");
    EXPECT_EQ(result->patchesToLayout(), (KEIdentifierList{added[0]->identifier(), added[0]->identifier()}));
    EXPECT_EQ(result->patch()->editorData()->canvasStates()->back()->parentStateIdentifier(), 40u);
}

TEST(KEInsertionModelCanvasStates, AMissingLibraryEntryGivesNoModel) {
    const KEInsertionModelRef start = startingModel(currentPatch({}));
    EXPECT_EQ(start->addNewCanvasStateWithSwitchAnimation("builtin.switch", nullptr, switchLibrary(false)),
              nullptr);
    EXPECT_EQ(start->addNewCanvasStateWithSwitchAnimation("builtin.unknown", nullptr, switchLibrary()),
              nullptr);
}

TEST(KEInsertionModelCanvasStates, AddingAPlainStateOnAPatchWithoutEditorData) {
    const KEPatchModelRef bare = makePatch({.identifier = 1});
    const KEInsertionModelRef result = startingModel(bare)->addNewCanvasState();
    const auto& states = result->patch()->editorData()->canvasStates();
    ASSERT_TRUE(states);
    ASSERT_EQ(states->size(), 1u);
    EXPECT_EQ(states->front()->name(), "New State");
    EXPECT_EQ(states->front()->cause(), 0u);
    EXPECT_EQ(result->patchesToLayout(), (KEIdentifierList{0, 0}));
    EXPECT_TRUE(
        result->focus()->isEqualToEditorFocus(*KEEditorFocus::canvasState(states->front()->identifier())));
}

struct DeleteRow {
    const char* name;
    std::uint64_t deleted;
    std::vector<KECanvasStateModelRef> remaining;
    std::uint64_t focused;
};

TEST(KEInsertionModelCanvasStates, DeletingAStateKeepsItsChildrenInTheTree) {
    const KEPatchModelRef patch = currentPatch(
        {}, {}, withStates({state("A", 10, 0), state("B", 20, 10), state("C", 30, 20), state("D", 40, 0)}));
    const DeleteRow rows[] = {
        {"a middle state: its child moves up",
         20,
         {state("A", 10, 0), state("C", 30, 10), state("D", 40, 0)},
         40},
        {"the last state", 40, {state("A", 10, 0), state("B", 20, 10), state("C", 30, 20)}, 30},
        {"a state that is not stored",
         99,
         {state("A", 10, 0), state("B", 20, 10), state("C", 30, 20), state("D", 40, 0)},
         40},
    };
    for (const DeleteRow& row : rows) {
        SCOPED_TRACE(row.name);
        expectSameModel(startingModel(patch)->deleteCanvasState(row.deleted),
                        KEInsertionModel::modelWithPatch(currentPatch({}, {}, withStates(row.remaining)), {},
                                                         KEEditorFocus::canvasState(row.focused),
                                                         std::nullopt, nullptr));
    }
    const KEInsertionModelRef only =
        startingModel(currentPatch({}, {}, withStates({state("A", 10, 0)})))->deleteCanvasState(10);
    EXPECT_TRUE(only->focus()->isEqualToEditorFocus(*KEEditorFocus::canvasState(0)));
    EXPECT_TRUE(only->patch()->editorData()->canvasStates()->empty());
}

KEPatchModelRef combiner(std::uint64_t identifier) {
    return makePatch(
        {.identifier = identifier,
         .prototype = "builtin.layer.combiner",
         .inputs = {tagged(identifier + 1, 1), tagged(identifier + 2, 2), tagged(identifier + 3, 3)},
         .outputs = {tagged(identifier + 4, 100)}});
}

TEST(KEInsertionModelCanvasStates, DeletingAStateTakesItsCombinersOutOfTheirChains) {
    // Layer 5's input 6 is driven by the chain 100 (start state) -> 200 (state 20) -> 300 (state 30);
    // switch 400 animates state 20's combiner.
    const KEPatchModelRef layerPatch =
        makePatch({.identifier = 5, .type = KEPatchType::Layer, .inputs = {tagged(6, 2)}});
    const KEPatchModelRef toggle =
        makePatch({.identifier = 400, .prototype = "builtin.switch", .outputs = {tagged(401, 2)}});
    const auto assoc = [](std::uint64_t combinerId) {
        return KECanvasStateTransitionAssoc::assocWithCombiner(combinerId, true, 6);
    };
    const KEPatchModelRef patch =
        currentPatch({layerPatch, toggle, combiner(100), combiner(200), combiner(300)},
                     {connect(104, 100, 202, 200), connect(204, 200, 302, 300), connect(304, 300, 6, 5),
                      connect(401, 400, 201, 200)},
                     withStates({state("A", 20, 0, {assoc(200)}), state("B", 30, 20, {assoc(300)})}));

    const KEInsertionModelRef middle = startingModel(patch)->deleteCanvasState(20);
    expectSameModel(middle, KEInsertionModel::modelWithPatch(
                                currentPatch({layerPatch, toggle, combiner(100), combiner(300)},
                                             {connect(304, 300, 6, 5), connect(104, 100, 302, 300)},
                                             withStates({state("B", 30, 0, {assoc(300)})})),
                                {}, KEEditorFocus::canvasState(30), std::nullopt, nullptr));

    // A bottom-most combiner hands its base value on to the start input it fed.
    const KEPatchModelRef bottom = currentPatch(
        {layerPatch, combiner(200), combiner(300)}, {connect(204, 200, 302, 300), connect(304, 300, 6, 5)},
        withStates({state("A", 20, 0, {assoc(200)}), state("B", 30, 0, {assoc(300)})}));
    const KEInsertionModelRef fromBottom =
        startingModel(bottom)->deleteCanvasState(20, {{202, KEValue::valueWithFloat(42)}});
    expectSameModel(fromBottom, KEInsertionModel::modelWithPatch(
                                    currentPatch({layerPatch, combiner(300)}, {connect(304, 300, 6, 5)},
                                                 withStates({state("B", 30, 0, {assoc(300)})})),
                                    {{302, KEValue::valueWithFloat(42)}}, KEEditorFocus::canvasState(30),
                                    std::nullopt, nullptr));

    // Rebuilt from the result, the chain holds no combiner of the deleted state, so none of them can pass
    // for the start state's.
    const KEPatchModel& result = *middle->patch();
    const std::vector<KECanvasStateModelRef>& states = *result.editorData()->canvasStates();
    KEPortBindingsState::CombinersByIdentifier combiners;
    for (const KEPatchModelRef& subpatch : result.subpatches()) {
        if (subpatch->prototype() == "builtin.layer.combiner") {
            combiners.emplace(subpatch->identifier(), subpatch);
        }
    }
    const KECombinerStackRef stack = KEPortBindingsState::combinerStackForPort(
        layerPatch->inputs().front(), layerPatch, KECanvasStateTreeNode::buildTreeFromStates(states),
        combiners, {{300, 30}}, result);
    ASSERT_TRUE(stack);
    EXPECT_EQ(identifiersOf(stack->orderedCombiners()), (KEIdentifierList{100, 300}));
    EXPECT_EQ(stack->combinersByState().at(0)->identifier(), 100u);
}

} // namespace
