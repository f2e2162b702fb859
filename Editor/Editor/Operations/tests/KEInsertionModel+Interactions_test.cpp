#include "Operations/KEInsertionModel.h"

#include "Operations/KELayerVecBindingEdits.h"
#include "Operations/tests/KEOperationsTestSupport.h"

#include "Model/KEPatchEditorData.h"
#include "Model/KEPortBindingsState.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

namespace {

using namespace keoperationstest;

constexpr std::uint64_t kLayer = 5;
constexpr std::uint64_t kPosition = 7;
constexpr std::uint64_t kSize = 8;

KEPortModelRef layerReferenceInput(std::uint64_t identifier) {
    return tagged(identifier, 100, KEValueType::Unstructured, "Layer", KEUnstructuredSubtype::Layer);
}

KEPatchModelRef cardLayer(bool withPosition = true) {
    KEPortList inputs{tagged(6, 1, KEValueType::Bool, "Enable")};
    if (withPosition) {
        inputs.push_back(makePort({.identifier = kPosition,
                                   .type = KEValueType::Vec2,
                                   .tag = 2,
                                   .name = "Position",
                                   .defaultValue = KEValue::valueWithFloatVec2({1, 2})}));
    }
    inputs.push_back(makePort({.identifier = kSize,
                               .type = KEValueType::Vec2,
                               .tag = 3,
                               .name = "Size",
                               .defaultValue = KEValue::valueWithFloatVec2({40, 60})}));
    return makePatch({.identifier = kLayer,
                      .prototype = "builtin.layer.rectangle",
                      .type = KEPatchType::Layer,
                      .name = "Card",
                      .inputs = inputs,
                      .outputs = {tagged(9, 50, KEValueType::Bool, "Hovering")}});
}

FakePatchLibrary interactionLibrary() {
    FakePatchLibrary library;
    library.add(
        makePatch({.identifier = 100,
                   .prototype = "builtin.layer.interaction",
                   .name = "Interaction",
                   .inputs = {layerReferenceInput(101)},
                   .outputs = {tagged(102, 1001, KEValueType::Bool), tagged(103, 1003, KEValueType::Bool)}}));
    library.add(makePatch({.identifier = 200,
                           .prototype = "builtin.layer.hover",
                           .name = "Hover",
                           .inputs = {layerReferenceInput(201)},
                           .outputs = {tagged(202, 1001, KEValueType::Bool)}}));
    library.add(makePatch({.identifier = 300,
                           .prototype = "lattix.longPress",
                           .name = "Long Press",
                           .inputs = {tagged(301, 1, KEValueType::Bool), tagged(303, 3)},
                           .outputs = {tagged(302, 2, KEValueType::Bool)}}),
                {{303, KEValue::valueWithFloat(0.5)}});
    library.add(
        makePatch({.identifier = 400,
                   .prototype = "lattix.scroll",
                   .name = "Scroll",
                   .inputs = {tagged(401, 10, KEValueType::Unstructured, "Layer", 1),
                              tagged(402, 15, KEValueType::Integer), tagged(403, 16, KEValueType::Integer),
                              tagged(406, 20), tagged(407, 11), tagged(408, 12)},
                   .outputs = {tagged(404, 111), tagged(405, 112)}}),
        {{406, KEValue::valueWithFloat(3)}, {402, KEValue::valueWithInteger(7)}});
    library.add(makePatch({.identifier = 500,
                           .prototype = "lattix.kineticSwitch",
                           .name = "Kinetic Switch",
                           .inputs = {layerReferenceInput(501), tagged(502, 10, KEValueType::Integer),
                                      tagged(503, 11), tagged(504, 12)},
                           .outputs = {tagged(505, 110)}}));
    library.add(makePatch({.identifier = 600,
                           .prototype = "builtin.splitter",
                           .inputs = {tagged(601, 1, KEValueType::Bool)},
                           .outputs = {tagged(602, 2, KEValueType::Bool)}}));
    return library;
}

KEPatchModelRef sink(std::uint64_t identifier) {
    return makePatch(
        {.identifier = identifier, .name = "Sink", .inputs = {tagged(identifier + 1, 1, KEValueType::Bool)}});
}

struct ReaderRow {
    const char* name;
    bool hover;
    std::uint64_t toPatch;
    std::uint64_t toPort;
    std::uint64_t outputTag; // of the new patch's output that feeds the target
};

TEST(KEInsertionModelInteractions, TapAndHoverReferToTheirLayerAndFeedTheSelectedInput) {
    const FakePatchLibrary library = interactionLibrary();
    const KEPatchModelRef patch = currentPatch({cardLayer(), sink(20)});
    const ReaderRow rows[] = {
        {"tap, no input selected", false, 0, 0, 1003},
        {"tap into an input", false, 20, 21, 1003},
        {"hover into an input", true, 20, 21, 1001},
        {"tap with only a patch to feed", false, 20, 0, 1003},
    };
    for (const ReaderRow& row : rows) {
        SCOPED_TRACE(row.name);
        const KEInsertionModelRef start = startingModel(patch);
        const KEInsertionModelRef result =
            row.hover ? start->addHoverForLayer(cardLayer(), library, {12, 4}, row.toPatch, row.toPort)
                      : start->addTapForLayer(cardLayer(), library, {12, 4}, row.toPatch, row.toPort);
        ASSERT_TRUE(result);
        const KEPatchList added = addedSubpatches(*result, *patch);
        ASSERT_EQ(added.size(), 1u);
        const KEPatchModelRef& reader = added.front();
        EXPECT_EQ(reader->prototype(), row.hover ? "builtin.layer.hover" : "builtin.layer.interaction");
        EXPECT_EQ(reader->editorData()->position(), (KEPoint{12, 4}));
        KEConnectionList connections;
        if (row.toPatch != 0 && row.toPort != 0) {
            connections.push_back(connect(reader->findOutputPortWithTag(row.outputTag)->identifier(),
                                          reader->identifier(), row.toPort, row.toPatch));
        }
        expectSameModel(result,
                        KEInsertionModel::modelWithPatch(
                            currentPatch({cardLayer(), sink(20), reader}, connections),
                            {{reader->findInputPortWithTag(100)->identifier(), layerReferenceTo(kLayer)}},
                            KEEditorFocus::graphPatch(reader->identifier()), std::nullopt, nullptr));
    }
}

TEST(KEInsertionModelInteractions, LongPressIsFedByANewInteractionPatch) {
    const FakePatchLibrary library = interactionLibrary();
    const KEPatchModelRef patch = currentPatch({cardLayer(), sink(20)});
    const KEInsertionModelRef result =
        startingModel(patch)->addLongPressForLayer(cardLayer(), library, {10, 2}, 20, 21);
    ASSERT_TRUE(result);
    const KEPatchList added = addedSubpatches(*result, *patch);
    ASSERT_EQ(added.size(), 2u);
    const KEPatchModelRef& press = added[0];
    const KEPatchModelRef& interaction = added[1];
    EXPECT_EQ(press->prototype(), "lattix.longPress");
    EXPECT_EQ(press->editorData()->position(), (KEPoint{38, 2}));
    EXPECT_EQ(interaction->prototype(), "builtin.layer.interaction");
    EXPECT_EQ(interaction->editorData()->position(), (KEPoint{10, 2}));
    expectSameModel(
        result,
        KEInsertionModel::modelWithPatch(
            currentPatch({cardLayer(), sink(20), press, interaction},
                         {connect(interaction->findOutputPortWithTag(1001)->identifier(),
                                  interaction->identifier(), press->firstInputPortID(), press->identifier()),
                          connect(press->firstOutputPortID(), press->identifier(), 21, 20)}),
            {{interaction->findInputPortWithTag(100)->identifier(), layerReferenceTo(kLayer)},
             {press->findInputPortWithTag(3)->identifier(), KEValue::valueWithFloat(0.5)}},
            KEEditorFocus::graphPatch(press->identifier()), std::nullopt, nullptr));

    EXPECT_EQ(startingModel(patch)->addDoubleTapForLayer(cardLayer(), library, {10, 2}, 20, 21), nullptr)
        << "no double tap patch in the library";
}

TEST(KEInsertionModelInteractions, AMissingInteractionPrototypeIsLoggedNotFatal) {
    const FakePatchLibrary empty;
    KELogCapture log;
    EXPECT_EQ(startingModel(currentPatch({cardLayer()}))->addTapForLayer(cardLayer(), empty, {}, 0, 0),
              nullptr);
    EXPECT_EQ(log.count("Interaction prototype missing from library"), 1u);
}

// Records what the scroll and kinetic switch ask of the binding edits, and answers with a marker connection
// from the given output into the layer's Position and a marker value.
class RecordingBindingEdits final : public KELayerVecBindingEdits {
  public:
    mutable KELayerVecBindingRequest request;
    mutable std::optional<std::uint64_t> state;
    mutable KEValueRef currentValue;
    mutable bool legacy = false;

