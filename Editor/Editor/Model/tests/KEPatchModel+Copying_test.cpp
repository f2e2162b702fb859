#include "Model/KEPatchModel.h"

#include "Outcome/KELog.h"
#include "Model/KEPortBindingsState.h"
#include "Model/tests/KEModelTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace kemodeltest;

// Layer 30 (input 31) is driven per component by the point patch 50 (inputs 51, 52), whose first input is
// fed by the layer binding 40 (output 41); combiner 60 belongs to layer 30; group layer 70 holds layer 71.
struct CopyFixture {
    KEPatchModelRef point = makePatch({.identifier = 50,
                                       .prototype = "builtin.point",
                                       .inputs = {makePort({.identifier = 51}), makePort({.identifier = 52})},
                                       .outputs = {makePort({.identifier = 53})}});
    KEPatchModelRef container = makePatch({
        .identifier = 1,
        .subpatches =
            {makePatch({.identifier = 30,
                        .prototype = "builtin.layer.fill",
                        .type = KEPatchType::Layer,
                        .inputs = {makePort({.identifier = 31})}}),
             makePatch({.identifier = 40,
                        .prototype = "builtin.layer.binding",
                        .inputs = {makePort({.identifier = 42})},
                        .outputs = {makePort({.identifier = 41})},
                        .editorData = editorDataWith(30)}),
             point,
             makePatch(
                 {.identifier = 60, .prototype = "builtin.layer.combiner", .editorData = editorDataWith(30)}),
             makePatch({.identifier = 70, .prototype = "builtin.layer.layer", .type = KEPatchType::Layer}),
             makePatch({.identifier = 71, .prototype = "builtin.layer.fill", .type = KEPatchType::Layer})},
        .connections = {connect(41, 40, 51, 50), connect(53, 50, 31, 30)},
        .layerHierarchy = layer(0, {layer(30), layer(70, {layer(71)})}),
    });
    KEPortBindingsStateRef bindings = KEPortBindingsState::stateWithBindings(
        {{30,
          {{31, KEPortBindingModel::modelWithLayerPort(container->subpatches()[0]->inputs()[0], point,
                                                       std::vector<KECombinerStackRef>{})}}},
         {70, {}},
         {71, {}}},
        {}, false, nullptr);
};

