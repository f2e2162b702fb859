#include "Operations/KEInsertionModel.h"

#include "Operations/KEEditorRendererBridge.h"
#include "Operations/tests/KEOperationsTestSupport.h"

#include "Model/KECombinerStack.h"
#include "Model/KELayerRowModel.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPortBindingsState.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace keoperationstest;

constexpr std::uint64_t kRoot = 1;

// A viewer with known layer rectangles. Converting into the current patch's space moves by `shift`;
// into any other layer it gives the zero rectangle, as a renderer that does not know the layer does.
class FakeRendererBridge final : public KEEditorRendererBridge {
  public:
    explicit FakeRendererBridge(std::map<std::uint64_t, KERect> rects, KEPoint shift = {})
        : rects_(std::move(rects)), shift_(shift) {}
    KERect boundingRectOfLayerPatch(std::uint64_t layer) const override {
        const auto found = rects_.find(layer);
        return found == rects_.end() ? KERect{} : found->second;
    }
    KERect convertRectToLayerPatch(const KERect& rect, std::uint64_t layer,
                                   std::uint64_t loopIndex) const override {
        EXPECT_EQ(loopIndex, 0u);
        if (layer != kRoot) {
            return {};
        }
        return {{rect.origin.x + shift_.x, rect.origin.y + shift_.y}, rect.size};
    }

  private:
    std::map<std::uint64_t, KERect> rects_;
    KEPoint shift_;
};

KEPortModelRef vec2Port(std::uint64_t identifier, std::uint64_t tag, KEFloatVec2 value = {}) {
    return makePort({.identifier = identifier,
                     .type = KEValueType::Vec2,
                     .tag = tag,
                     .defaultValue = KEValue::valueWithFloatVec2(value)});
}

// A layer `identifier` with Position `identifier + 1` and Anchor `identifier + 2` (when asked for).
KEPatchModelRef rectangleLayer(std::uint64_t identifier, bool withAnchor = true,
                               KEValueType positionType = KEValueType::Vec2) {
    const KEPortModelRef position =
        makePort({.identifier = identifier + 1,
                  .type = positionType,
                  .tag = 2,
                  .defaultValue = KEValue::defaultValueWithType(positionType, 0)});
    return makePatch(
        {.identifier = identifier,
         .prototype = "builtin.layer.rectangle",
         .type = KEPatchType::Layer,
         .inputs = withAnchor ? KEPortList{position, vec2Port(identifier + 2, 14)} : KEPortList{position}});
}

KEPatchModelRef groupLayerPrototype() {
    return makePatch(
        {.identifier = 900,
         .prototype = "builtin.layer.layer",
         .type = KEPatchType::Layer,
         .name = "Group",
         .inputs = {vec2Port(901, 2), vec2Port(902, 3, {100, 100}), vec2Port(903, 14, {0.5, 0.5})},
         .builtin = 7000});
}

KEPatchModelRef additionPrototype(std::uint64_t identifier, KEValueType type) {
    return makePatch({.identifier = identifier,
                      .prototype = "builtin.math.add",
                      .name = "Add",
                      .inputs = {tagged(identifier + 1, 1, type), tagged(identifier + 2, 2, type)},
                      .outputs = {tagged(identifier + 3, 3, type)}});
}

FakePatchLibrary groupingLibrary() {
    FakePatchLibrary library;
    library.add(groupLayerPrototype());
    library.add(additionPrototype(910, KEValueType::Float));
    library.add(additionPrototype(920, KEValueType::Vec2));
    return library;
}

KEPortBindingsStateRef noBindings() {
    return KEPortBindingsState::stateWithBindings({}, {}, false, nullptr);
}

// Where the placement puts a layer's frame for its Position: P + anchor * (parent size - size).
KEPoint framePlacedBy(KEFloatVec2 position, KEFloatVec2 anchor, KESize size, KESize parent) {
    return {position.x + anchor.x * (parent.width - size.width),
            position.y + anchor.y * (parent.height - size.height)};
}

