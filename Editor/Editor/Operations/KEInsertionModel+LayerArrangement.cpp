// KEInsertionModel layer arrangement: the layer panel's arrange and mask commands and the masks a layer
// import reads. Every edit rewrites the current patch's layer tree alone and never loses a layer: an edit
// that cannot place every layer, or that would put a mask among masked layers (masks do not nest), is
// refused with no model.

#include "Operations/KEInsertionModel.h"

#include "Model/KEEditorFocus.h"
#include "Model/KELayerHierarchyModel.h"
#include "Model/KELayerRowModel.h"
#include "Model/KEPatchModel.h"

#include "Outcome/KELog.h"

#include <algorithm>

namespace {

bool contains(const KEIdentifierList& identifiers, std::uint64_t identifier) {
    return std::find(identifiers.begin(), identifiers.end(), identifier) != identifiers.end();
}

// Whether any node of the subtree masks layers.
bool holdsMask(const KELayerHierarchyModel& node) {
    if (!node.maskedLayers().empty()) {
        return true;
    }
    return std::any_of(node.sublayers().begin(), node.sublayers().end(),
                       [](const KELayerHierarchyModelRef& sublayer) { return holdsMask(*sublayer); });
}

// Whether the layer stands somewhere inside the masked layers of a mask, at any depth.
bool isInsideMaskedLayers(const KELayerHierarchyModel& node, std::uint64_t layer, bool masked = false) {
    if (node.identifier() == layer) {
        return masked;
    }
    for (const KELayerHierarchyModelRef& sublayer : node.sublayers()) {
        if (isInsideMaskedLayers(*sublayer, layer, masked)) {
            return true;
        }
    }
    for (const KELayerHierarchyModelRef& maskedLayer : node.maskedLayers()) {
        if (isInsideMaskedLayers(*maskedLayer, layer, true)) {
            return true;
        }
    }
    return false;
}

std::ptrdiff_t indexOfNode(const KELayerHierarchyList& list, const KELayerHierarchyModel& node) {
    const auto found = std::find_if(list.begin(), list.end(), [&node](const KELayerHierarchyModelRef& each) {
        return each->isEqualToLayerHierarchyModel(node);
    });
    return found == list.end() ? -1 : found - list.begin();
}

// `list` with `node` replaced by its plain copy followed by what it masked.
KELayerHierarchyList unmaskingInList(const KELayerHierarchyList& list, std::ptrdiff_t index,
                                     const KELayerHierarchyModel& node) {
    KELayerHierarchyList changed(list.begin(), list.begin() + index);
    changed.push_back(node.modelWithMaskedLayers(KELayerHierarchyList{}));
    changed.insert(changed.end(), node.maskedLayers().begin(), node.maskedLayers().end());
    changed.insert(changed.end(), list.begin() + index + 1, list.end());
    return changed;
}

} // namespace

KELayerHierarchyModelRef findLayerOffsetFromLayer(const KELayerHierarchyModelRef& tree, std::uint64_t layer,
                                                  std::int64_t offset, KELayerHierarchyModelRef* layerNode) {
    if (!tree) {
        return nullptr;
    }
    const KELayerHierarchyModelRef parent = tree->findParentOfLayerWithIdentifier(layer);
    const KELayerHierarchyModelRef node = tree->find(layer);
    if (!parent || !node) {
        return nullptr;
    }
    const KELayerHierarchyList& siblings = parent->sublayers();
    const std::ptrdiff_t index = indexOfNode(siblings, *node);
    if (index < 0) {
        return nullptr;
    }
    const std::int64_t target = static_cast<std::int64_t>(index) + offset;
    if (target < 0 || target >= static_cast<std::int64_t>(siblings.size())) {
        return nullptr;
    }
    if (layerNode) {
        *layerNode = node;
    }
    return siblings[static_cast<std::size_t>(target)];
}