TEST(KEPatchModelCopying, CopyRule) {
    const CopyFixture f;
    const struct {
        const char* name;
        KEIdentifierList selection;
        KEIdentifierSet expected;
        KELayerHierarchyModelRef copiedTree;
    } cases[] = {
        {"binding with its layer takes the vector patch it feeds, not the combiner",
         {30, 40, 60},
         {30, 40, 50},
         f.container->layerHierarchy()->sublayers()[0]},
        {"binding without its layer is left out", {40}, {}, nullptr},
        {"a selected group takes its layers", {70}, {70, 71}, f.container->layerHierarchy()->sublayers()[1]},
        {"two top layers share the root node",
         {30, 70},
         {0, 30, 70, 71},
         layer(0, {f.container->layerHierarchy()->sublayers()[0],
                   f.container->layerHierarchy()->sublayers()[1]})},
        {"a plain patch", {50}, {50}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KEPatchesToCopy copied = f.container->patchesToCopyForSelectedPatches(c.selection, *f.bindings);
        EXPECT_EQ(copied.identifiers, c.expected);
        EXPECT_TRUE(KELayerHierarchyModel::isEqual(copied.copiedLayerHierarchy, c.copiedTree));
    }
}

TEST(KEPatchModelCopying, PatchesRequiredWithABinding) {
    const CopyFixture f;
    const KEPatchModelRef& binding = f.container->subpatches()[1];
    EXPECT_EQ(binding->additionalPatchesRequiredForCopyingInCurrentPatch(*f.container, *f.bindings),
              KEIdentifierSet{50});
    EXPECT_EQ(f.point->additionalPatchesRequiredForCopyingInCurrentPatch(*f.container, *f.bindings),
              KEIdentifierSet{});
    const auto withoutOutput = makePatch({.identifier = 40, .prototype = "builtin.layer.binding"});
    EXPECT_EQ(withoutOutput->additionalPatchesRequiredForCopyingInCurrentPatch(*f.container, *f.bindings),
              std::nullopt);
    const auto unconnected = makePatch({.identifier = 45,
                                        .prototype = "builtin.layer.binding",
                                        .outputs = {makePort({.identifier = 46})},
                                        .editorData = editorDataWith(30)});
    EXPECT_EQ(unconnected->additionalPatchesRequiredForCopyingInCurrentPatch(*f.container, *f.bindings),
              KEIdentifierSet{});
}

TEST(KEPatchModelUsagelog, AnalyticsProperties) {
    const auto image = makePatch(
        {.identifier = 30, .prototype = "builtin.layer.image", .type = KEPatchType::Layer, .name = "Photo"});
    EXPECT_EQ(
        image->analyticsInfo(),
        (KEAnalyticsProperties{{"prototype", "builtin.layer.image"}, {"name", "Photo"}, {"type", "Layer"}}));
    EXPECT_EQ(image->analyticsInfoWithInsertionSource(KEPatchInsertionSource::Paste).at("source"), "Paste");
    EXPECT_EQ(image->analyticsInfoWithInsertionSource(KEPatchInsertionSource::Paste).size(), 4u);
    const auto unnamed = makePatch({.identifier = 2, .name = ""});
    EXPECT_EQ(unnamed->analyticsInfo(),
              (KEAnalyticsProperties{{"prototype", ""}, {"name", ""}, {"type", "Patch"}}));

    const std::pair<KEPatchInsertionSource, std::string_view> sources[] = {
        {KEPatchInsertionSource::Popover, "Popover"},
        {KEPatchInsertionSource::KeyboardShortcut, "Keyboard Shortcut"},
        {KEPatchInsertionSource::Paste, "Paste"},
        {KEPatchInsertionSource::Duplicate, "Duplicate (Option-Drag)"},
        {static_cast<KEPatchInsertionSource>(4), ""},
    };
    for (const auto& [source, name] : sources) {
        EXPECT_EQ(KEPatchModel::insertionSourceToString(source), name);
    }
}

TEST(KEPatchModelUsagelog, ConnectedLayers) {
    const CopyFixture f;
    const KEPatchModelRef& bound = f.container->subpatches()[0];
    const KEPatchModelRef& unbound = f.container->subpatches()[4];
    EXPECT_EQ(bound->analyticsInfoWithBindingsState(*f.bindings).at("isConnected"), "true");
    EXPECT_EQ(unbound->analyticsInfoWithBindingsState(*f.bindings).at("isConnected"), "false");

    KELogCapture log;
    EXPECT_EQ(f.point->analyticsInfoWithBindingsState(*f.bindings).at("isConnected"), "false");
    EXPECT_EQ(log.count("Only makes sense for layer patches"), 1u);
}

TEST(KEPortBindingModel, ComponentsAndStacks) {
    const CopyFixture f;
    const auto binding = f.bindings->bindingForLayerPort(31, 30);
    ASSERT_TRUE(binding);
    EXPECT_FALSE(binding->isBoundToEntirePort());
    EXPECT_EQ(binding->targetPortForComponent(1)->identifier(), 52u);
    EXPECT_EQ(binding->targetPortForComponent(2), nullptr);
    EXPECT_FALSE(binding->componentBound(0)) << "no stack in the slot";
    EXPECT_EQ(f.bindings->bindingForLayerPort(99, 30), nullptr);
    EXPECT_EQ(f.bindings->bindingsForLayerPatch(70)->size(), 0u);
    EXPECT_EQ(f.bindings->bindingsForLayerPatch(99), std::nullopt);

    KELogCapture log;
    EXPECT_EQ(binding->entirePortCombinerStack(), nullptr);
    EXPECT_EQ(
        log.count("Not valid to ask for a stack for a component when the port is not bound to entire port"),
        1u);
    const auto entire = KEPortBindingModel::modelWithLayerPort(binding->layerPort(), nullptr);
    EXPECT_EQ(entire->combinerStackForComponent(0), nullptr);
    EXPECT_EQ(log.count("Not valid to ask for a stack for a component when the port is bound to entire port"),
              1u);
    EXPECT_FALSE(entire->isEqualToBindingModel(*binding));
    EXPECT_TRUE(entire->isEqualToBindingModel(
        *KEPortBindingModel::modelWithLayerPort(binding->layerPort(), nullptr)));
}

} // namespace
