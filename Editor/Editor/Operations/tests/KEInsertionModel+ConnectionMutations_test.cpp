#include "Operations/KEInsertionModel.h"

#include "Operations/KELayerVecBindingEdits.h"
#include "Operations/tests/KEBindingTestSupport.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

namespace {

using namespace kebindingtest;

constexpr std::uint64_t kSource = 300;
constexpr std::uint64_t kSourceOutput = 301;
constexpr std::uint64_t kSink = 20;

KEPatchModelRef sink() {
    return makePatch({.identifier = kSink, .prototype = "builtin.add", .inputs = {tagged(21, 1)}});
}

TEST(KEInsertionModelConnections, JoiningTwoPortsReplacesWhatFedTheInput) {
    const KEInsertionModelRef start = startingModel(
        currentPatch({numberSource(kSource), numberSource(400), sink()}, {connect(401, 400, 21, kSink)}));
    expectSameModel(
        start->addConnectionToPort(21, kSourceOutput),
        KEInsertionModel::modelWithPatch(currentPatch({numberSource(kSource), numberSource(400), sink()},
                                                      {connect(kSourceOutput, kSource, 21, kSink)}),
                                         {}, KEEditorFocus::graph(), std::nullopt, nullptr));
    EXPECT_EQ(start->findPatchForPort(21), kSink);
    EXPECT_EQ(start->findPatchForPort(kSourceOutput), kSource);
    EXPECT_EQ(start->findPatchForPort(12345), 0u);
}

TEST(KEInsertionModelConnections, AConnectionWithAnUnknownPortIsLoggedAndChangesNothing) {
    const KEInsertionModelRef start = startingModel(currentPatch({numberSource(kSource), sink()}));
    for (const auto& [input, output] : {std::pair<std::uint64_t, std::uint64_t>{12345, kSourceOutput},
                                        std::pair<std::uint64_t, std::uint64_t>{21, 12345}}) {
        KELogCapture log;
        EXPECT_FALSE(start->addConnectionToPort(input, output));
        EXPECT_EQ(log.count("Can't connect port"), 1u);
        EXPECT_EQ(log.count("Assertion failed"), 0u);
    }
}

KEPortBindingsStateRef bindings(bool canvas, KEPortBindingModelRef opacity = nullptr) {
    KEPortBindingsState::BindingsByLayer byLayer;
    if (opacity) {
        byLayer[kLayer][kOpacity] = std::move(opacity);
    }
    return KEPortBindingsState::stateWithBindings(std::move(byLayer), {}, canvas, nullptr);
}

TEST(KEInsertionModelConnections, AnOutputDraggedToALayerInputInTheStartStateFeedsItsFirstCombiner) {
    const FakePatchLibrary library = bindingLibrary();
    const KEPatchModelRef before = currentPatch({cardLayer(), numberSource(kSource)});
    const KEPortModelRef opacity = layerInput(kOpacity);
    const KEInsertionModelRef result = startingModel(before)->addConnectionToLayerPort(
        opacity, KENotFound, cardLayer(), KEValue::valueWithFloat(0.8), kSourceOutput, *bindings(true),
        library, true, {30, 4}, KEEditorFocus::canvasState(0), 1);
    ASSERT_TRUE(result);
    const KEPatchModelRef combiner = addedSubpatches(*result, *before).at(0);
    const auto input = [&combiner](std::uint64_t tag) {
        return combiner->findInputPortWithTag(tag)->identifier();
    };
    expectSameModel(
        result,
        KEInsertionModel::modelWithPatch(
            currentPatch({cardLayer(), numberSource(kSource),
                          expectedCombiner(*libraryCombiner(900, KEValueType::Float), *combiner,
                                           opacity->typeInfo(), "Opacity", {30, 4})},
                         {connect(combiner->firstOutputPortID(), combiner->identifier(), kOpacity, kLayer),
                          connect(kSourceOutput, kSource, input(3), combiner->identifier())}),
            {{input(1), KEValue::valueWithFloat(1)},
             {input(2), KEValue::valueWithFloat(0.8)},
             {input(3), KEValue::valueWithFloat(0.8)}},
            KEEditorFocus::graphPatch(combiner->identifier()), KEIdentifierList{combiner->identifier()},
            nullptr));
}

TEST(KEInsertionModelConnections, AnotherStateChainsItsCombinerAfterTheStartStates) {
    const FakePatchLibrary library = bindingLibrary();
    const KEPortModelRef opacity = layerInput(kOpacity);
    const KEPatchModelRef spring = makePatch({.identifier = 500,
                                              .prototype = "builtin.bouncy",
                                              .inputs = {tagged(501, 1)},
                                              .outputs = {tagged(502, 2)}});
    const KEPatchModelRef toggle = makePatch(
        {.identifier = 400, .prototype = "builtin.switch", .outputs = {tagged(401, 2, KEValueType::Bool)}});
    const KEPatchModelRef bottom =
        libraryCombiner(100, KEValueType::Float)->modelByApplyingEditorData(editorDataWith(kLayer));
    const KEPatchModelRef before =
        currentPatch({cardLayer(), numberSource(kSource), toggle, spring, bottom},
                     {connect(401, 400, 501, 500), connect(105, 100, kOpacity, kLayer)},
                     withStates({canvasState(20, 400)}));
    const KEPortBindingsStateRef state = bindings(
        true, KEPortBindingModel::modelWithLayerPort(opacity, chain(opacity, cardLayer(), {{0, bottom}})));
    const KEInsertionModelRef start = startingModel(before);

    const KEInsertionModelRef result =
        start->addConnectionToLayerPort(opacity, KENotFound, cardLayer(), nullptr, kSourceOutput, *state,
                                        library, true, {30, 4}, KEEditorFocus::canvasState(20), 1);
    ASSERT_TRUE(result);
    const KEPatchModelRef combiner = addedSubpatches(*result, *before).at(0);
    const auto input = [&combiner](std::uint64_t tag) {
        return combiner->findInputPortWithTag(tag)->identifier();
    };
    const KEPatchModel& patch = *result->patch();
    EXPECT_EQ(patch.findConnectionToInputPort(kOpacity)->fromPatch(), combiner->identifier());
    EXPECT_EQ(patch.findConnectionToInputPort(input(2))->fromPatch(), 100u);
    EXPECT_EQ(patch.findConnectionToInputPort(input(3))->fromPort(), kSourceOutput);
    EXPECT_EQ(patch.findConnectionToInputPort(input(1))->fromPort(), 502u) << "the state's spring";
    EXPECT_EQ(patch.editorData()->canvasStateWithIdentifier(20)->transitions(),
              (std::vector{transition(combiner->identifier(), kOpacity)}));

    // The same drag again in that state: it has its combiner.
    EXPECT_FALSE(start->addConnectionToLayerPort(
        opacity, KENotFound, cardLayer(), nullptr, kSourceOutput,
        *bindings(true, KEPortBindingModel::modelWithLayerPort(
                            opacity, chain(opacity, cardLayer(), {{0, bottom}, {20, combiner}}))),
        library, true, {30, 4}, KEEditorFocus::canvasState(20), 1));
}

TEST(KEInsertionModelConnections, ALayerInputFedByAPlainConnectionOnlyFocusesTheFeedingPatch) {
    const KEPatchModelRef fed = currentPatch({cardLayer(), numberSource(kSource), numberSource(400)},
                                             {connect(401, 400, kOpacity, kLayer)});
    KELogCapture log;
    const KEInsertionModelRef result = startingModel(fed)->addConnectionToLayerPort(
        layerInput(kOpacity), KENotFound, cardLayer(), nullptr, kSourceOutput, *bindings(true),
        bindingLibrary(), true, {}, KEEditorFocus::canvasState(0), 1);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->patch());
    EXPECT_TRUE(result->focus()->isEqualToEditorFocus(*KEEditorFocus::graphPatch(400)));
    EXPECT_EQ(log.count("We're confused."), 1u);
}

