#include "Model/KEPatchModel.h"

#include "Model/KEEditorFocus.h"
#include "Model/tests/KEModelTestSupport.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using namespace kemodeltest;

// A patch with one input and one output, as splitters, numbers and most patches are.
KEPatchModelRef node(std::uint64_t identifier, std::uint64_t input, std::uint64_t output,
                     std::string prototype = "builtin.splitter", KEPatchEditorDataRef editorData = nullptr,
                     KEPatchType type = KEPatchType::Patch) {
    return makePatch({.identifier = identifier,
                      .prototype = std::move(prototype),
                      .type = type,
                      .inputs = {makePort({.identifier = input})},
                      .outputs = {makePort({.identifier = output})},
                      .editorData = std::move(editorData)});
}

KEPatchEditorDataRef hiddenData() {
    KEPatchEditorData::Fields fields;
    fields.hidden = true;
    return KEPatchEditorData::editorDataWithFields(fields);
}

KEPatchEditorDataRef tiedTo(KEPatchEditorData::IdentifierSet ties, std::uint64_t layerId = 0) {
    KEPatchEditorData::Fields fields;
    fields.deleteWith = std::move(ties);
    fields.layerId = layerId;
    return KEPatchEditorData::editorDataWithFields(fields);
}

TEST(KEPatchModelMutations, UpdateReplacesAtAnyDepthAndSharesTheRest) {
    const KEPatchModelRef leaf = node(30, 31, 32);
    const KEPatchModelRef sibling = node(20, 21, 22);
    const KEPatchModelRef group = makePatch({.identifier = 10, .subpatches = {leaf, node(40, 41, 42)}});
    const KEPatchModelRef root = makePatch({.identifier = 1,
                                            .subpatches = {group, sibling},
                                            .layerHierarchy = layer(0),
                                            .editorData = editorDataWith(0)});

    EXPECT_EQ(root->modelWithUpdate(node(99, 1, 2)), root) << "no patch has the identifier";
    const KEPatchModelRef replacement = makePatch({.identifier = 1, .name = "new"});
    EXPECT_EQ(root->modelWithUpdate(replacement), replacement);

    const KEPatchModelRef renamed = leaf->modelByChangingName("renamed");
    const KEPatchModelRef updated = root->modelWithUpdate(renamed);
    ASSERT_NE(updated, root);
    EXPECT_EQ(updated->subpatches()[1], sibling);
    EXPECT_EQ(updated->subpatches()[0]->subpatches()[0], renamed);
    EXPECT_EQ(updated->subpatches()[0]->subpatches()[1], group->subpatches()[1]);
    EXPECT_EQ(updated->layerHierarchy(), root->layerHierarchy());
    EXPECT_EQ(updated->editorData(), root->editorData());
}

TEST(KEPatchModelMutations, UpdateDropsConnectionsToRemovedPorts) {
    const KEPatchModelRef target =
        makePatch({.identifier = 20, .inputs = {makePort({.identifier = 21}), makePort({.identifier = 22})}});
    const KEPatchModelRef container =
        makePatch({.identifier = 1,
                   .subpatches = {node(10, 11, 12), target},
                   .connections = {connect(12, 10, 21, 20), connect(12, 10, 22, 20)}});
    const KEPatchModelRef updated =
        container->modelWithUpdate(target->modelWithInputs({target->inputs()[1]}));
    EXPECT_EQ(updated->connections(), (KEConnectionList{connect(12, 10, 22, 20)}));
}