TEST(KEInsertionModelLayerGrouping, EveryGroupedLayerStaysOnItsRectangle) {
    struct Row {
        const char* name;
        std::map<std::uint64_t, KERect> rects;
        std::map<std::uint64_t, KEFloatVec2> anchors;
    };
    const Row rows[] = {
        {"overlapping, anchors at the corner",
         {{10, {{10, 20}, {50, 30}}}, {20, {{40, 60}, {100, 40}}}, {30, {{-5, 0}, {1, 1}}}},
         {}},
        {"centred anchors",
         {{10, {{100, 100}, {20, 20}}}, {20, {{300, 50}, {40, 10}}}, {30, {{120, 400}, {375, 2}}}},
         {{10, {0.5, 0.5}}, {20, {0.5, 0.5}}, {30, {0.5, 0.5}}}},
        {"mixed anchors, negative origins",
         {{10, {{-40, -30}, {80, 60}}}, {20, {{0, 0}, {375, 667}}}, {30, {{200, 600}, {10, 10}}}},
         {{10, {1, 0}}, {20, {0.25, 0.75}}, {30, {1, 1}}}},
    };
    const FakePatchLibrary library = groupingLibrary();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const KEPatchModelRef patch =
            currentPatch({rectangleLayer(10), rectangleLayer(20), rectangleLayer(30)})
                ->modelByUpdatingLayerHierarchy(layer(0, {layer(10), layer(20), layer(30)}));
        KEValuesMap live;
        for (const auto& [identifier, anchor] : row.anchors) {
            live[identifier + 2] = KEValue::valueWithFloatVec2(anchor);
        }
        const FakeRendererBridge bridge(row.rects, {-160, -240});
        const KEInsertionModelRef grouped = startingModel(patch)->groupLayers(
            {30, 10, 20}, {375, 667}, library, live, *noBindings(), &bridge);
        ASSERT_NE(grouped.get(), nullptr);
        KERect bounds = KERect::null();
        for (const auto& [identifier, rect] : row.rects) {
            bounds = bounds.unionWith(rect);
        }
        const std::uint64_t group = grouped->focus()->selectedPatch();
        const KEPatchModelRef groupPatch = grouped->patch()->findPatchWithIdentifier(group);
        ASSERT_TRUE(groupPatch);
        const KEFloatVec2 groupSize =
            grouped->values().at(groupPatch->findInputPortWithTag(3)->identifier())->floatVec2Value();
        EXPECT_EQ(groupSize.x, bounds.size.width);
        EXPECT_EQ(groupSize.y, bounds.size.height);
        for (const auto& [identifier, rect] : row.rects) {
            const KEFloatVec2 anchor =
                row.anchors.contains(identifier) ? row.anchors.at(identifier) : KEFloatVec2{};
            const KEFloatVec2 position = grouped->values().at(identifier + 1)->floatVec2Value();
            const KEPoint frame = framePlacedBy(position, anchor, rect.size, bounds.size);
            EXPECT_DOUBLE_EQ(frame.x, rect.origin.x - bounds.origin.x) << identifier;
            EXPECT_DOUBLE_EQ(frame.y, rect.origin.y - bounds.origin.y) << identifier;
        }
    }
}