struct RouteRow {
    const char* name;
    bool canvas;
    std::uint64_t component;
    KEEditorFocusRef focus;
    // What must feed the layer input afterwards, and what the output must feed.
    std::string_view feedingPrototype;
    std::string_view fedPrototype;
};

TEST(KEInsertionModelConnections, EachDocumentKindConnectsThroughItsOwnBinding) {
    const FakePatchLibrary library = bindingLibrary();
    const KEPatchModelRef before = currentPatch({cardLayer(), numberSource(kSource)});
    const RouteRow rows[] = {
        {"a component in a canvas document", true, 0, KEEditorFocus::canvasState(0), "builtin.point",
         "builtin.layer.combiner"},
        {"a component elsewhere", false, 0, KEEditorFocus::graph(), "builtin.point", "builtin.layer.binding"},
        {"a whole input elsewhere takes its source from the focus", false, KENotFound,
         KEEditorFocus::graphPort(kSourceOutput, kSource, false), "builtin.layer.binding",
         "builtin.layer.binding"},
    };
    for (const RouteRow& row : rows) {
        SCOPED_TRACE(row.name);
        const KEInsertionModelRef result = startingModel(before)->addConnectionToLayerPort(
            layerInput(kPosition), row.component, cardLayer(), nullptr, kSourceOutput, *bindings(row.canvas),
            library, row.canvas, {30, 4}, row.focus, 1);
        ASSERT_TRUE(result);
        const KEPatchModel& patch = *result->patch();
        const KEPatchModelRef feeding =
            patch.findPatchWithIdentifier(patch.findConnectionToInputPort(kPosition)->fromPatch());
        EXPECT_EQ(feeding->prototype(), row.feedingPrototype);
        const KEConnectionList fromSource = patch.findConnectionsFromOutputPort(kSourceOutput);
        ASSERT_EQ(fromSource.size(), 1u);
        EXPECT_EQ(patch.findPatchWithIdentifier(fromSource[0].toPatch())->prototype(), row.fedPrototype);
    }
}