// Property: an update of one patch of a random tree builds new patches only on the path to it.
TEST(KEPatchModelMutations, UpdateKeepsEveryUntouchedSubtree) {
    std::mt19937_64 random(20240611);
    std::uint64_t next = 1;
    std::function<KEPatchModelRef(int)> build = [&](int depth) {
        KEPatchList children;
        const int count = depth > 3 ? 0 : static_cast<int>(random() % 4);
        for (int i = 0; i < count; ++i) {
            children.push_back(build(depth + 1));
        }
        return makePatch({.identifier = next++, .subpatches = std::move(children)});
    };
    for (int round = 0; round < 50; ++round) {
        next = 1;
        const KEPatchModelRef root = build(0);
        const std::uint64_t chosen = 1 + random() % (next - 1);
        const KEPatchModelRef target = root->findPatchRecursivelyWithIdentifier(chosen);
        const KEPatchModelRef updated = root->modelWithUpdate(target->modelByChangingName("changed"));
        // Walk both trees side by side: a subtree that does not hold the chosen patch is the same object.
        std::function<void(const KEPatchModelRef&, const KEPatchModelRef&)> compare =
            [&](const KEPatchModelRef& before, const KEPatchModelRef& after) {
                const bool onPath = before->findPatchRecursivelyWithIdentifier(chosen) != nullptr;
                if (!onPath) {
                    EXPECT_EQ(before, after) << "round " << round;
                    return;
                }
                EXPECT_NE(before, after) << "round " << round;
                ASSERT_EQ(before->subpatches().size(), after->subpatches().size());
                for (std::size_t i = 0; i < before->subpatches().size(); ++i) {
                    compare(before->subpatches()[i], after->subpatches()[i]);
                }
            };
        compare(root, updated);
        EXPECT_EQ(updated->findPatchRecursivelyWithIdentifier(chosen)->name(), "changed");
    }
}

TEST(KEPatchModelMutations, DeletingBridgesPassThroughPatches) {
    const KEPatchModelRef source = makePatch(
        {.identifier = 10, .outputs = {makePort({.identifier = 11}), makePort({.identifier = 12})}});
    const struct {
        const char* name;
        KEPatchList extra; // besides A (10)
        KEConnectionList connections;
        KEIdentifierList deleted;
        KEConnectionList expected;
    } cases[] = {
        {"a splitter between A's first output and B",
         {node(20, 21, 22), node(30, 31, 32, "builtin.number")},
         {connect(11, 10, 21, 20), connect(22, 20, 31, 30)},
         {20},
         {connect(11, 10, 31, 30)}},
        {"a chain of two pass-through patches deleted at once",
         {node(20, 21, 22), node(25, 26, 27), node(30, 31, 32, "builtin.number")},
         {connect(11, 10, 21, 20), connect(22, 20, 26, 25), connect(27, 25, 31, 30)},
         {20, 25},
         {connect(11, 10, 31, 30)}},
        {"nothing towards a layer",
         {node(20, 21, 22), node(30, 31, 32, "builtin.layer.fill", nullptr, KEPatchType::Layer)},
         {connect(11, 10, 21, 20), connect(22, 20, 31, 30)},
         {20},
         {}},
        {"nothing towards a hidden patch",
         {node(20, 21, 22), node(30, 31, 32, "builtin.number", hiddenData())},
         {connect(11, 10, 21, 20), connect(22, 20, 31, 30)},
         {20},
         {}},
        {"nothing when fed from an output other than the source's first visible one",
         {node(20, 21, 22), node(30, 31, 32, "builtin.number")},
         {connect(12, 10, 21, 20), connect(22, 20, 31, 30)},
         {20},
         {}},
        {"nothing when fed from the container's own input",
         {node(20, 21, 22), node(30, 31, 32, "builtin.number")},
         {connect(2, 1, 21, 20), connect(22, 20, 31, 30)},
         {20},
         {}},
        {"a loop of deleted patches makes nothing that survives",
         {node(20, 21, 22), node(25, 26, 27), node(30, 31, 32, "builtin.number")},
         {connect(27, 25, 21, 20), connect(22, 20, 26, 25), connect(22, 20, 31, 30)},
         {20, 25},
         {}},
    };
    for (const auto& c : cases) {
        KEPatchList subpatches{source};
        subpatches.insert(subpatches.end(), c.extra.begin(), c.extra.end());
        const KEPatchModelRef container = makePatch({.identifier = 1,
                                                     .inputs = {makePort({.identifier = 2})},
                                                     .subpatches = subpatches,
                                                     .connections = c.connections});
        EXPECT_EQ(container->modelByDeletingPatchesWithIdentifiers(c.deleted)->connections(), c.expected)
            << c.name;
    }
}

