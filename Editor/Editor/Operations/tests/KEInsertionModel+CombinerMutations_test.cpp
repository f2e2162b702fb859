#include "Operations/KEInsertionModel.h"

#include "Operations/tests/KEBindingTestSupport.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

namespace {

using namespace kebindingtest;

KEValueRef number(double value) {
    return KEValue::valueWithFloat(value);
}

TEST(KEInsertionModelCombiners, RetypingTouchesOnlyTheStartAndValueInputs) {
    const KEPatchModelRef combiner = libraryCombiner(900, KEValueType::Float);
    const KETypeInfoRef typeInfo =
        KETypeInfo::typeInfoWithType(KEValueType::Vec2, KEFloatSubtype::Position, number(0), number(10));
    const KEPortList& inputs = combiner->inputs();
    EXPECT_TRUE(KEInsertionModel::updateCombinerToMatchTypeInfo(*combiner, typeInfo)
                    ->isEqualToPatch(
                        *combiner->modelWithInputs({inputs[0], inputs[1]->modelWithTypeInfo(typeInfo),
                                                    inputs[2]->modelWithTypeInfo(typeInfo), inputs[3]})));
}

TEST(KEInsertionModelCombiners, AddingACombinerCopiesTheLibrarysVariantForTheType) {
    const FakePatchLibrary library = bindingLibrary();
    const KEInsertionModelRef start =
        startingModel(currentPatch({cardLayer()}))->addValues({{42, number(1)}});
    const KETypeInfoRef typeInfo = KETypeInfo::typeInfoWithType(KEValueType::Vec2, KEFloatSubtype::Position);

    const KECombinerInsertion inserted =
        start->insertCombinerPatchWithPortType(typeInfo, {12, 3}, kLayer, "Position", library);
    ASSERT_TRUE(inserted.combiner);
    const KEPatchModelRef& combiner = inserted.combiner;
    EXPECT_NE(combiner->identifier(), 910u) << "a copy with fresh identifiers";
    expectSameModel(
        inserted.model,
        KEInsertionModel::modelWithPatch(
            currentPatch({cardLayer(), expectedCombiner(*libraryCombiner(910, KEValueType::Vec2), *combiner,
                                                        typeInfo, "Position", {12, 3})}),
            {{42, number(1)}}, KEEditorFocus::graphPatch(combiner->identifier()),
            KEIdentifierList{combiner->identifier()}, nullptr));

    const KETypeInfoRef colour = KETypeInfo::typeInfoWithType(KEValueType::Vec4, KEFloatSubtype::Color);
    EXPECT_FALSE(start->insertCombinerPatchWithPortType(colour, {}, kLayer, "Color", library).model)
        << "no combiner for that type";
    const KECombinerInsertion none = start->insertCombinerPatchWithPortType(
        typeInfo, {}, kLayer, "Position", bindingLibrary({.combiners = false}));
    EXPECT_FALSE(none.model);
    EXPECT_FALSE(none.combiner);
}

TEST(KEInsertionModelCombiners, AssociatingRecordsTheCombinerInItsStoredState) {
    const KEInsertionModelRef start =
        startingModel(currentPatch({}, {}, withStates({canvasState(20, 0), canvasState(30, 0)})));
    expectSameModel(
        start->associateCombiner(100, kOpacity, 30),
        KEInsertionModel::modelWithPatch(
            currentPatch({}, {},
                         withStates({canvasState(20, 0), canvasState(30, 0, {transition(100, kOpacity)})})),
            {}, KEEditorFocus::graph(), std::nullopt, nullptr));
    EXPECT_EQ(start->associateCombiner(100, kOpacity, 0), start) << "the start state is never stored";
    EXPECT_EQ(start->associateCombiner(100, kOpacity, 99), start);
}

// The canvas of the chain tests: state 20 is caused by switch 400, animated by spring 500; state 30 has
// no cause.
const KEPatchModelRef kSwitch = makePatch(
    {.identifier = 400, .prototype = "builtin.switch", .outputs = {tagged(401, 2, KEValueType::Bool)}});
const KEPatchModelRef kSpring = makePatch({.identifier = 500,
                                           .prototype = "builtin.bouncy",
                                           .inputs = {tagged(501, 1)},
                                           .outputs = {tagged(502, 2)}});

std::vector<KECanvasStateModelRef> chainStates(std::uint64_t recordedIn = 0, std::uint64_t combiner = 0) {
    const auto transitions = [&](std::uint64_t state) {
        return recordedIn == state ? std::vector{transition(combiner, kOpacity)}
                                   : std::vector<KECanvasStateTransitionAssoc>{};
    };
    return {canvasState(20, 400, transitions(20)), canvasState(30, 0, transitions(30))};
}

KEPatchModelRef placedCombiner(std::uint64_t identifier) {
    return libraryCombiner(identifier, KEValueType::Float)->modelByApplyingEditorData(editorDataWith(kLayer));
}

TEST(KEInsertionModelCombiners, TheFirstCombinerHoldsTheBaseAndStateValues) {
    const FakePatchLibrary library = bindingLibrary();
    const KEPortModelRef opacity = layerInput(kOpacity);
    const KEInsertionModelRef start =
        startingModel(currentPatch({cardLayer()}, {}, withStates(chainStates())));
    const KECombinerInsertion inserted = start->insertCombinerForState(
        0, *KECombinerStack::emptyStackWithTargetPort(opacity, cardLayer()), "Opacity", number(0.5),
        number(0.25), kLayer, opacity->typeInfo(), library, {30, 4});
    ASSERT_TRUE(inserted.combiner);
    const KEPatchModel& combiner = *inserted.combiner;
    const auto input = [&combiner](std::uint64_t tag) {
        return combiner.findInputPortWithTag(tag)->identifier();
    };
    expectSameModel(
        inserted.model,
        KEInsertionModel::modelWithPatch(
            currentPatch({cardLayer(), expectedCombiner(*libraryCombiner(900, KEValueType::Float), combiner,
                                                        opacity->typeInfo(), "Opacity", {30, 4})},
                         {connect(combiner.firstOutputPortID(), combiner.identifier(), kOpacity, kLayer)},
                         withStates(chainStates())),
            {{input(1), number(1.0)}, {input(2), number(0.25)}, {input(3), number(0.5)}},
            KEEditorFocus::graphPatch(combiner.identifier()), KEIdentifierList{combiner.identifier()},
            nullptr));

    // Without a value for the state the start and value inputs keep their defaults.
    const KECombinerInsertion bare = start->insertCombinerForState(
        0, *KECombinerStack::emptyStackWithTargetPort(opacity, cardLayer()), "Opacity", nullptr, number(0.25),
        kLayer, opacity->typeInfo(), library, {30, 4});
    ASSERT_TRUE(bare.combiner);
    ASSERT_EQ(bare.model->values().size(), 1u);
    EXPECT_EQ(bare.model->values().at(bare.combiner->findInputPortWithTag(1)->identifier())->floatValue(),
              1.0);
}

struct ChainRow {
    const char* name;
    std::uint64_t state;
    bool animatedBySwitch;
};

TEST(KEInsertionModelCombiners, ALaterStatesCombinerGoesOnTopOfTheChain) {
    const FakePatchLibrary library = bindingLibrary();
    const KEPortModelRef opacity = layerInput(kOpacity);
    const KEPatchModelRef bottom = placedCombiner(100);
    const KEConnectionList wiring{connect(401, 400, 501, 500), connect(105, 100, kOpacity, kLayer)};
    const KEInsertionModelRef start = startingModel(
        currentPatch({cardLayer(), kSwitch, kSpring, bottom}, wiring, withStates(chainStates())));
    const KECombinerStackRef stack = chain(opacity, cardLayer(), {{0, bottom}});

    const ChainRow rows[] = {
        {"a state caused by a switch: its spring animates the progress", 20, true},
        {"a state without a cause: the progress is left at its default", 30, false},
    };
    for (const ChainRow& row : rows) {
        SCOPED_TRACE(row.name);
        const KECombinerInsertion inserted =
            start->insertCombinerForState(row.state, *stack, "Opacity", number(0.9), number(0.25), kLayer,
                                          opacity->typeInfo(), library, {30, 4});
        ASSERT_TRUE(inserted.combiner);
        const KEPatchModel& combiner = *inserted.combiner;
        const auto input = [&combiner](std::uint64_t tag) {
            return combiner.findInputPortWithTag(tag)->identifier();
        };
        KEConnectionList connections{
            connect(401, 400, 501, 500),
            connect(combiner.firstOutputPortID(), combiner.identifier(), kOpacity, kLayer),
            connect(105, 100, input(2), combiner.identifier()),
        };
        if (row.animatedBySwitch) {
            connections.push_back(connect(502, 500, input(1), combiner.identifier()));
        }
        expectSameModel(
            inserted.model,
            KEInsertionModel::modelWithPatch(
                currentPatch({cardLayer(), kSwitch, kSpring, bottom,
                              expectedCombiner(*libraryCombiner(900, KEValueType::Float), combiner,
                                               opacity->typeInfo(), "Opacity", {30, 4})},
                             connections, withStates(chainStates(row.state, combiner.identifier()))),
                {{input(3), number(0.9)}}, KEEditorFocus::graphPatch(combiner.identifier()),
                KEIdentifierList{combiner.identifier()}, nullptr));
    }
}

TEST(KEInsertionModelCombiners, AChainThatCannotTakeTheCombinerGivesNoModel) {
    const FakePatchLibrary library = bindingLibrary();
    const KEPortModelRef opacity = layerInput(kOpacity);
    const KEPatchModelRef bottom = placedCombiner(100);
    const KEInsertionModelRef chained =
        startingModel(currentPatch({cardLayer(), bottom, numberSource(300)},
                                   {connect(105, 100, kOpacity, kLayer)}, withStates(chainStates())));
    KELogCapture log;

    EXPECT_FALSE(chained
                     ->insertCombinerForState(0, *chain(opacity, cardLayer(), {{0, bottom}}), "Opacity",
                                              number(1), number(1), kLayer, opacity->typeInfo(), library, {})
                     .model)
        << "the state has its combiner";
    EXPECT_TRUE(log.lines().empty());

    const KEInsertionModelRef forked = chained->addConnection(connect(105, 100, 302, 300));
    EXPECT_FALSE(forked
                     ->insertCombinerForState(20, *chain(opacity, cardLayer(), {{0, bottom}}), "Opacity",
                                              number(1), number(1), kLayer, opacity->typeInfo(), library, {})
                     .model);
    EXPECT_EQ(log.count("insertCombinerForState Weird number of outbound connections: 2 from last combiner."),
              1u);

    EXPECT_FALSE(chained
                     ->insertCombinerForState(20, *chain(opacity, cardLayer(), {{0, bottom}}), "Opacity",
                                              number(1), number(1), kLayer, opacity->typeInfo(),
                                              bindingLibrary({.combiners = false}), {})
                     .model)
        << "no combiner in the library";
}

TEST(KEInsertionModelCombiners, AnEmptyStackWhoseTargetIsFedOnlyFocusesTheFeedingPatch) {
    const KEPortModelRef opacity = layerInput(kOpacity);
    const KEInsertionModelRef fed =
        startingModel(currentPatch({cardLayer(), numberSource(300)}, {connect(301, 300, kOpacity, kLayer)}));
    KELogCapture log;
    const KECombinerInsertion inserted = fed->insertCombinerForState(
        0, *KECombinerStack::emptyStackWithTargetPort(opacity, cardLayer()), "Opacity", number(1), number(1),
        kLayer, opacity->typeInfo(), bindingLibrary(), {});
    ASSERT_TRUE(inserted.model);
    EXPECT_FALSE(inserted.model->patch());
    EXPECT_FALSE(inserted.combiner);
    EXPECT_TRUE(inserted.model->focus()->isEqualToEditorFocus(*KEEditorFocus::graphPatch(300)));
    EXPECT_EQ(log.count("We're confused. Trying to insert a combiner to target port"), 1u);
}

// ======== One component per state through a hidden vector patch

TEST(KEInsertionModelCombiners, TheValueFormBuildsTheVectorPatchAndTheComponentsChain) {
    const FakePatchLibrary library = bindingLibrary();
    const KEPatchModelRef before = currentPatch({cardLayer()});
    const KEInsertionModelRef result = startingModel(before)->addLayerVecBindingForPort(
        layerInput(kPosition), 1, 5.0, 20.0, KEValue::valueWithFloatVec2({10, 20}), cardLayer(), 0, nullptr,
        {30, 4}, library);
    ASSERT_TRUE(result);
    const KEPatchList added = addedSubpatches(*result, *before);
    ASSERT_EQ(added.size(), 2u);
    const KEPatchModel& combiner = *added[0];
    const KEPatchModel& vector = *added[1];
    const auto input = [&combiner](std::uint64_t tag) {
        return combiner.findInputPortWithTag(tag)->identifier();
    };
    const KETypeInfoRef componentType =
        KETypeInfo::typeInfoWithType(KEValueType::Float, KEFloatSubtype::Position);

    expectSameModel(
        result,
        KEInsertionModel::modelWithPatch(
            currentPatch({cardLayer(),
                          expectedCombiner(*libraryCombiner(900, KEValueType::Float), combiner, componentType,
                                           "Position Y", {30, 4}),
                          withIdentifiersOf(*libraryVector(700, "builtin.point", KEValueType::Vec2, 2,
                                                           KEFloatSubtype::Position),
                                            vector)
                              ->modelByApplyingEditorData(hiddenVectorEditorData({combiner.identifier()}))},
                         {connect(combiner.firstOutputPortID(), combiner.identifier(),
                                  vector.inputs()[1]->identifier(), vector.identifier()),
                          connect(vector.firstOutputPortID(), vector.identifier(), kPosition, kLayer)}),
            {{input(1), number(1)},
             {input(2), number(20)},
             {input(3), number(5)},
             {vector.inputs()[0]->identifier(), number(10)},
             {vector.inputs()[1]->identifier(), number(20)}},
            KEEditorFocus::graphPatch(combiner.identifier()), KEIdentifierList{combiner.identifier()},
            nullptr));
}

TEST(KEInsertionModelCombiners, TheConnectionFormReusesTheVectorPatchOfTheInput) {
    const FakePatchLibrary library = bindingLibrary();
    const KEPortModelRef position = layerInput(kPosition);
    const KEInsertionModelRef first =
        startingModel(currentPatch({cardLayer(), numberSource(300)}))
            ->addLayerVecBindingForPort(position, 1, 301, 300, cardLayer(), 0, nullptr, {30, 4}, library);
    ASSERT_TRUE(first);
    const KEPatchModelRef yCombiner = first->patch()->subpatches()[2];
    const KEPatchModelRef vector = first->patch()->subpatches()[3];
    ASSERT_TRUE(vector->isHiddenVecBindingPatch());
    EXPECT_EQ(first->findExistingVectorBindingPatchForPort(kPosition), vector);
    EXPECT_FALSE(first->findExistingVectorBindingPatchForPort(kOpacity));
    EXPECT_EQ(first->values().count(yCombiner->findInputPortWithTag(3)->identifier()), 0u)
        << "the value input is fed, not set";

    const KEPortBindingModelRef binding = KEPortBindingModel::modelWithLayerPort(
        position, vector, {nullptr, chain(vector->inputs()[1], vector, {{0, yCombiner}})});
    const KEInsertionModelRef live =
        startingModel(first->patch())->addValues({{kPosition, KEValue::valueWithFloatVec2({10, 20})}});

    // Component 0 in the start state: a second chain into the same vector patch.
    const KEInsertionModelRef second =
        live->addLayerVecBindingForPort(position, 0, 301, 300, cardLayer(), 0, binding, {30, 8}, library);
    ASSERT_TRUE(second);
    const KEPatchModelRef xCombiner = addedSubpatches(*second, *first->patch()).at(0);
    const KEPatchModelRef& reused = second->patch()->subpatches()[3];
    ASSERT_EQ(reused->identifier(), vector->identifier());
    EXPECT_TRUE(KEPatchEditorData::isEqual(
        reused->editorData(), hiddenVectorEditorData({yCombiner->identifier(), xCombiner->identifier()})));
    EXPECT_EQ(second->values().at(vector->inputs()[0]->identifier())->floatValue(), 10);
    EXPECT_EQ(second->values().at(vector->inputs()[1]->identifier())->floatValue(), 20);
    EXPECT_EQ(second->patch()->findConnectionToInputPort(vector->inputs()[0]->identifier())->fromPatch(),
              xCombiner->identifier());
    EXPECT_EQ(second->patch()
                  ->findConnectionToInputPort(xCombiner->findInputPortWithTag(3)->identifier())
                  ->fromPort(),
              301u);

    // Deleting one of the combiners keeps the vector patch; deleting both takes it along.
    EXPECT_TRUE(second->patch()
                    ->modelByDeletingPatchesWithIdentifiers({xCombiner->identifier()})
                    ->findPatchWithIdentifier(vector->identifier()));
    EXPECT_FALSE(
        second->patch()
            ->modelByDeletingPatchesWithIdentifiers({xCombiner->identifier(), yCombiner->identifier()})
            ->findPatchWithIdentifier(vector->identifier()));

    // Component 1 in another state goes on top of its chain, its value input fed and not set.
    const KEInsertionModelRef later =
        startingModel(currentPatch(first->patch()->subpatches(), first->patch()->connections(),
                                   withStates({canvasState(20, 0)})))
            ->addLayerVecBindingForPort(position, 1, 301, 300, cardLayer(), 20, binding, {30, 12}, library);
    ASSERT_TRUE(later);
    const KEPatchModelRef top = addedSubpatches(*later, *first->patch()).at(0);
    const auto topInput = [&top](std::uint64_t tag) { return top->findInputPortWithTag(tag)->identifier(); };
    EXPECT_EQ(later->patch()->findConnectionToInputPort(vector->inputs()[1]->identifier())->fromPatch(),
              top->identifier());
    EXPECT_EQ(later->patch()->findConnectionToInputPort(topInput(2))->fromPatch(), yCombiner->identifier());
    EXPECT_EQ(later->patch()->findConnectionToInputPort(topInput(3))->fromPort(), 301u);
    EXPECT_EQ(later->values().count(topInput(2)) + later->values().count(topInput(3)), 0u);
    EXPECT_EQ(later->patch()->editorData()->canvasStateWithIdentifier(20)->transitions(),
              (std::vector{transition(top->identifier(), vector->inputs()[1]->identifier())}));
}

TEST(KEInsertionModelCombiners, AComponentOfAnInputBoundAsAWholeIsNotRebound) {
    const KEPortModelRef position = layerInput(kPosition);
    const KEPatchModelRef whole = placedCombiner(100);
    const KEInsertionModelRef start =
        startingModel(currentPatch({cardLayer(), whole}, {connect(105, 100, kPosition, kLayer)}));
    const KEPortBindingModelRef binding =
        KEPortBindingModel::modelWithLayerPort(position, chain(position, cardLayer(), {{0, whole}}));
    KELogCapture log;
    EXPECT_FALSE(
        start->addLayerVecBindingForPort(position, 0, 0, 0, cardLayer(), 0, binding, {}, bindingLibrary()));
    EXPECT_EQ(log.count("it is bound as a whole"), 1u);
    EXPECT_EQ(log.count("Assertion failed"), 0u);
}

struct VecFailureRow {
    const char* name;
    LibraryContents library;
    std::uint64_t layerInput;
    std::size_t component;
    std::size_t failureLines;
};

TEST(KEInsertionModelCombiners, AVectorBindingTheLibraryCannotServeGivesNoModel) {
    const VecFailureRow rows[] = {
        {"no vector patch for the type", {}, kOpacity, 0, 0},
        {"no vector patches at all", {.vectors = false}, kPosition, 0, 0},
        {"no combiner", {.combiners = false}, kPosition, 0, 1},
    };
    const KEInsertionModelRef start = startingModel(currentPatch({cardLayer()}));
    for (const VecFailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        KELogCapture log;
        EXPECT_FALSE(start->addLayerVecBindingForPort(layerInput(row.layerInput), row.component, 0, 0,
                                                      cardLayer(), 0, nullptr, {},
                                                      bindingLibrary(row.library)));
        EXPECT_EQ(log.count("Combiner insertion failed."), row.failureLines);
    }
}

} // namespace
