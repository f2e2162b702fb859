#include "Operations/KEInsertionModel.h"

#include "Operations/tests/KEBindingTestSupport.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

namespace {

using namespace kebindingtest;

constexpr std::uint64_t kSource = 300;
constexpr std::uint64_t kSourceOutput = 301;

// A binding patch as the edits build it from the library's float splitter: named after the layer,
// holding the layer input's type on its input and a hidden output.
KEPatchModelRef expectedBinding(const KEPatchModel& actual, std::string inputName, KETypeInfoRef inputType,
                                KETypeInfoRef outputType, KEPoint point) {
    return KEPatchModel::modelWithIdentifier(
        actual.identifier(), 4001, "builtin.layer.binding", KEPatchType::Patch, "Card",
        {KEPortModel::modelWithName(std::move(inputName), actual.inputs().at(0)->identifier(), 1,
                                    std::move(inputType), nullptr, nullptr)},
        {KEPortModel::modelWithName("Output", actual.outputs().at(0)->identifier(), 2, std::move(outputType),
                                    nullptr, KEPortEditorData::hidePort())},
        {}, nullptr, {}, editorDataWith(kLayer, point));
}

struct WholeInputRow {
    const char* name;
    std::uint64_t layerInput;
    KEValueRef value;
    KEEditorFocusRef focus;
    double sizeMultiplier;
    // The pack patch expected to feed the binding patch, at this position; none when none is added.
    KEPatchModelRef convenience;
    KEPoint conveniencePosition;
};

TEST(KEInsertionModelLegacyBindings, AWholeInputIsBoundThroughABindingPatch) {
    const FakePatchLibrary library = bindingLibrary();
    const KEPatchModelRef before = currentPatch({cardLayer(), numberSource(kSource)});
    const KEPatchModelRef point =
        libraryVector(700, "builtin.point", KEValueType::Vec2, 2, KEFloatSubtype::Position);
    const WholeInputRow rows[] = {
        {"a position gets a point patch of its components",
         kPosition,
         KEValue::valueWithFloatVec2({4, 7}),
         KEEditorFocus::graph(),
         1,
         point,
         {9, 50}},
        {"the point patch keeps its distance at a larger size",
         kPosition,
         KEValue::valueWithFloatVec2({4, 7}),
         KEEditorFocus::graph(),
         2,
         point,
         {-82, 50}},
        {"a focused output feeds the binding instead",
         kPosition,
         KEValue::valueWithFloatVec2({4, 7}),
         KEEditorFocus::graphPort(kSourceOutput, kSource, false),
         1,
         nullptr,
         {}},
        {"a float rotation has no pack patch",
         kRotation,
         KEValue::valueWithFloat(0.5),
         KEEditorFocus::graph(),
         1,
         nullptr,
         {}},
        {"an anchor is not unpacked",
         kAnchor,
         KEValue::valueWithFloatVec3({1, 2, 3}),
         KEEditorFocus::graph(),
         1,
         nullptr,
         {}},
    };
    for (const WholeInputRow& row : rows) {
        SCOPED_TRACE(row.name);
        const KEPortModelRef layerPort = layerInput(row.layerInput);
        const KEInsertionModelRef result = startingModel(before)->l_addLayerBindingForLayerPort(
            layerPort, cardLayer(), {100, 50}, row.value, library, row.focus.get(), row.sizeMultiplier);
        ASSERT_TRUE(result);
        const KEPatchList bindings = addedPatchesWithPrototype(*result, *before, "builtin.layer.binding");
        ASSERT_EQ(bindings.size(), 1u);
        const KEPatchModel& binding = *bindings[0];
        const std::uint64_t bindingInput = binding.firstInputPortID();

        KEPatchList subpatches{cardLayer(), numberSource(kSource),
                               expectedBinding(binding, layerPort->name(), layerPort->typeInfo(),
                                               layerPort->typeInfo(), {100, 50})};
        KEConnectionList connections{
            connect(binding.firstOutputPortID(), binding.identifier(), layerPort->identifier(), kLayer)};
        KEValuesMap values{{bindingInput, row.value}};
        KEIdentifierList toLayout;
        if (row.focus->target() == KEEditorFocusTarget::OutputPort) {
            connections.push_back(connect(kSourceOutput, kSource, bindingInput, binding.identifier()));
        }
        if (row.convenience) {
            const KEPatchList added =
                addedPatchesWithPrototype(*result, *before, row.convenience->prototype());
            ASSERT_EQ(added.size(), 1u);
            const KEPatchModel& pack = *added[0];
            subpatches.push_back(withIdentifiersOf(*row.convenience, pack)
                                     ->modelByApplyingEditorData(
                                         KEPatchEditorData::editorDataWithPosition(row.conveniencePosition)));
            connections.push_back(
                connect(pack.firstOutputPortID(), pack.identifier(), bindingInput, binding.identifier()));
            values.emplace(pack.inputs()[0]->identifier(), KEValue::valueWithFloat(4));
            values.emplace(pack.inputs()[1]->identifier(), KEValue::valueWithFloat(7));
            toLayout.push_back(pack.identifier());
        }
        toLayout.push_back(binding.identifier());
        expectSameModel(result, KEInsertionModel::modelWithPatch(
                                    currentPatch(subpatches, connections), values,
                                    KEEditorFocus::graphPatch(binding.identifier()), toLayout, nullptr));
    }
}

TEST(KEInsertionModelLegacyBindings, AWholeInputThatIsFedAlreadyIsOnlyFocused) {
    const KEPatchModelRef fed = currentPatch({cardLayer(), numberSource(kSource)},
                                             {connect(kSourceOutput, kSource, kOpacity, kLayer)});
    const KEInsertionModelRef result = startingModel(fed)->l_addLayerBindingForLayerPort(
        layerInput(kOpacity), cardLayer(), {}, nullptr, bindingLibrary(), nullptr, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->patch(), fed);
    EXPECT_TRUE(result->focus()->isEqualToEditorFocus(*KEEditorFocus::graphPatch(kSource)));
}

TEST(KEInsertionModelLegacyBindings, ALibraryWithoutAFloatSplitterIsABrokenExpectation) {
    KELogCapture log;
    EXPECT_FALSE(startingModel(currentPatch({cardLayer()}))
                     ->l_addLayerBindingForLayerPort(layerInput(kOpacity), cardLayer(), {}, nullptr,
                                                     bindingLibrary({.splitter = false}), nullptr, 1));
    EXPECT_EQ(log.count("Assertion failed: Must have a float splitter"), 1u);
}

// The component binding patch of `component`, fed by the source, bound into the point patch.
KEPatchModelRef expectedComponentBinding(const KEPatchModel& actual, std::string componentName) {
    return expectedBinding(actual, "Position " + componentName,
                           KETypeInfo::typeInfoWithType(KEValueType::Float, KEFloatSubtype::Position),
                           KETypeInfo::typeInfoWithType(KEValueType::Float), {40, 6});
}

TEST(KEInsertionModelLegacyBindings, ComponentsAreBoundThroughOneHiddenPointPatch) {
    const FakePatchLibrary library = bindingLibrary();
    const KEPortModelRef position = layerInput(kPosition);
    const KEValueRef current = KEValue::valueWithFloatVec2({4, 7});
    const KEPatchModelRef before = currentPatch({cardLayer(), numberSource(kSource)});

    const KEInsertionModelRef first = startingModel(before)->l_addLayerVecBindingForPort(
        position, current, 0, kSourceOutput, kSource, cardLayer(), nullptr, {40, 6}, library);
    ASSERT_TRUE(first);
    const KEPatchList added = addedSubpatches(*first, *before);
    ASSERT_EQ(added.size(), 2u);
    const KEPatchModel& vector = *added[0];
    const KEPatchModel& xBinding = *added[1];
    const KEPatchModelRef point =
        libraryVector(700, "builtin.point", KEValueType::Vec2, 2, KEFloatSubtype::Position);
    expectSameModel(
        first, KEInsertionModel::modelWithPatch(
                   currentPatch(
                       {cardLayer(), numberSource(kSource),
                        withIdentifiersOf(*point, vector)
                            ->modelByApplyingEditorData(hiddenVectorEditorData({xBinding.identifier()})),
                        expectedComponentBinding(xBinding, "X")},
                       {connect(vector.firstOutputPortID(), vector.identifier(), kPosition, kLayer),
                        connect(xBinding.firstOutputPortID(), xBinding.identifier(),
                                vector.inputs()[0]->identifier(), vector.identifier()),
                        connect(kSourceOutput, kSource, xBinding.firstInputPortID(), xBinding.identifier())}),
                   {{xBinding.firstInputPortID(), KEValue::valueWithFloat(4)},
                    {vector.inputs()[1]->identifier(), KEValue::valueWithFloat(7)}},
                   KEEditorFocus::graphPatch(xBinding.identifier()), std::nullopt, nullptr));

    // The second component reuses the point patch, which is then deleted with either binding patch.
    const KEInsertionModelRef second =
        startingModel(first->patch())
            ->l_addLayerVecBindingForPort(position, current, 1, 0, 0, cardLayer(), nullptr, {40, 6}, library);
    ASSERT_TRUE(second);
    const KEPatchList addedLater = addedSubpatches(*second, *first->patch());
    ASSERT_EQ(addedLater.size(), 1u);
    const KEPatchModel& yBinding = *addedLater[0];
    expectSameModel(
        second,
        KEInsertionModel::modelWithPatch(
            currentPatch({cardLayer(), numberSource(kSource),
                          withIdentifiersOf(*point, vector)
                              ->modelByApplyingEditorData(
                                  hiddenVectorEditorData({xBinding.identifier(), yBinding.identifier()})),
                          expectedComponentBinding(xBinding, "X"), expectedComponentBinding(yBinding, "Y")},
                         {connect(xBinding.firstOutputPortID(), xBinding.identifier(),
                                  vector.inputs()[0]->identifier(), vector.identifier()),
                          connect(kSourceOutput, kSource, xBinding.firstInputPortID(), xBinding.identifier()),
                          connect(vector.firstOutputPortID(), vector.identifier(), kPosition, kLayer),
                          connect(yBinding.firstOutputPortID(), yBinding.identifier(),
                                  vector.inputs()[1]->identifier(), vector.identifier())}),
            {{vector.inputs()[0]->identifier(), KEValue::valueWithFloat(4)},
             {yBinding.firstInputPortID(), KEValue::valueWithFloat(7)}},
            KEEditorFocus::graphPatch(yBinding.identifier()), std::nullopt, nullptr));

    // A bound component is only focused.
    KELogCapture log;
    const KEInsertionModelRef again =
        startingModel(second->patch())
            ->l_addLayerVecBindingForPort(position, current, 0, kSourceOutput, kSource, cardLayer(), nullptr,
                                          {40, 6}, library);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->patch());
    EXPECT_TRUE(again->focus()->isEqualToEditorFocus(*KEEditorFocus::graphPatch(xBinding.identifier())));
    EXPECT_EQ(log.count("Already have a binding to component 0 of vector port. Focusing instead."), 1u);
}