TEST(KEInsertionModelLayerGrouping, GroupStandsInTheTreeAndItsPositionsAreSet) {
    // Root sublayers [A, B, C]; B's Position is driven as a whole by a combiner whose value input is fed
    // by S, and C's Position is an Integer.
    const KEPatchModelRef a = rectangleLayer(10);
    const KEPatchModelRef b = rectangleLayer(20, false);
    const KEPatchModelRef c = rectangleLayer(30, true, KEValueType::Integer);
    const KEPatchModelRef source = makePatch({.identifier = 40,
                                              .name = "S",
                                              .outputs = {tagged(41, 1001, KEValueType::Vec2)},
                                              .editorData = editorDataWith(0, {3, 7})});
    const KEPatchModelRef combiner = makePatch({.identifier = 50,
                                                .prototype = "builtin.layer.combiner",
                                                .inputs = {tagged(51, 1), tagged(52, 2, KEValueType::Vec2),
                                                           tagged(53, 3, KEValueType::Vec2), tagged(54, 4)},
                                                .outputs = {tagged(55, 100, KEValueType::Vec2)}});
    const KEConnectionModel sourceToCombiner = connect(41, 40, 53, 50);
    const KEPatchModelRef patch =
        currentPatch({a, b, c, source, combiner}, {sourceToCombiner, connect(55, 50, 21, 20)})
            ->modelByUpdatingLayerHierarchy(layer(0, {layer(10), layer(20), layer(30)}));
    const KEPortBindingsStateRef bindings = KEPortBindingsState::stateWithBindings(
        {{20,
          {{21, KEPortBindingModel::modelWithLayerPort(
                    b->inputs().front(), KECombinerStack::combinerStackWithTargetPort(
                                             b->inputs().front(), b, nullptr, {}, {combiner}, {}))}}}},
        {}, false, nullptr);
    const FakeRendererBridge bridge({{10, {{10, 20}, {50, 30}}}, {20, {{40, 60}, {100, 40}}}}, {-160, -240});
    const KEValuesMap live{{12, KEValue::valueWithFloatVec2({0.5, 0.5})},
                           {53, KEValue::valueWithFloatVec2({5, 6})}};
    const KEInsertionModelRef start = startingModel(patch)
                                          ->insertionModelWithValues({{99, KEValue::valueWithFloat(1)}})
                                          ->insertionModelWithPatchesToLayout(KEIdentifierList{40});
    const FakePatchLibrary library = groupingLibrary();

    const KEInsertionModelRef grouped =
        start->groupLayers({20, 10}, {375, 667}, library, live, *bindings, &bridge);

    ASSERT_TRUE(grouped && grouped->focus());
    const KEPatchModelRef group =
        grouped->patch()->findPatchWithIdentifier(grouped->focus()->selectedPatch());
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->isEqualToPatch(*reidentified(*groupLayerPrototype(), *group)));
    const KEPatchList added = addedSubpatches(*grouped, *patch);
    ASSERT_EQ(added.size(), 2u);
    const KEPatchModelRef offset = added[1];
    EXPECT_TRUE(offset->isEqualToPatch(*reidentified(*additionPrototype(920, KEValueType::Vec2)
                                                          ->modelByChangingName("Grouping Offset")
                                                          ->modelWithPosition({13, 7}),
                                                     *offset)));

    // Bounds (10, 20, 130, 80); the group's frame in the root is that moved by (-160, -240).
    const KEPatchModelRef expectedPatch =
        patch->modelWithSubpatches({a, b, c, source, combiner, group, offset})
            ->modelWithConnections(
                {connect(55, 50, 21, 20),
                 connect(41, 40, offset->inputs()[0]->identifier(), offset->identifier()),
                 connect(offset->outputs()[0]->identifier(), offset->identifier(), 53, 50)})
            ->modelByUpdatingLayerHierarchy(
                layer(0, {layer(group->identifier(), {layer(10), layer(20)}, {}), layer(30)}))
            ->modelByApplyingEditorData(patch->editorData()->byExpandingLayerPatch(group->identifier()));
    const KEValuesMap expectedValues{
        {group->inputs()[0]->identifier(), KEValue::valueWithFloatVec2({65 - 150, 40 - 220})},
        {group->inputs()[1]->identifier(), KEValue::valueWithFloatVec2({130, 80})},
        // A at the group's top-left corner with a centred anchor.
        {11, KEValue::valueWithFloatVec2({-40, -25})},
        // B's frame point (30, 40) less the combiner's live value, on the connection from S.
        {offset->inputs()[1]->identifier(), KEValue::valueWithFloatVec4({25, 34, 0, 0})},
    };
    expectSameModel(grouped, KEInsertionModel::modelWithPatch(expectedPatch, expectedValues,
                                                              KEEditorFocus::layerPatch(group->identifier()),
                                                              KEIdentifierList{40}, nullptr));
}