// The binding edits wired into the interactions: a scroll in a canvas document drives the position's
// component through a start-state combiner, elsewhere through a component binding patch.
TEST(KEInsertionModelConnections, ScrollPatchesDriveThePositionThroughTheBindingEdits) {
    FakePatchLibrary library = bindingLibrary();
    library.add(
        makePatch({.identifier = 600,
                   .prototype = "lattix.scroll",
                   .inputs = {tagged(601, 10, KEValueType::Unstructured),
                              tagged(602, 15, KEValueType::Integer), tagged(603, 16, KEValueType::Integer)},
                   .outputs = {tagged(604, 111), tagged(605, 112)}}));
    const KEInsertionModelLayerVecBindingEdits edits;
    const KEPatchModelRef before = currentPatch({cardLayer()});
    for (const bool canvas : {true, false}) {
        SCOPED_TRACE(canvas ? "canvas" : "legacy");
        const KEInsertionModelRef result = startingModel(before)->addScrollPatchForLayer(
            cardLayer(), library, {{kPosition, KEValue::valueWithFloatVec2({10, 20})}}, *bindings(canvas),
            {20, 6}, 1, edits);
        ASSERT_TRUE(result);
        const KEPatchModel& patch = *result->patch();
        const KEPatchModelRef scroll = subpatchWithPrototype(patch, "lattix.scroll");
        const KEPatchModelRef vector = subpatchWithPrototype(patch, "builtin.point");
        ASSERT_TRUE(scroll && vector);
        EXPECT_EQ(patch.findConnectionToInputPort(kPosition)->fromPatch(), vector->identifier());
        const auto driving = patch.findConnectionToInputPort(vector->inputs()[1]->identifier());
        const KEPatchModelRef driver = patch.findPatchWithIdentifier(driving->fromPatch());
        EXPECT_EQ(driver->prototype(), canvas ? "builtin.layer.combiner" : "builtin.layer.binding");
        const KEPortModelRef fed = canvas ? driver->findInputPortWithTag(3) : driver->inputs().front();
        EXPECT_EQ(patch.findConnectionToInputPort(fed->identifier())->fromPort(),
                  scroll->findOutputPortWithTag(112)->identifier());
        // Only the legacy form is handed the live value; the per-state form reads the model's own values.
        EXPECT_EQ(result->values().at(vector->inputs()[0]->identifier())->floatValue(), canvas ? 0 : 10);
    }
}

} // namespace