TEST(KEPatchModelMutations, DeletingCascadesThroughTies) {
    const KEPatchModelRef container = makePatch({
        .identifier = 1,
        .subpatches = {node(10, 11, 12, "builtin.layer.fill", nullptr, KEPatchType::Layer),
                       node(20, 21, 22, "builtin.layer.binding", tiedTo({}, 10)),
                       node(30, 31, 32, "builtin.number", tiedTo({10, 40})),
                       node(40, 41, 42, "builtin.number"),
                       node(50, 51, 52, "builtin.layer.layer", nullptr, KEPatchType::Layer),
                       node(60, 61, 62, "builtin.layer.layer", nullptr, KEPatchType::Layer),
                       node(70, 71, 72, "builtin.layer.fill", nullptr, KEPatchType::Layer),
                       node(80, 81, 82, "builtin.number", tiedTo({70}))},
        .layerHierarchy = layer(0, {layer(10), layer(50, {layer(60, {layer(70)})})}),
    });
    const KEPatchModelRef withoutLayer = container->modelByDeletingPatchesWithIdentifiers({10});
    EXPECT_EQ(identifiersOf(withoutLayer->subpatches()), (KEIdentifierList{30, 40, 50, 60, 70, 80}))
        << "the binding goes with its layer";
    const KEPatchModelRef survivor = withoutLayer->findPatchWithIdentifier(30);
    EXPECT_EQ(survivor->editorData()->deleteWith(), (KEPatchEditorData::IdentifierSet{40}))
        << "a patch tied to two keeps the tie to the one that stays";
    EXPECT_EQ(identifiersOf(withoutLayer->modelByDeletingPatchesWithIdentifiers({40})->subpatches()),
              (KEIdentifierList{50, 60, 70, 80}));

    const KEPatchModelRef withoutGroup = container->modelByDeletingPatchesWithIdentifiers({50});
    EXPECT_EQ(identifiersOf(withoutGroup->subpatches()), (KEIdentifierList{10, 20, 30, 40}))
        << "a group layer takes its children, and they take what is tied to them";
    EXPECT_TRUE(KELayerHierarchyModel::isEqual(withoutGroup->layerHierarchy(), layer(0, {layer(10)})));
}

TEST(KEPatchModelMutations, DeletingGroupPortPatchesRemovesPublishedPorts) {
    const auto container = [](KEConnectionList extra) {
        KEConnectionList connections{connect(2, 1, 11, 10), connect(22, 20, 3, 1)};
        connections.insert(connections.end(), extra.begin(), extra.end());
        return makePatch(
            {.identifier = 1,
             .inputs = {makePort({.identifier = 2})},
             .outputs = {makePort({.identifier = 3})},
             .subpatches = {node(10, 11, 12, "builtin.group.input"), node(20, 21, 22, "builtin.group.output"),
                            node(30, 31, 32, "builtin.number")},
             .connections = connections});
    };
    const KEPatchModelRef alone = container({})->modelByDeletingPatchesWithIdentifiers({10, 20});
    EXPECT_TRUE(alone->inputs().empty());
    EXPECT_TRUE(alone->outputs().empty());
    EXPECT_TRUE(alone->connections().empty());
    const KEPatchModelRef shared =
        container({connect(2, 1, 31, 30)})->modelByDeletingPatchesWithIdentifiers({10});
    EXPECT_EQ(shared->inputs().size(), 1u) << "the published input still feeds another patch";

    KELogCapture log;
    const KEPatchModelRef unfed =
        makePatch({.identifier = 1, .subpatches = {node(10, 11, 12, "builtin.group.input")}});
    EXPECT_TRUE(unfed->modelByDeletingPatchesWithIdentifiers({10})->subpatches().empty());
    EXPECT_EQ(log.count("We thought this was a subpatch input, but no connection found: <KEPatchModel"), 1u);
}