TEST(KEInsertionModelLayerGrouping, PerComponentBindingsTakeTheirComponent) {
    // B's Position is bound per component through a point patch: x unconnected, y fed by a layer binding
    // whose value input is fed by S.
    const KEPatchModelRef b = rectangleLayer(20, false);
    const KEPatchModelRef point = makePatch({.identifier = 60,
                                             .prototype = "builtin.point",
                                             .inputs = {tagged(61, 1), tagged(62, 2)},
                                             .outputs = {tagged(63, 3, KEValueType::Vec2)}});
    const KEPatchModelRef binding = makePatch({.identifier = 70,
                                               .prototype = "builtin.layer.binding",
                                               .inputs = {tagged(71, 1)},
                                               .outputs = {tagged(72, 2)},
                                               .editorData = editorDataWith(20, {0, 4})});
    const KEPatchModelRef source = makePatch(
        {.identifier = 40, .outputs = {tagged(41, 1001)}, .editorData = editorDataWith(0, {-2, 4})});
    const KEPatchModelRef patch =
        currentPatch({b, point, binding, source},
                     {connect(63, 60, 21, 20), connect(72, 70, 62, 60), connect(41, 40, 71, 70)})
            ->modelByUpdatingLayerHierarchy(layer(0, {layer(20)}));
    const KECombinerStackRef stack = KECombinerStack::l_combinerStackWithTargetPort(
        point->inputs()[1], point, binding, connect(41, 40, 71, 70));
    const KEPortBindingsStateRef bindings = KEPortBindingsState::stateWithBindings(
        {{20, {{21, KEPortBindingModel::modelWithLayerPort(b->inputs().front(), point, {nullptr, stack})}}}},
        {}, false, nullptr);
    const FakeRendererBridge bridge({{20, {{40, 60}, {100, 40}}}});
    const FakePatchLibrary library = groupingLibrary();
    const KEInsertionModelRef grouped = startingModel(patch)->groupLayers(
        {20}, {375, 667}, library, {{71, KEValue::valueWithFloat(4)}}, *bindings, &bridge);

    ASSERT_TRUE(grouped && grouped->focus());
    const KEPatchList added = addedSubpatches(*grouped, *patch);
    ASSERT_EQ(added.size(), 2u);
    const KEPatchModelRef group = added[0];
    const KEPatchModelRef offset = added[1];
    EXPECT_TRUE(offset->isEqualToPatch(*reidentified(*additionPrototype(910, KEValueType::Float)
                                                          ->modelByChangingName("Grouping Offset")
                                                          ->modelWithPosition({8, 4}),
                                                     *offset)));
    const KEPatchModelRef expectedPatch =
        patch->modelWithSubpatches({b, point, binding, source, group, offset})
            ->modelWithConnections(
                {connect(63, 60, 21, 20), connect(72, 70, 62, 60),
                 connect(41, 40, offset->inputs()[0]->identifier(), offset->identifier()),
                 connect(offset->outputs()[0]->identifier(), offset->identifier(), 71, 70)})
            ->modelByUpdatingLayerHierarchy(layer(0, {layer(group->identifier(), {layer(20)}, {})}))
            ->modelByApplyingEditorData(patch->editorData()->byExpandingLayerPatch(group->identifier()));
    // The bridge converts only into the current patch, where it leaves the bounds as they are.
    const KEValuesMap expectedValues{
        {group->inputs()[0]->identifier(), KEValue::valueWithFloatVec2({50 + 40, 20 + 60})},
        {group->inputs()[1]->identifier(), KEValue::valueWithFloatVec2({100, 40})},
        {61, KEValue::valueWithFloat(0)},
        {offset->inputs()[1]->identifier(), KEValue::valueWithFloat(0 - 4)},
    };
    expectSameModel(grouped, KEInsertionModel::modelWithPatch(expectedPatch, expectedValues,
                                                              KEEditorFocus::layerPatch(group->identifier()),
                                                              std::nullopt, nullptr));
}

