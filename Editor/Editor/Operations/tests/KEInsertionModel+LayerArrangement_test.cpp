#include "Operations/KEInsertionModel.h"

#include "Operations/tests/KEOperationsTestSupport.h"

#include "Model/KELayerRowModel.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace keoperationstest;

// Layers named by their identifiers.
constexpr std::uint64_t A = 10, B = 11, C = 12, X = 13, Y = 14, M = 15, P = 16, G = 17, L = 18, K = 19;

// A current patch holding a layer for every identifier above, arranged as `tree` says.
KEPatchModelRef patchWithTree(const KELayerHierarchyModelRef& tree) {
    KEPatchList layers;
    for (std::uint64_t identifier : {A, B, C, X, Y, M, P, G, L, K}) {
        layers.push_back(makePatch({.identifier = identifier, .type = KEPatchType::Layer}));
    }
    return currentPatch(std::move(layers))->modelByUpdatingLayerHierarchy(tree);
}

KELayerHierarchyModelRef root(KELayerHierarchyList sublayers) {
    return layer(0, std::move(sublayers));
}

struct TreeEditRow {
    const char* name;
    KELayerHierarchyModelRef before;
    std::function<KEInsertionModelRef(const KEInsertionModel&)> edit;
    KELayerHierarchyModelRef expected; // none: the edit is refused
};

void expectTreeEdits(const std::vector<TreeEditRow>& rows) {
    for (const TreeEditRow& row : rows) {
        SCOPED_TRACE(row.name);
        const KEInsertionModelRef start =
            startingModel(patchWithTree(row.before), KEEditorFocus::layerPatch(A))
                ->insertionModelWithValues({{1, KEValue::valueWithFloat(2)}});
        const KEInsertionModelRef result = row.edit(*start);
        if (!row.expected) {
            EXPECT_FALSE(result) << result->patch()->layerHierarchy()->recursiveDescription();
            continue;
        }
        ASSERT_TRUE(result);
        EXPECT_TRUE(KELayerHierarchyModel::isEqual(result->patch()->layerHierarchy(), row.expected))
            << "actual:\n"
            << result->patch()->layerHierarchy()->recursiveDescription() << "expected:\n"
            << row.expected->recursiveDescription();
        // Only the tree changes; the focus, values and the rest stay.
        expectSameModel(result, start->insertionModelWithPatch(patchWithTree(row.expected)));
    }
}

TEST(KEInsertionModelLayerArrangement, MakingAMaskOfTheLayerAbove) {
    expectTreeEdits({
        {"the layer above becomes masked", root({layer(P, {layer(X), layer(A), layer(B)})}),
         [](const KEInsertionModel& model) { return model.createLayerMaskWithLayerId(A); },
         root({layer(P, {layer(X), layer(A, {}, {layer(B)})})})},
        {"a mask keeps what it masked, the new layer top-most",
         root({layer(P, {layer(X), layer(A, {}, {layer(C)}), layer(B)})}),
         [](const KEInsertionModel& model) { return model.createLayerMaskWithLayerId(A); },
         root({layer(P, {layer(X), layer(A, {}, {layer(C), layer(B)})})})},
        {"the top-most sibling has nothing above", root({layer(X), layer(A)}),
         [](const KEInsertionModel& model) { return model.createLayerMaskWithLayerId(A); }, nullptr},
        {"a masked layer has no siblings", root({layer(M, {}, {layer(A), layer(B)})}),
         [](const KEInsertionModel& model) { return model.createLayerMaskWithLayerId(A); }, nullptr},
        {"the layer above is a mask: masks do not nest", root({layer(A), layer(B, {}, {layer(C)})}),
         [](const KEInsertionModel& model) { return model.createLayerMaskWithLayerId(A); }, nullptr},
        {"the layer above is a group holding a mask", root({layer(A), layer(G, {layer(B, {}, {layer(C)})})}),
         [](const KEInsertionModel& model) { return model.createLayerMaskWithLayerId(A); }, nullptr},
        {"a layer inside a masked group cannot become a mask",
         root({layer(M, {}, {layer(G, {layer(A), layer(B)})})}),
         [](const KEInsertionModel& model) { return model.createLayerMaskWithLayerId(A); }, nullptr},
    });
}

TEST(KEInsertionModelLayerArrangement, MaskingGivenLayers) {
    expectTreeEdits({
        {"layers from different groups, those among sublayers first",
         root({layer(M), layer(G, {layer(A)}), layer(P, {layer(K, {}, {layer(B)})})}),
         [](const KEInsertionModel& model) {
             return model.maskLayerID(M, {B, A});
         },
         root({layer(M, {}, {layer(A), layer(B)}), layer(G, {}), layer(P, {layer(K, {}, {})})})},
        {"a layer of the mask's own group leaves the group", root({layer(M, {layer(A), layer(X)})}),
         [](const KEInsertionModel& model) { return model.maskLayerID(M, {A}); },
         root({layer(M, {layer(X)}, {layer(A)})})},
        {"what the mask already masked stays", root({layer(M, {}, {layer(C)}), layer(A)}),
         [](const KEInsertionModel& model) { return model.maskLayerID(M, {A}); },
         root({layer(M, {}, {layer(C), layer(A)})})},
        {"a layer cannot be masked by itself", root({layer(M), layer(A)}),
         [](const KEInsertionModel& model) {
             return model.maskLayerID(M, {M, A});
         },
         nullptr},
        {"nor by a layer it contains", root({layer(G, {layer(M)})}),
         [](const KEInsertionModel& model) { return model.maskLayerID(M, {G}); }, nullptr},
        {"a mask cannot be masked", root({layer(M), layer(A, {}, {layer(B)})}),
         [](const KEInsertionModel& model) { return model.maskLayerID(M, {A}); }, nullptr},
        {"a masked layer cannot become a mask", root({layer(K, {}, {layer(M)}), layer(A)}),
         [](const KEInsertionModel& model) { return model.maskLayerID(M, {A}); }, nullptr},
        {"a mask missing from the tree", root({layer(A)}),
         [](const KEInsertionModel& model) { return model.maskLayerID(M, {A}); }, nullptr},
        {"no layer to mask in the tree", root({layer(M)}),
         [](const KEInsertionModel& model) { return model.maskLayerID(M, {A}); }, nullptr},
    });
}