TEST(KEPatchModelMutations, DeletingDropsDeletedCombinersFromCanvasStates) {
    KEPatchEditorData::Fields fields;
    const KECanvasStateModelRef kept = KECanvasStateModel::modelWithName("A", 5, 0, 0, {{true, 20, 99}});
    fields.canvasStates =
        std::vector{kept, KECanvasStateModel::modelWithName("B", 6, 0, 0, {{true, 10, 99}})};
    const KEPatchModelRef container = makePatch(
        {.identifier = 1,
         .subpatches = {node(10, 11, 12, "builtin.layer.combiner"),
                        node(20, 21, 22, "builtin.layer.combiner"), node(30, 31, 32, "builtin.number")},
         .editorData = KEPatchEditorData::editorDataWithFields(fields)});
    const KEPatchModelRef deleted = container->modelByDeletingPatchesWithIdentifiers({10});
    ASSERT_EQ(deleted->editorData()->canvasStates()->size(), 2u);
    EXPECT_EQ((*deleted->editorData()->canvasStates())[0], kept);
    EXPECT_TRUE((*deleted->editorData()->canvasStates())[1]->transitions().empty());
    EXPECT_EQ(container->modelByDeletingPatchesWithIdentifiers({30})->editorData(), container->editorData())
        << "no transition removed: the editor data stays";
}

TEST(KEPatchModelMutations, ReplacingMovesConnectionsByPosition) {
    const KEPatchModelRef old =
        makePatch({.identifier = 20,
                   .inputs = {makePort({.identifier = 21}), makePort({.identifier = 22})},
                   .outputs = {makePort({.identifier = 23})}});
    const KEPatchModelRef replacement = makePatch({.identifier = 50,
                                                   .inputs = {makePort({.identifier = 51})},
                                                   .outputs = {makePort({.identifier = 53})}});
    const KEPatchModelRef container =
        makePatch({.identifier = 1,
                   .subpatches = {node(10, 11, 12), old, node(30, 31, 32), node(40, 41, 42)},
                   .connections = {connect(12, 10, 21, 20), connect(12, 10, 22, 20), connect(23, 20, 31, 30),
                                   connect(23, 20, 41, 40)}});
    const KEPatchModelRef replaced = container->modelByReplacingPatch(*old, replacement);
    EXPECT_EQ(identifiersOf(replaced->subpatches()), (KEIdentifierList{10, 50, 30, 40}));
    EXPECT_EQ(replaced->connections(),
              (KEConnectionList{connect(12, 10, 51, 50), connect(53, 50, 31, 30), connect(53, 50, 41, 40)}))
        << "the connection into the second input has no place on the new patch";
}

TEST(KEPatchModelMutations, ConnectionsReplaceTheOneIntoTheSameInput) {
    const KEPatchModelRef container =
        makePatch({.identifier = 1,
                   .subpatches = {node(10, 11, 12), node(20, 21, 22), node(30, 31, 32)},
                   .connections = {connect(12, 10, 31, 30), connect(12, 10, 21, 20)}});
    EXPECT_EQ(container->modelByAddingConnection(connect(22, 20, 31, 30))->connections(),
              (KEConnectionList{connect(12, 10, 21, 20), connect(22, 20, 31, 30)}));
    EXPECT_EQ(container->modelByDeletingConnection(connect(0, 0, 31, 0))->connections(),
              (KEConnectionList{connect(12, 10, 21, 20)}));

    KELogCapture log;
    EXPECT_EQ(container->modelByAddingConnection(connect(0, 10, 31, 30)), container);
    EXPECT_EQ(container->modelByAddingConnection(connect(12, 10, 11, 10)), container);
    EXPECT_EQ(log.count("Connection is invalid. Can't add it."), 1u);
    EXPECT_EQ(log.count("Shouldn't connect a patch to itself!"), 1u);
}

// The group 5 at (10, 5) publishes input 6 through group input 60 and output 7 through group output 70.
KEPatchModelRef groupWith(KEPatchList inner, KEConnectionList connections) {
    inner.push_back(node(60, 61, 62, "builtin.group.input"));
    inner.push_back(node(70, 71, 72, "builtin.group.output"));
    return makePatch({.identifier = 5,
                      .inputs = {makePort({.identifier = 6})},
                      .outputs = {makePort({.identifier = 7})},
                      .subpatches = std::move(inner),
                      .connections = std::move(connections),
                      .editorData = KEPatchEditorData::editorDataWithPosition({10, 5})});
}