TEST(KEInsertionModelLegacyBindings, TheFocusFormTakesItsSourceFromAFocusedOutput) {
    const FakePatchLibrary library = bindingLibrary();
    const KEPatchModelRef before = currentPatch({cardLayer(), numberSource(kSource)});
    for (const bool focused : {true, false}) {
        SCOPED_TRACE(focused ? "output focused" : "graph focused");
        const KEInsertionModelRef start =
            startingModel(before, focused ? KEEditorFocus::graphPort(kSourceOutput, kSource, false)
                                          : KEEditorFocus::graph());
        const KEInsertionModelRef result = start->l_addLayerVecBindingForPort(
            layerInput(kPosition), 1, 99.0, KEValue::valueWithFloatVec2({4, 7}), cardLayer(), nullptr,
            {40, 6}, library);
        ASSERT_TRUE(result);
        const KEPatchModelRef binding =
            addedPatchesWithPrototype(*result, *before, "builtin.layer.binding").at(0);
        const auto feeding = result->patch()->findConnectionToInputPort(binding->firstInputPortID());
        EXPECT_EQ(feeding.has_value(), focused);
        EXPECT_EQ(result->values().at(binding->firstInputPortID())->floatValue(), 7)
            << "the binding holds the current component, not the component value";
    }
}