KEInsertionModelRef KEInsertionModel::arrangeLayers(const KEIdentifierList& layers,
                                                    KELayerArrangeOperation operation) const {
    if (!hasPatchOrLog("arrangeLayers")) {
        return shared_from_this();
    }
    const KELayerRowList rows = KELayerRowModel::rowModelsFromLayerHierarchy(
        patch_->layerHierarchy(), KEPatchModel::patchModelArrayToDictionary(patch_->subpatches()));
    KELayerRowList selected;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(selected),
                 [&layers](const KELayerRowModelRef& row) { return contains(layers, row->identifier()); });
    const KELayerRowList arranged = KELayerRowModel::rowModelsByArrangingRowModels(selected, operation, rows);
    if (std::equal(arranged.begin(), arranged.end(), rows.begin(), rows.end(), KELayerRowModel::isEqual)) {
        return shared_from_this();
    }
    KELayerHierarchyModelRef tree = KELayerRowModel::layerHierarchyFromRowModels(arranged);
    if (!tree) {
        // Rows of subtrees that mix sublayers and masked layers do not rebuild; nothing moves.
        KELog("Cannot arrange layers with selection: " + KELayerRowModel::describeRows(selected));
        return shared_from_this();
    }
    return modelWithPatch(patch_->modelByUpdatingLayerHierarchy(std::move(tree)), values_,
                          KEEditorFocus::layerPatches(layers), patchesToLayout_, resources_);
}

KEInsertionModelRef KEInsertionModel::createLayerMaskWithLayerId(std::uint64_t layer) const {
    if (!hasPatchOrLog("createLayerMaskWithLayerId")) {
        return nullptr;
    }
    KELayerHierarchyModelRef node;
    const KELayerHierarchyModelRef above =
        findLayerOffsetFromLayer(patch_->layerHierarchy(), layer, +1, &node);
    if (!above) {
        return nullptr;
    }
    return maskLayerID(layer, {above->identifier()}, node);
}

KEInsertionModelRef KEInsertionModel::maskLayerID(std::uint64_t mask,
                                                  const KEIdentifierList& maskedLayers) const {
    if (!hasPatchOrLog("maskLayerID") || !patch_->layerHierarchy()) {
        return nullptr;
    }
    return maskLayerID(mask, maskedLayers, patch_->layerHierarchy()->find(mask));
}

KEInsertionModelRef KEInsertionModel::maskLayerID(std::uint64_t mask, const KEIdentifierList& maskedLayers,
                                                  const KELayerHierarchyModelRef& maskNode) const {
    const KELayerHierarchyModelRef& tree = patch_->layerHierarchy();
    if (!tree || !maskNode) {
        KELog("Can't make clip because the mask layer is not in the layer tree.");
        return nullptr;
    }
    const auto isMasked = [&maskedLayers](const KELayerHierarchyModel& node) {
        return contains(maskedLayers, node.identifier());
    };
    const KELayerHierarchyModelRef chosen = tree->filteredModelWithTest(isMasked);
    if (!chosen) {
        KELog("Can't make clip because no layer to mask is in the layer tree.");
        return nullptr;
    }
    if (chosen->identifiersInModel().contains(mask)) {
        KELog("Can't make clip because last identifier is in model.");
        return nullptr;
    }
    KELayerHierarchyList newlyMasked;
    if (chosen->identifier() != 0) {
        newlyMasked.push_back(chosen);
    } else {
        newlyMasked = chosen->sublayers();
        newlyMasked.insert(newlyMasked.end(), chosen->maskedLayers().begin(), chosen->maskedLayers().end());
    }
    const bool nests = isInsideMaskedLayers(*tree, mask) ||
                       std::any_of(newlyMasked.begin(), newlyMasked.end(),
                                   [](const KELayerHierarchyModelRef& node) { return holdsMask(*node); });
    if (nests) {
        KELog("Can't make clip because masks do not nest.");
        return nullptr;
    }

    const KELayerHierarchyModelRef remaining = tree->hierarchyByRemovingWithTest(isMasked);
    // The mask as it stands once the layers to mask are taken out of the tree, so that none of them stays
    // below it as well; the layers it already masked stay masked, under the new ones.
    const KELayerHierarchyModelRef remainingMask = remaining ? remaining->find(mask) : nullptr;
    if (!remainingMask) {
        KELog("Can't make clip because the mask layer is not in the layer tree.");
        return nullptr;
    }
    KELayerHierarchyList masked = remainingMask->maskedLayers();
    masked.insert(masked.end(), newlyMasked.begin(), newlyMasked.end());
    const KELayerHierarchyModelRef newMask =
        KELayerHierarchyModel::modelWithIdentifier(mask, remainingMask->sublayers(), std::move(masked));
    return insertionModelWithPatch(
        patch_->modelByUpdatingLayerHierarchy(remaining->hierarchyWithUpdatedHierarchy(newMask)));
}