TEST(KEInsertionModelLayerArrangement, UndoingAndMovingBetweenMasks) {
    expectTreeEdits({
        {"unset: the masked layers stand directly above",
         root({layer(P, {layer(X), layer(A, {}, {layer(B), layer(C)}), layer(Y)})}),
         [](const KEInsertionModel& model) { return model.unsetAsMaskWithLayerId(A); },
         root({layer(P, {layer(X), layer(A, {}, {}), layer(B), layer(C), layer(Y)})})},
        {"unset among another mask's masked layers",
         root({layer(M, {}, {layer(X), layer(A, {}, {layer(B)})})}),
         [](const KEInsertionModel& model) { return model.unsetAsMaskWithLayerId(A); },
         root({layer(M, {}, {layer(X), layer(A, {}, {}), layer(B)})})},
        {"unset of a layer not in the tree", root({layer(X)}),
         [](const KEInsertionModel& model) { return model.unsetAsMaskWithLayerId(A); }, nullptr},
        {"add to the mask below", root({layer(A, {}, {layer(C)}), layer(B)}),
         [](const KEInsertionModel& model) { return model.addToAdjacentMaskWithLayerId(B); },
         root({layer(A, {}, {layer(C), layer(B)})})},
        {"the layer below masks nothing", root({layer(A), layer(B)}),
         [](const KEInsertionModel& model) { return model.addToAdjacentMaskWithLayerId(B); }, nullptr},
        {"a mask cannot join another mask", root({layer(A, {}, {layer(C)}), layer(B, {}, {layer(X)})}),
         [](const KEInsertionModel& model) { return model.addToAdjacentMaskWithLayerId(B); }, nullptr},
        {"the bottom-most layer has nothing below", root({layer(B), layer(A, {}, {layer(C)})}),
         [](const KEInsertionModel& model) { return model.addToAdjacentMaskWithLayerId(B); }, nullptr},
        {"remove: the layer stands directly above its mask",
         root({layer(P, {layer(A, {}, {layer(C)}), layer(Y)})}),
         [](const KEInsertionModel& model) { return model.removeFromMaskedLayers(C); },
         root({layer(P, {layer(A, {}, {}), layer(C), layer(Y)})})},
        {"remove of a layer that is not masked", root({layer(A), layer(C)}),
         [](const KEInsertionModel& model) { return model.removeFromMaskedLayers(C); }, nullptr},
    });
}

TEST(KEInsertionModelLayerArrangement, ArrangingMovesRowsAndFocusesThem) {
    const KEInsertionModelRef start = startingModel(patchWithTree(root({layer(A), layer(B), layer(C)})));
    EXPECT_EQ(start->arrangeLayers({C}, KELayerArrangeOperation::BringToFront), start)
        << "the top-most layer brought to the front: nothing moves";
    EXPECT_EQ(start->arrangeLayers({A}, KELayerArrangeOperation::SendToBack), start);

    const KEInsertionModelRef forward = start->arrangeLayers({A}, KELayerArrangeOperation::BringForward);
    expectSameModel(forward,
                    start->insertionModelWithPatch(patchWithTree(root({layer(B), layer(A), layer(C)})))
                        ->insertionModelWithFocus(KEEditorFocus::layerPatches({A})));
    const KEInsertionModelRef back = start->arrangeLayers({C, B}, KELayerArrangeOperation::SendToBack);
    expectSameModel(back, start->insertionModelWithPatch(patchWithTree(root({layer(B), layer(C), layer(A)})))
                              ->insertionModelWithFocus(KEEditorFocus::layerPatches({C, B})));
}

TEST(KEInsertionModelLayerArrangement, SiblingLookup) {
    const KELayerHierarchyModelRef tree =
        root({layer(P, {layer(X), layer(A), layer(B)}), layer(M, {}, {layer(C)})});
    KELayerHierarchyModelRef node;
    EXPECT_EQ(findLayerOffsetFromLayer(tree, A, +1, &node)->identifier(), B);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->identifier(), A);
    EXPECT_EQ(findLayerOffsetFromLayer(tree, A, -1)->identifier(), X);
    KELayerHierarchyModelRef untouched;
    EXPECT_FALSE(findLayerOffsetFromLayer(tree, B, +1, &untouched)) << "top-most";
    EXPECT_FALSE(untouched) << "the node is given only with a sibling";
    EXPECT_FALSE(findLayerOffsetFromLayer(tree, X, -2));
    EXPECT_FALSE(findLayerOffsetFromLayer(tree, C, 0)) << "a masked layer has no parent";
    EXPECT_FALSE(findLayerOffsetFromLayer(nullptr, A, 1));
}

} // namespace
