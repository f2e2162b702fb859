#include "Model/KEPatchModel.h"

#include "Model/tests/KEModelTestSupport.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

namespace {

using namespace kemodeltest;
using kelvo::engine::Unstructured;

// A group (1) with an input (2) feeding child A (10: in 11, out 12), which feeds child B (20: in 21, out 22,
// belonging to layer 30), and the layer 30 (in 31) in the group's layer tree.
KEPatchModelRef sampleGroup() {
    KEPatchEditorData::Fields bFields;
    bFields.layerId = 30;
    bFields.deleteWith = KEPatchEditorData::IdentifierSet{30};
    bFields.expandedLayerGroups = KEPatchEditorData::IdentifierSet{30};
    KEPatchEditorData::Fields groupFields;
    groupFields.expandedLayerPortCategories = KEPatchEditorData::PortCategoriesByLayer{{30, {"Style"}}};
    groupFields.canvasStates =
        std::vector{KECanvasStateModel::modelWithName("Open", 40, 0, 10, {{true, 10, 31}})};
    return makePatch({
        .identifier = 1,
        .prototype = "builtin.group",
        .name = "Group",
        .inputs = {makePort({.identifier = 2, .tag = 101})},
        .subpatches = {makePatch({.identifier = 10,
                                  .prototype = "builtin.add",
                                  .inputs = {makePort({.identifier = 11})},
                                  .outputs = {makePort({.identifier = 12})}}),
                       makePatch({.identifier = 20,
                                  .prototype = "builtin.layer.binding",
                                  .inputs = {makePort({.identifier = 21})},
                                  .outputs = {makePort({.identifier = 22})},
                                  .editorData = KEPatchEditorData::editorDataWithFields(bFields)}),
                       makePatch({.identifier = 30,
                                  .prototype = "builtin.layer.fill",
                                  .type = KEPatchType::Layer,
                                  .inputs = {makePort({.identifier = 31})}})},
        .connections = {connect(2, 1, 11, 10), connect(12, 10, 21, 20)},
        .layerHierarchy = layer(0, {layer(30)}),
        .editorData = KEPatchEditorData::editorDataWithFields(groupFields),
    });
}

TEST(KEPatchModel, ConstructorDefaults) {
    const auto patch = KEPatchModel::modelWithIdentifier(5, 0, "", KEPatchType::Patch, std::nullopt, {}, {},
                                                         {}, nullptr, {}, nullptr);
    EXPECT_EQ(patch->name(), "Untitled");
    EXPECT_TRUE(patch->inputs().empty());
    EXPECT_TRUE(patch->outputs().empty());
    EXPECT_TRUE(patch->subpatches().empty());
    EXPECT_TRUE(patch->connections().empty());
    EXPECT_EQ(patch->editorData(), nullptr);
    EXPECT_EQ(patch->layerHierarchy(), nullptr);
    EXPECT_EQ(makePatch({.identifier = 5, .name = ""})->name(), "");
    EXPECT_EQ(KEPatchModel::empty()->identifier(), 0u);
    EXPECT_EQ(KEPatchModel::empty()->name(), "");
}

TEST(KEPatchModel, EqualityAndEqualityExceptPosition) {
    const auto withData = [](KEPoint position, bool hidden = false) {
        KEPatchEditorData::Fields fields;
        fields.position = position;
        fields.hidden = hidden;
        return KEPatchEditorData::editorDataWithFields(fields);
    };
    const auto child = [&](KEPoint position) {
        return makePatch({.identifier = 9, .editorData = withData(position)});
    };
    const KEPatchModelRef base = makePatch(
        {.identifier = 1, .name = "P", .subpatches = {child({1, 1})}, .editorData = withData({0, 0})});
    const struct {
        const char* name;
        KEPatchModelRef other;
        bool equal;
        bool equalExceptPosition;
    } cases[] = {
        {"equal fields",
         makePatch(
             {.identifier = 1, .name = "P", .subpatches = {child({1, 1})}, .editorData = withData({0, 0})}),
         true, true},
        {"own position",
         makePatch(
             {.identifier = 1, .name = "P", .subpatches = {child({1, 1})}, .editorData = withData({3, 4})}),
         false, true},
        {"position and hidden",
         makePatch({.identifier = 1,
                    .name = "P",
                    .subpatches = {child({1, 1})},
                    .editorData = withData({3, 4}, true)}),
         false, false},
        {"a child's position",
         makePatch(
             {.identifier = 1, .name = "P", .subpatches = {child({2, 1})}, .editorData = withData({0, 0})}),
         false, false},
        {"no editor data", makePatch({.identifier = 1, .name = "P", .subpatches = {child({1, 1})}}), false,
         false},
        {"name",
         makePatch(
             {.identifier = 1, .name = "Q", .subpatches = {child({1, 1})}, .editorData = withData({0, 0})}),
         false, false},
        {"prototype",
         makePatch({.identifier = 1,
                    .prototype = "x",
                    .name = "P",
                    .subpatches = {child({1, 1})},
                    .editorData = withData({0, 0})}),
         false, false},
        {"type",
         makePatch({.identifier = 1,
                    .type = KEPatchType::Layer,
                    .name = "P",
                    .subpatches = {child({1, 1})},
                    .editorData = withData({0, 0})}),
         false, false},
        {"layer tree",
         makePatch({.identifier = 1,
                    .name = "P",
                    .subpatches = {child({1, 1})},
                    .layerHierarchy = layer(0),
                    .editorData = withData({0, 0})}),
         false, false},
        {"connections",
         makePatch({.identifier = 1,
                    .name = "P",
                    .subpatches = {child({1, 1})},
                    .connections = {connect(1, 9, 2, 9)},
                    .editorData = withData({0, 0})}),
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base->isEqualToPatch(*c.other), c.equal);
        EXPECT_EQ(c.other->isEqualToPatch(*base), c.equal);
        EXPECT_EQ(base->isEqualExceptForEditorDataPosition(*c.other), c.equalExceptPosition);
        if (c.equalExceptPosition) {
            EXPECT_EQ(base->hash(), c.other->hash()) << "the hash agrees with both equalities";
        }
    }
}

TEST(KEPatchModel, HashIsStable) {
    const KEPatchModelRef group = sampleGroup();
    EXPECT_EQ(group->hash(), sampleGroup()->hash());
    // The editor data do not enter the hash.
    const KEPatchModelRef bare = makePatch({.identifier = 3, .prototype = "p", .name = "n"});
    const KEPatchModelRef placed =
        makePatch({.identifier = 3,
                   .prototype = "p",
                   .name = "n",
                   .editorData = KEPatchEditorData::editorDataWithPosition({5, 5})});
    EXPECT_EQ(bare->hash(), placed->hash());
    EXPECT_NE(bare->hash(), makePatch({.identifier = 4, .prototype = "p", .name = "n"})->hash());
}

TEST(KEPatchModel, CollectsPatchAndPortIdentifiersDepthFirst) {
    KEIdentifierList identifiers;
    sampleGroup()->collectIdentifiersRecursively(identifiers);
    EXPECT_EQ(identifiers, (KEIdentifierList{1, 2, 10, 11, 12, 20, 21, 22, 30, 31}));
}

TEST(KEPatchModel, CopyByApplyingAMapReachesEveryReference) {
    const KEPatchModelRef copy = sampleGroup()->copyByApplyingIdentifierMap(
        [](std::uint64_t identifier) { return identifier + 1000; });
    EXPECT_EQ(copy->identifier(), 1001u);
    EXPECT_EQ(copy->name(), "Group");
    EXPECT_EQ(copy->inputs()[0]->identifier(), 1002u);
    EXPECT_EQ(copy->inputs()[0]->tag(), 101u);
    ASSERT_EQ(copy->subpatches().size(), 3u);
    EXPECT_EQ(copy->subpatches()[1]->identifier(), 1020u);
    EXPECT_EQ(copy->subpatches()[1]->outputs()[0]->identifier(), 1022u);
    EXPECT_EQ(copy->connections(),
              (KEConnectionList{connect(1002, 1001, 1011, 1010), connect(1012, 1010, 1021, 1020)}));
    EXPECT_TRUE(copy->layerHierarchy()->isEqualToLayerHierarchyModel(*layer(0, {layer(1030)})));

    const KEPatchEditorDataRef& bData = copy->subpatches()[1]->editorData();
    EXPECT_EQ(bData->layerId(), 1030u);
    EXPECT_EQ(bData->deleteWith(), KEPatchEditorData::IdentifierSet{1030});
    EXPECT_EQ(bData->expandedLayerGroups(), KEPatchEditorData::IdentifierSet{1030});
    // Category keys and canvas states keep their identifiers.
    const KEPatchEditorDataRef& groupData = copy->editorData();
    EXPECT_TRUE(groupData->expandedLayerPortCategories()->contains(30));
    EXPECT_EQ((*groupData->canvasStates())[0]->identifier(), 40u);
    EXPECT_EQ((*groupData->canvasStates())[0]->transitions()[0].combinerId, 10u);
}

TEST(KEPatchModel, FreshCopiesGetNewIdentifiersOfTheSameShape) {
    const KEPatchModelRef group = sampleGroup();
    const KEPatchModelRef first = group->copyByChangingAllIdentifiersRecursively();
    const KEPatchModelRef second = group->copyByChangingAllIdentifiersRecursively();
    EXPECT_NE(first->identifier(), second->identifier());
    EXPECT_NE(first->identifier(), group->identifier());
    for (const KEPatchModelRef& copy : {first, second}) {
        ASSERT_EQ(copy->subpatches().size(), 3u);
        const std::uint64_t a = copy->subpatches()[0]->identifier();
        const std::uint64_t aOut = copy->subpatches()[0]->outputs()[0]->identifier();
        const std::uint64_t b = copy->subpatches()[1]->identifier();
        const std::uint64_t bIn = copy->subpatches()[1]->inputs()[0]->identifier();
        EXPECT_EQ(copy->connections()[1], connect(aOut, a, bIn, b));
        EXPECT_EQ(copy->connections()[0].fromPatch(), copy->identifier());
        EXPECT_EQ(copy->layerHierarchy()->sublayers()[0]->identifier(), copy->subpatches()[2]->identifier());
        EXPECT_EQ(copy->subpatches()[1]->editorData()->layerId(), copy->subpatches()[2]->identifier());
    }
}

TEST(KEPatchModel, ZeroIdentifiersInCopies) {
    const KEPatchModelRef patch =
        makePatch({.identifier = 1,
                   .inputs = {makePort({.identifier = 0}), makePort({.identifier = 0})},
                   .layerHierarchy = layer(0, {layer(1)})});
    const KEPatchModelRef copy = patch->copyByChangingAllIdentifiersRecursively();
    EXPECT_EQ(copy->layerHierarchy()->identifier(), 0u) << "the root node keeps 0";
    EXPECT_NE(copy->inputs()[0]->identifier(), 0u);
    EXPECT_NE(copy->inputs()[1]->identifier(), 0u);
    EXPECT_NE(copy->inputs()[0]->identifier(), copy->inputs()[1]->identifier())
        << "each 0 gets its own identifier";
}

TEST(KEPatchModel, CopiesRepeatUnderASeededSource) {
    const KEPatchModelRef group = sampleGroup();
    KESeededIdentifierSource firstSource(11);
    KESeededIdentifierSource secondSource(11);
    KEPatchModelRef first;
    KEPatchModelRef second;
    {
        KEScopedIdentifierSource scope(firstSource);
        first = group->copyByChangingAllIdentifiersRecursively();
    }
    {
        KEScopedIdentifierSource scope(secondSource);
        second = group->copyByChangingAllIdentifiersRecursively();
    }
    EXPECT_TRUE(first->isEqualToPatch(*second));
    EXPECT_NE(first, second);
}

TEST(KEPatchModel, ArrayToDictionaryKeepsTheLastPatchOfAnIdentifier) {
    const KEPatchModelRef a = makePatch({.identifier = 1, .name = "a"});
    const KEPatchModelRef b = makePatch({.identifier = 1, .name = "b"});
    const KEPatchModelRef c = makePatch({.identifier = 2, .name = "c"});
    const auto byIdentifier = KEPatchModel::patchModelArrayToDictionary({a, b, c});
    EXPECT_EQ(byIdentifier.size(), 2u);
    EXPECT_EQ(byIdentifier.at(1), b);
    EXPECT_EQ(byIdentifier.at(2), c);
}

TEST(KEPatchModel, Descriptions) {
    const KEPatchModelRef group = sampleGroup();
    const std::string text = group->recursiveDescription();
    const std::string expectedStart =
        "1 \"Group\"\n  10 \"\"\n  20 \"\"\n  30 \"\"\n connections:\n<KEConnectionModel ";
    EXPECT_EQ(text.substr(0, expectedStart.size()), expectedStart) << text;
    EXPECT_NE(text.find(" from:10.12 to:20.21>\n"), std::string::npos) << text;
    EXPECT_EQ(group->description().rfind("<KEPatchModel 0x", 0), 0u);
    EXPECT_NE(group->description().find(" id:1>"), std::string::npos);
    EXPECT_NE(group->debugDescription().find(" builtin:0 inputs:(<KEPortModel "), std::string::npos);
}

TEST(KEGeometry, JSONArrays) {
    EXPECT_EQ(KEJSONArrayFromEdgeInsets({1, 2, 3, 4}),
              Unstructured(Unstructured::Array{Unstructured(1.0), Unstructured(2.0), Unstructured(3.0),
                                               Unstructured(4.0)}));
    EXPECT_EQ(KEJSONArrayFromPoint({0, 3}),
              Unstructured(Unstructured::Array{Unstructured(0.0), Unstructured(3.0)}));
    EXPECT_EQ(KEJSONArrayFromSize({5, 6}),
              Unstructured(Unstructured::Array{Unstructured(5.0), Unstructured(6.0)}));

    const struct {
        const char* name;
        Unstructured array;
        KEPoint point;
    } cases[] = {
        {"one element", Unstructured(Unstructured::Array{Unstructured(3LL)}), {3, 0}},
        {"empty", Unstructured(Unstructured::Array{}), {0, 0}},
        {"none", Unstructured(), {0, 0}},
        {"not numbers", Unstructured(Unstructured::Array{Unstructured("a"), Unstructured(2.5)}), {0, 2.5}},
        {"extra elements",
         Unstructured(Unstructured::Array{Unstructured(1.0), Unstructured(2.0), Unstructured(9.0)}),
         {1, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KEPointFromJSONArray(c.array), c.point) << c.name;
        EXPECT_EQ(KESizeFromJSONArray(c.array), (KESize{c.point.x, c.point.y})) << c.name;
    }
    EXPECT_EQ(KEEdgeInsetsFromJSONArray(KEJSONArrayFromEdgeInsets({1, 2, 3, 4})), (KEEdgeInsets{1, 2, 3, 4}));
}

} // namespace