    KEInsertionModelRef addLayerVecBinding(const KEInsertionModel& model, const KELayerVecBindingRequest& r,
                                           std::uint64_t s, const KEPatchLibraryQueries&) const override {
        request = r;
        state = s;
        return answer(model);
    }
    KEInsertionModelRef legacyAddLayerVecBinding(const KEInsertionModel& model,
                                                 const KELayerVecBindingRequest& r, const KEValueRef& value,
                                                 const KEPatchLibraryQueries&) const override {
        request = r;
        currentValue = value;
        legacy = true;
        return answer(model);
    }

  private:
    KEInsertionModelRef answer(const KEInsertionModel& model) const {
        return model.addConnection(connect(request.valuePort, request.valuePatch, kPosition, kLayer))
            ->addValues({{777, KEValue::valueWithFloat(1)}, {401, KEValue::valueWithFloat(2)}})
            ->insertionModelWithFocus(KEEditorFocus::graphPatch(777));
    }
};

TEST(KEInsertionModelInteractions, ScrollDrivesOnePositionComponentThroughTheBindingEdits) {
    const FakePatchLibrary library = interactionLibrary();
    const KEPatchModelRef patch = currentPatch({cardLayer()});
    const KEValuesMap live{{kPosition, KEValue::valueWithFloatVec2({100, 200})}};
    for (const bool canvas : {false, true}) {
        for (const std::size_t component : {std::size_t{0}, std::size_t{1}}) {
            SCOPED_TRACE(std::string(canvas ? "canvas" : "legacy") + " component " +
                         std::to_string(component));
            const auto bindings = KEPortBindingsState::stateWithBindings({}, {}, canvas, nullptr);
            const RecordingBindingEdits edits;
            const KEInsertionModelRef result = startingModel(patch)->addScrollPatchForLayer(
                cardLayer(), library, live, *bindings, {20, 6}, component, edits);
            ASSERT_TRUE(result);
            const KEPatchList added = addedSubpatches(*result, *patch);
            ASSERT_EQ(added.size(), 1u);
            const KEPatchModelRef& scroll = added.front();
            const std::uint64_t output =
                scroll->findOutputPortWithTag(component == 1 ? 112 : 111)->identifier();

            EXPECT_EQ(edits.legacy, !canvas);
            EXPECT_EQ(edits.request.layerPort->identifier(), kPosition);
            EXPECT_EQ(edits.request.component, component);
            EXPECT_EQ(edits.request.valuePort, output);
            EXPECT_EQ(edits.request.valuePatch, scroll->identifier());
            EXPECT_EQ(edits.request.insertionPoint, (KEPoint{48, 6}));
            EXPECT_FALSE(edits.request.binding);
            if (canvas) {
                EXPECT_EQ(edits.state, std::optional<std::uint64_t>(0));
            } else {
                EXPECT_EQ(edits.currentValue, live.at(kPosition));
            }

            const auto input = [&scroll](std::uint64_t tag) {
                return scroll->findInputPortWithTag(tag)->identifier();
            };
            expectSameModel(result,
                            KEInsertionModel::modelWithPatch(
                                currentPatch({cardLayer(), scroll},
                                             {connect(output, scroll->identifier(), kPosition, kLayer)}),
                                {{777, KEValue::valueWithFloat(1)},
                                 {401, KEValue::valueWithFloat(2)},
                                 {input(10), layerReferenceTo(kLayer)},
                                 {input(15), KEValue::valueWithInteger(component == 1 ? 0 : 1)},
                                 {input(16), KEValue::valueWithInteger(component == 1 ? 1 : 0)},
                                 {input(20), KEValue::valueWithFloat(3)},
                                 {input(11), KEValue::valueWithFloat(100)},
                                 {input(12), KEValue::valueWithFloat(200)}},
                                KEEditorFocus::graphPatch(scroll->identifier()), std::nullopt, nullptr));
        }
    }
}

struct ScrollStartRow {
    const char* name;
    KEValuesMap live;
    double x;
    double y;
};

TEST(KEInsertionModelInteractions, ScrollStartsWhereTheLayerStands) {
    const FakePatchLibrary library = interactionLibrary();
    const KEPatchModelRef patch = currentPatch({cardLayer()});
    const ScrollStartRow rows[] = {
        {"live position", {{kPosition, KEValue::valueWithFloatVec2({60, -15})}}, 60, -15},
        {"three components", {{kPosition, KEValue::valueWithFloatVec3({-8, 30, 4})}}, -8, 30},
        {"no live value: the default", {}, 1, 2},
        {"an empty live value: the default", {{kPosition, nullptr}}, 1, 2},
    };
    for (const ScrollStartRow& row : rows) {
        SCOPED_TRACE(row.name);
        const auto bindings = KEPortBindingsState::stateWithBindings({}, {}, false, nullptr);
        const RecordingBindingEdits edits;
        for (const std::size_t component : {std::size_t{0}, std::size_t{1}}) {
            const KEInsertionModelRef result = startingModel(patch)->addScrollPatchForLayer(
                cardLayer(), library, row.live, *bindings, {20, 6}, component, edits);
            ASSERT_TRUE(result);
            const KEPatchModelRef scroll = addedSubpatches(*result, *patch).front();
            const auto value = [&](std::uint64_t tag) {
                const KEValueRef found = result->values().at(scroll->findInputPortWithTag(tag)->identifier());
                return found ? found->floatValue() : -1.0;
            };
            EXPECT_EQ(value(11), row.x);
            EXPECT_EQ(value(12), row.y);
        }
    }
}

TEST(KEInsertionModelInteractions, ScrollOnALayerWithoutPositionIsRefused) {
    const FakePatchLibrary library = interactionLibrary();
    const auto bindings = KEPortBindingsState::stateWithBindings({}, {}, false, nullptr);
    const RecordingBindingEdits edits;
    KELogCapture log;
    EXPECT_EQ(startingModel(currentPatch({cardLayer(false)}))
                  ->addScrollPatchForLayer(cardLayer(false), library, {}, *bindings, {}, 0, edits),
              nullptr);
    EXPECT_EQ(log.count("Can't find layer patch pieces to insert scroll on layer 5"), 1u);
}

struct KineticRow {
    const char* name;
    KEValuesMap live;
    std::size_t component;
    double from;
    double to;
    std::int64_t axis;
};

TEST(KEInsertionModelInteractions, KineticSwitchMovesHalfTheLayersSizeAlongItsAxis) {
    const FakePatchLibrary library = interactionLibrary();
    const KEPatchModelRef patch = currentPatch({cardLayer()});
    const KineticRow rows[] = {
        {"live x",
         {{kPosition, KEValue::valueWithFloatVec2({100, 0})}, {kSize, KEValue::valueWithFloatVec2({50, 80})}},
         0,
         100,
         125,
         1},
        {"defaults, y", {}, 1, 2, 32, 2},
    };
    for (const KineticRow& row : rows) {
        SCOPED_TRACE(row.name);
        const auto bindings = KEPortBindingsState::stateWithBindings({}, {}, false, nullptr);
        const RecordingBindingEdits edits;
        const KEInsertionModelRef result = startingModel(patch)->addKineticSwitchPatchForLayer(
            cardLayer(), library, row.live, *bindings, {20, 6}, row.component, edits);
        ASSERT_TRUE(result);
        const KEPatchModelRef kinetic = addedSubpatches(*result, *patch).front();
        EXPECT_EQ(edits.request.insertionPoint, (KEPoint{53, 6}));
        const auto input = [&kinetic](std::uint64_t tag) {
            return kinetic->findInputPortWithTag(tag)->identifier();
        };
        const std::uint64_t output = kinetic->findOutputPortWithTag(110)->identifier();
        expectSameModel(result, KEInsertionModel::modelWithPatch(
                                    currentPatch({cardLayer(), kinetic},
                                                 {connect(output, kinetic->identifier(), kPosition, kLayer)}),
                                    {{777, KEValue::valueWithFloat(1)},
                                     {401, KEValue::valueWithFloat(2)},
                                     {input(100), layerReferenceTo(kLayer)},
                                     {input(10), KEValue::valueWithInteger(row.axis)},
                                     {input(11), KEValue::valueWithFloat(row.from)},
                                     {input(12), KEValue::valueWithFloat(row.to)}},
                                    KEEditorFocus::graphPatch(777), std::nullopt, nullptr));
    }
}

TEST(KEInsertionModelInteractions, AnOutputBindingGoesWithItsLayerAndFeedsTheSelectedInput) {
    const FakePatchLibrary library = interactionLibrary();
    const KEPatchModelRef patch = currentPatch({cardLayer(), sink(20)});
    const KEPatchModelRef layerPatch = cardLayer();
    const auto focus = KEEditorFocus::graphPort(21, 20, true);
    const KEInsertionModelRef result =
        startingModel(patch, focus)
            ->addOutputBindingForLayerPort(*layerPatch->outputs().front(), *layerPatch, {3, 9}, library,
                                           focus.get());
    ASSERT_TRUE(result);
    const KEPatchModelRef binding = addedSubpatches(*result, *patch).front();
    const std::uint64_t in = binding->firstInputPortID();
    const std::uint64_t out = binding->firstOutputPortID();

    KEPatchEditorData::Fields fields;
    fields.position = {3, 9};
    fields.deleteWith = KEPatchEditorData::IdentifierSet{kLayer};
    fields.layerId = kLayer;
    const KEPortModelRef& layerPort = layerPatch->outputs().front();
    const KEPatchModelRef expectedBinding = KEPatchModel::modelWithIdentifier(
        binding->identifier(), 0, "builtin.layer.outputBinding", KEPatchType::Patch, "Card",
        {KEPortModel::modelWithName("Hovering", in, 1, layerPort->typeInfo(), nullptr,
                                    KEPortEditorData::hidePort())},
        {KEPortModel::modelWithName("Hovering", out, 2, layerPort->typeInfo(), nullptr, nullptr)}, {},
        nullptr, {}, KEPatchEditorData::editorDataWithFields(fields));
    expectSameModel(result, KEInsertionModel::modelWithPatch(
                                currentPatch({cardLayer(), sink(20), expectedBinding},
                                             {connect(9, kLayer, in, binding->identifier()),
                                              connect(out, binding->identifier(), 21, 20)}),
                                {}, KEEditorFocus::graphPatch(binding->identifier()), std::nullopt, nullptr));

    // A port type the library has no splitter for gives no model.
    const KEPortModelRef matrix = tagged(90, 51, KEValueType::Mat4);
    EXPECT_EQ(startingModel(patch)->addOutputBindingForLayerPort(*matrix, *layerPatch, {}, library, nullptr),
              nullptr);
}

} // namespace