struct ComponentRefusalRow {
    const char* name;
    std::uint64_t layerInput;
    KEPatchModelRef feeding; // feeds the layer input when given
    std::size_t component;
    bool focusesFeedingPatch;
};

TEST(KEInsertionModelLegacyBindings, AComponentBindingThatCannotBeBuiltChangesNothing) {
    const KEPatchModelRef vec4 = libraryVector(720, "builtin.vec4", KEValueType::Vec4, 4);
    const ComponentRefusalRow rows[] = {
        {"a four-component vector patch is not reused", kColor, vec4, 0, true},
        {"an input fed by another patch", kPosition, numberSource(kSource), 0, true},
        {"a component the vector patch does not have", kPosition, nullptr, 2, false},
    };
    for (const ComponentRefusalRow& row : rows) {
        SCOPED_TRACE(row.name);
        const KEPatchModelRef patch =
            row.feeding ? currentPatch({cardLayer(), row.feeding},
                                       {connect(row.feeding->firstOutputPortID(), row.feeding->identifier(),
                                                row.layerInput, kLayer)})
                        : currentPatch({cardLayer()});
        const KEInsertionModelRef result = startingModel(patch)->l_addLayerVecBindingForPort(
            layerInput(row.layerInput), nullptr, row.component, 0, 0, cardLayer(), nullptr, {},
            bindingLibrary());
        if (!row.focusesFeedingPatch) {
            EXPECT_FALSE(result);
            continue;
        }
        ASSERT_TRUE(result);
        EXPECT_EQ(result->patch(), patch);
        EXPECT_TRUE(
            result->focus()->isEqualToEditorFocus(*KEEditorFocus::graphPatch(row.feeding->identifier())));
    }
}

} // namespace