TEST(KEPatchModelMutations, UngroupingJoinsConnectionsThroughThePortPatches) {
    const KEPatchModelRef x = makePatch({.identifier = 40,
                                         .inputs = {makePort({.identifier = 41})},
                                         .outputs = {makePort({.identifier = 42})},
                                         .editorData = KEPatchEditorData::editorDataWithPosition({1, 2})});
    const KEPatchModelRef group = groupWith({x}, {connect(6, 5, 61, 60), connect(62, 60, 41, 40),
                                                  connect(42, 40, 71, 70), connect(72, 70, 7, 5)});
    const KEPatchModelRef container =
        makePatch({.identifier = 1,
                   .subpatches = {node(10, 11, 12), group, node(30, 31, 32)},
                   .connections = {connect(12, 10, 6, 5), connect(7, 5, 31, 30)}});
    const KEPatchModelRef ungrouped = container->modelByUngroupingPatchWithIdentifier(5);
    EXPECT_EQ(identifiersOf(ungrouped->subpatches()), (KEIdentifierList{10, 30, 40}));
    EXPECT_EQ(ungrouped->subpatches()[2]->editorData()->position(), (KEPoint{11, 7}));
    EXPECT_EQ(ungrouped->connections(), (KEConnectionList{connect(12, 10, 41, 40), connect(42, 40, 31, 30)}));
    EXPECT_EQ(container->modelByUngroupingPatchWithIdentifier(99), container);
}

TEST(KEPatchModelMutations, UngroupingNeverLeavesDanglingConnections) {
    const KEPatchModelRef container = [](KEConnectionList inner) {
        return makePatch({.identifier = 1,
                          .subpatches = {node(10, 11, 12), groupWith({}, std::move(inner)), node(30, 31, 32)},
                          .connections = {connect(12, 10, 6, 5), connect(7, 5, 31, 30)}});
    }({connect(6, 5, 61, 60), connect(62, 60, 71, 70), connect(72, 70, 7, 5)});
    EXPECT_EQ(container->modelByUngroupingPatchWithIdentifier(5)->connections(),
              (KEConnectionList{connect(12, 10, 31, 30)}))
        << "an input passed straight to an output joins its outer ends";

    const KEPatchModelRef unfed =
        makePatch({.identifier = 1,
                   .subpatches = {groupWith({}, {connect(72, 70, 7, 5)}), node(30, 31, 32)},
                   .connections = {connect(7, 5, 31, 30)}});
    EXPECT_TRUE(unfed->modelByUngroupingPatchWithIdentifier(5)->connections().empty());
}

TEST(KEPatchModelMutations, AddingALayerPlacesItNextToTheFocus) {
    const KEPatchModelRef container =
        makePatch({.identifier = 1,
                   .subpatches = {node(10, 11, 12, "builtin.layer.fill", nullptr, KEPatchType::Layer),
                                  node(20, 21, 22, "builtin.layer.fill", nullptr, KEPatchType::Layer)},
                   .layerHierarchy = layer(0, {layer(10), layer(20)})});
    const KEPatchModelRef layerPatch = node(30, 31, 32, "builtin.layer.fill", nullptr, KEPatchType::Layer);
    KELogCapture log;
    EXPECT_TRUE(KELayerHierarchyModel::isEqual(container->modelByAddingPatch(layerPatch)->layerHierarchy(),
                                               layer(0, {layer(10), layer(20), layer(30)})))
        << "without a focus, in front of every top-level layer";
    const KEEditorFocusRef focus = KEEditorFocus::layerPatch(10);
    EXPECT_TRUE(KELayerHierarchyModel::isEqual(
        container->modelByAddingPatch(layerPatch, focus.get())->layerHierarchy(),
        layer(0, {layer(10), layer(30), layer(20)})))
        << "directly in front of the focused layer";
    const KEPatchModelRef plain = container->modelByAddingPatch(node(40, 41, 42));
    EXPECT_EQ(plain->layerHierarchy(), container->layerHierarchy());
    EXPECT_EQ(plain->subpatches().back()->identifier(), 40u);
}