KEInsertionModelRef KEInsertionModel::unsetAsMaskWithLayerId(std::uint64_t layer) const {
    const KELayerHierarchyModelRef tree = patch_ ? patch_->layerHierarchy() : nullptr;
    const KELayerHierarchyModelRef node = tree ? tree->find(layer) : nullptr;
    if (!node) {
        return nullptr;
    }
    KELayerHierarchyModelRef rebuilt;
    if (const KELayerHierarchyModelRef parent = tree->findParentOfLayerWithIdentifier(layer)) {
        const std::ptrdiff_t index = indexOfNode(parent->sublayers(), *node);
        if (index >= 0) {
            rebuilt = parent->modelWithSublayers(unmaskingInList(parent->sublayers(), index, *node));
        }
    } else if (const KELayerHierarchyModelRef mask = tree->findMaskOfLayerWithIdentifier(layer)) {
        const std::ptrdiff_t index = indexOfNode(mask->maskedLayers(), *node);
        if (index >= 0) {
            rebuilt = mask->modelWithMaskedLayers(unmaskingInList(mask->maskedLayers(), index, *node));
        }
    }
    if (!rebuilt) {
        return nullptr;
    }
    return insertionModelWithPatch(
        patch_->modelByUpdatingLayerHierarchy(tree->hierarchyWithUpdatedHierarchy(rebuilt)));
}

KEInsertionModelRef KEInsertionModel::addToAdjacentMaskWithLayerId(std::uint64_t layer) const {
    const KELayerHierarchyModelRef tree = patch_ ? patch_->layerHierarchy() : nullptr;
    KELayerHierarchyModelRef node;
    const KELayerHierarchyModelRef below = findLayerOffsetFromLayer(tree, layer, -1, &node);
    if (!below || below->maskedLayers().empty()) {
        return nullptr;
    }
    if (holdsMask(*node)) {
        KELog("Can't add to clip because masks do not nest.");
        return nullptr;
    }
    const KELayerHierarchyModelRef remaining = tree->hierarchyByRemovingWithTest(
        [layer](const KELayerHierarchyModel& each) { return each.identifier() == layer; });
    KELayerHierarchyList masked = below->maskedLayers();
    masked.push_back(node);
    const KELayerHierarchyModelRef newMask = below->modelWithMaskedLayers(std::move(masked));
    return insertionModelWithPatch(
        patch_->modelByUpdatingLayerHierarchy(remaining->hierarchyWithUpdatedHierarchy(newMask)));
}

KEInsertionModelRef KEInsertionModel::removeFromMaskedLayers(std::uint64_t layer) const {
    const KELayerHierarchyModelRef tree = patch_ ? patch_->layerHierarchy() : nullptr;
    const KELayerHierarchyModelRef node = tree ? tree->find(layer) : nullptr;
    const KELayerHierarchyModelRef mask = tree ? tree->findMaskOfLayerWithIdentifier(layer) : nullptr;
    if (!node || !mask) {
        return nullptr;
    }
    const KELayerHierarchyModelRef remaining = tree->hierarchyByRemovingWithTest(
        [layer](const KELayerHierarchyModel& each) { return each.identifier() == layer; });
    const KELayerHierarchyModelRef parent =
        remaining ? remaining->findParentOfLayerWithIdentifier(mask->identifier()) : nullptr;
    if (!parent) {
        return nullptr;
    }
    const KELayerHierarchyList& siblings = parent->sublayers();
    const auto found =
        std::find_if(siblings.begin(), siblings.end(), [&mask](const KELayerHierarchyModelRef& each) {
            return each->identifier() == mask->identifier();
        });
    if (found == siblings.end()) {
        return nullptr;
    }
    KELayerHierarchyList changed(siblings.begin(), found + 1);
    changed.push_back(node);
    changed.insert(changed.end(), found + 1, siblings.end());
    return insertionModelWithPatch(patch_->modelByUpdatingLayerHierarchy(
        remaining->hierarchyWithUpdatedHierarchy(parent->modelWithSublayers(std::move(changed)))));
}