TEST(KEInsertionModelLayerGrouping, WhereTheGroupGoesInTheTree) {
    struct Row {
        const char* name;
        KELayerHierarchyModelRef before;
        KEIdentifierList selection;
        // The expected tree, with 1 standing for the new group.
        KELayerHierarchyModelRef expected;
        std::uint64_t keptPosition = 0; // a Position input the grouping leaves alone
    };
    const Row rows[] = {
        {"selection [B, A]: where B stood, below C",
         layer(0, {layer(10), layer(20), layer(30)}),
         {20, 10},
         layer(0, {layer(1, {layer(10), layer(20)}, {}), layer(30)})},
        {"selection [A, B]: where B stood, below C",
         layer(0, {layer(10), layer(20), layer(30)}),
         {10, 20},
         layer(0, {layer(1, {layer(10), layer(20)}, {}), layer(30)})},
        {"the two lower of three over a fill, top first: between the fill and the third",
         layer(0, {layer(50), layer(10), layer(20), layer(40)}),
         {20, 10},
         layer(0, {layer(50), layer(1, {layer(10), layer(20)}, {}), layer(40)})},
        {"the two upper of three over a fill: on top",
         layer(0, {layer(50), layer(10), layer(20), layer(40)}),
         {40, 20},
         layer(0, {layer(50), layer(10), layer(1, {layer(20), layer(40)}, {})})},
        {"four just above the bottom layer stay there, under the two above them",
         layer(0, {layer(50), layer(10), layer(20), layer(40), layer(60), layer(70), layer(80)}),
         {60, 40, 20, 10},
         layer(0, {layer(50), layer(1, {layer(10), layer(20), layer(40), layer(60)}, {}), layer(70), layer(80)})},
        {"apart: where the frontmost stood, above the layer between them",
         layer(0, {layer(10), layer(20), layer(40), layer(50)}),
         {10, 40},
         layer(0, {layer(20), layer(1, {layer(10), layer(40)}, {}), layer(50)})},
        {"apart, the other way round: the same",
         layer(0, {layer(10), layer(20), layer(40), layer(50)}),
         {40, 10},
         layer(0, {layer(20), layer(1, {layer(10), layer(40)}, {}), layer(50)})},
        {"among a group's sublayers: in its place there",
         layer(0, {layer(50), layer(60, {layer(10), layer(20), layer(40)}), layer(70)}),
         {20, 10},
         layer(0, {layer(50), layer(60, {layer(1, {layer(10), layer(20)}, {}), layer(40)}), layer(70)})},
        {"a masked layer whose mask is not grouped: among the mask's masked layers",
         layer(0, {layer(40, {}, {layer(10), layer(20)})}),
         {10},
         layer(0, {layer(40, {}, {layer(1, {layer(10)}, {}), layer(20)})})},
        {"the mask grouped too: in the mask's parent",
         layer(0, {layer(30), layer(40, {}, {layer(10)})}),
         {10, 40},
         layer(0, {layer(30), layer(1, {layer(40, {}, {layer(10)})}, {})})},
        {"a layer inside a grouped group moves with it",
         layer(0, {layer(40, {layer(10)}), layer(20)}),
         {40, 10},
         layer(0, {layer(1, {layer(40, {layer(10)})}, {}), layer(20)}),
         11},
        {"an Integer Position keeps its value",
         layer(0, {layer(10), layer(30)}),
         {30},
         layer(0, {layer(10), layer(1, {layer(30)}, {})}),
         31},
    };
    const FakePatchLibrary library = groupingLibrary();
    const FakeRendererBridge bridge(
        {{10, {{1, 2}, {3, 4}}}, {20, {{5, 6}, {7, 8}}}, {30, {{2, 2}, {1, 1}}}, {40, {{0, 0}, {9, 9}}}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const KEPatchModelRef patch =
            currentPatch({rectangleLayer(10), rectangleLayer(20),
                          rectangleLayer(30, true, KEValueType::Integer), rectangleLayer(40), rectangleLayer(50),
                          rectangleLayer(60), rectangleLayer(70), rectangleLayer(80)})
                ->modelByUpdatingLayerHierarchy(row.before);
        const KEInsertionModelRef grouped =
            startingModel(patch)->groupLayers(row.selection, {375, 667}, library, {}, *noBindings(), &bridge);
        ASSERT_TRUE(grouped && grouped->focus());
        const std::uint64_t group = grouped->focus()->selectedPatch();
        const KELayerHierarchyModelRef expected = row.expected->modelByApplyingIdentifierMap(
            [group](std::uint64_t id) { return id == 1 ? group : id; });
        EXPECT_TRUE(KELayerHierarchyModel::isEqual(grouped->patch()->layerHierarchy(), expected))
            << grouped->patch()->layerHierarchy()->recursiveDescription();
        EXPECT_FALSE(grouped->values().contains(row.keptPosition));
        for (std::uint64_t selected : row.selection) {
            EXPECT_EQ(grouped->values().contains(selected + 1), selected + 1 != row.keptPosition) << selected;
        }
    }
}

TEST(KEInsertionModelLayerGrouping, RefusedWithoutTheViewersGeometry) {
    const KEPatchModelRef patch =
        currentPatch({rectangleLayer(10)})->modelByUpdatingLayerHierarchy(layer(0, {layer(10)}));
    const KEInsertionModelRef start = startingModel(patch);
    const FakePatchLibrary library = groupingLibrary();
    EXPECT_EQ(start->groupLayers({10}, {375, 667}, library, {}, *noBindings(), nullptr), start)
        << "no viewer";
    const FakeRendererBridge noRenderer({});
    EXPECT_EQ(start->groupLayers({10}, {375, 667}, library, {}, *noBindings(), &noRenderer), start)
        << "a viewer without a renderer measures nothing";
    const FakeRendererBridge bridge({{10, {{1, 2}, {3, 4}}}});
    EXPECT_EQ(start->groupLayers({10}, {375, 667}, FakePatchLibrary{}, {}, *noBindings(), &bridge), start)
        << "no group layer in the library";
}

TEST(KEInsertionModelLayerGrouping, FillsAreMeasuredByWhatTheyCover) {
    // A fill inside a component covers the component: the whole screen.
    const KEPatchModelRef fill = makePatch({.identifier = 10,
                                            .prototype = "builtin.layer.fill",
                                            .type = KEPatchType::Layer,
                                            .inputs = {vec2Port(11, 2)}});
    const KEPatchModelRef component = makePatch({.identifier = kRoot,
                                                 .type = KEPatchType::Layer,
                                                 .subpatches = {fill, rectangleLayer(20)},
                                                 .layerHierarchy = layer(kRoot, {layer(10), layer(20)}),
                                                 .editorData = editorDataWith(0),
                                                 .builtin = 7000});
    const KEPatchModelRef rects = currentPatch({});
    const std::vector<KELayerRowModelRef> rows = KELayerRowModel::rowModelsFromLayerHierarchy(
        component->layerHierarchy(), KEPatchModel::patchModelArrayToDictionary(component->subpatches()));
    // The component's bottom-most layer is asked for as the component itself.
    const FakeRendererBridge bridge({{kRoot, {{5, 5}, {10, 10}}}, {20, {{-10, 400}, {10, 10}}}});
    const KELayerGroupInfo info =
        KEInsertionModel::layerGroupInfoForLayers({20, 10}, {375, 667}, rows, *component, &bridge);
    EXPECT_EQ(info.bounds, (KERect{{-10, 0}, {385, 667}}));
    EXPECT_EQ(info.minimumOrigin, (KEPoint{-10, 0}));
    EXPECT_EQ(info.groupParent, kRoot);
    EXPECT_FALSE(info.isMasked);
    EXPECT_EQ(KEInsertionModel::identifierForLayerIdentifier(10, *component), kRoot);
    EXPECT_EQ(KEInsertionModel::identifierForLayerIdentifier(20, *component), 20u);
    EXPECT_EQ(KEInsertionModel::identifierForLayerIdentifier(10, *rects), 10u) << "not a component";
}

} // namespace