TEST(KEPatchModelMutations, AddingALayerToATreeTheRowsCannotHoldKeepsEveryLayer) {
    // Layer 20 is masked by 10 and masks 30 in turn: nested masks, which rows do not express.
    const KEPatchModelRef container =
        makePatch({.identifier = 1,
                   .subpatches = {node(10, 11, 12, "builtin.layer.fill", nullptr, KEPatchType::Layer),
                                  node(20, 21, 22, "builtin.layer.fill", nullptr, KEPatchType::Layer),
                                  node(30, 31, 32, "builtin.layer.fill", nullptr, KEPatchType::Layer)},
                   .layerHierarchy = layer(0, {layer(10, {}, {layer(20, {}, {layer(30)})})})});
    KELogCapture log;
    const KEPatchModelRef added =
        container->modelByAddingPatch(node(40, 41, 42, "builtin.layer.fill", nullptr, KEPatchType::Layer));
    EXPECT_TRUE(KELayerHierarchyModel::isEqual(
        added->layerHierarchy(), layer(0, {layer(10, {}, {layer(20, {}, {layer(30)})}), layer(40)})));
}

TEST(KEPatchModelMutations, MergingIntoTheParentAppendsEverything) {
    const KEPatchModelRef parent =
        makePatch({.identifier = 1,
                   .subpatches = {node(10, 11, 12, "builtin.layer.fill", nullptr, KEPatchType::Layer)},
                   .connections = {},
                   .layerHierarchy = layer(0, {layer(10)}),
                   .editorData = editorDataWith(0)});
    const KEPatchModelRef pasted =
        makePatch({.identifier = 2,
                   .subpatches = {node(20, 21, 22, "builtin.layer.fill", nullptr, KEPatchType::Layer),
                                  node(30, 31, 32)},
                   .connections = {connect(32, 30, 21, 20)},
                   .layerHierarchy = layer(0, {layer(20)})});
    KELogCapture log;
    const KEPatchModelRef merged = pasted->modelByMergingIntoParent(*parent, nullptr);
    EXPECT_EQ(merged->identifier(), 1u);
    EXPECT_EQ(merged->editorData(), parent->editorData());
    EXPECT_EQ(identifiersOf(merged->subpatches()), (KEIdentifierList{10, 20, 30}));
    EXPECT_EQ(merged->connections(), pasted->connections());
    EXPECT_TRUE(KELayerHierarchyModel::isEqual(merged->layerHierarchy(), layer(0, {layer(10), layer(20)})));
}

TEST(KEPatchModelMutations, SurfaceViews) {
    const KEPatchModelRef container =
        makePatch({.identifier = 1,
                   .name = "Root",
                   .inputs = {makePort({.identifier = 2})},
                   .subpatches = {node(10, 11, 12), node(20, 21, 22, "builtin.number", hiddenData()),
                                  node(30, 31, 32, "builtin.layer.fill", nullptr, KEPatchType::Layer),
                                  node(40, 41, 42, "builtin.layer.combiner")},
                   .connections = {connect(2, 1, 11, 10), connect(12, 10, 21, 20), connect(22, 20, 41, 40),
                                   connect(42, 40, 31, 30)},
                   .layerHierarchy = layer(0, {layer(30)})});
    const KEPatchModelRef graph = container->modelByFilteringOutLayerPatchesShowingHidden(false);
    EXPECT_EQ(identifiersOf(graph->subpatches()), (KEIdentifierList{10, 40}));
    EXPECT_TRUE(graph->connections().empty());
    const KEPatchModelRef withHidden = container->modelByFilteringOutLayerPatchesShowingHidden(true);
    EXPECT_EQ(identifiersOf(withHidden->subpatches()), (KEIdentifierList{10, 20, 40}));
    EXPECT_EQ(withHidden->connections(),
              (KEConnectionList{connect(12, 10, 21, 20), connect(22, 20, 41, 40)}));

    const KEPatchModelRef panel = container->modelByIncludingLayerAndRelatedPatches();
    EXPECT_EQ(identifiersOf(panel->subpatches()), (KEIdentifierList{20, 30, 40}));
    EXPECT_EQ(panel->connections(),
              (KEConnectionList{connect(12, 10, 21, 20), connect(22, 20, 41, 40), connect(42, 40, 31, 30)}));
    EXPECT_TRUE(panel->inputs().empty());
    EXPECT_EQ(panel->prototype(), "");
    EXPECT_EQ(panel->layerHierarchy(), container->layerHierarchy());
}

} // namespace
