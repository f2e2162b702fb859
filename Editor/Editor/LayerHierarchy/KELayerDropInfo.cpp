// The layer drop rules.

#include "LayerHierarchy/KELayerDropInfo.h"

#include "Model/KEPatchModel.h"

#include <algorithm>
#include <vector>

namespace {

std::int64_t positionOf(const KELayerRowModelRef& row, const KELayerRowList& rows) {
    const auto found = std::find(rows.begin(), rows.end(), row);
    return found == rows.end() ? KERowNotFound : static_cast<std::int64_t>(found - rows.begin());
}

KELayerHierarchyModelRef parentIn(std::uint64_t identifier, const KELayerHierarchyList& list,
                                  const KELayerHierarchyModelRef& holder) {
    for (const KELayerHierarchyModelRef& node : list) {
        if (node->identifier() == identifier) {
            return holder;
        }
        if (KELayerHierarchyModelRef found = KELayerDropInfoUtils::parentOfLayer(identifier, node)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

bool KELayerDropInfoIsEqual(const KELayerDropInfo& a, const KELayerDropInfo& b) {
    return a == b;
}

KELayerHierarchyModelRef KELayerDropInfoUtils::findLayer(std::uint64_t identifier,
                                                         const KELayerHierarchyModelRef& model) {
    if (!model) {
        return nullptr;
    }
    if (model->identifier() == identifier) {
        return model;
    }
    for (const KELayerHierarchyList* list : {&model->maskedLayers(), &model->sublayers()}) {
        for (const KELayerHierarchyModelRef& node : *list) {
            if (KELayerHierarchyModelRef found = findLayer(identifier, node)) {
                return found;
            }
        }
    }
    return nullptr;
}

KELayerHierarchyModelRef KELayerDropInfoUtils::parentOfLayer(std::uint64_t identifier,
                                                             const KELayerHierarchyModelRef& model) {
    if (!model) {
        return nullptr;
    }
    if (KELayerHierarchyModelRef found = parentIn(identifier, model->sublayers(), model)) {
        return found;
    }
    return parentIn(identifier, model->maskedLayers(), model);
}

KELayerRowModelRef KELayerDropInfoUtils::findRowModelWithIdentifier(std::uint64_t identifier,
                                                                    const KELayerRowList& rowModels) {
    const auto found = std::find_if(rowModels.begin(), rowModels.end(),
                                    [&](const KELayerRowModelRef& row) { return row->identifier() == identifier; });
    return found == rowModels.end() ? nullptr : *found;
}

std::int64_t KELayerDropInfoUtils::lastIndexOfDescendentsOfModel(const KELayerRowModelRef& model,
                                                                 const KELayerRowList& rowModels) {
    std::int64_t last = positionOf(model, rowModels);
    if (last == KERowNotFound) {
        return KERowNotFound;
    }
    const auto count = static_cast<std::int64_t>(rowModels.size());
    while (last + 1 < count && rowModels[static_cast<std::size_t>(last + 1)]->indentLevel() > model->indentLevel()) {
        ++last;
    }
    return last;
}

std::optional<KELayerRowList>
KELayerDropInfoUtils::possibleParentsOfInsertionBelowItem(const KELayerRowModelRef& item,
                                                          const KELayerHierarchyModelRef& hierarchy,
                                                          const KELayerRowList& rowModels) {
    const std::int64_t position = positionOf(item, rowModels);
    if (position == KERowNotFound) {
        return KELayerRowList{};
    }
    KELayerHierarchyModelRef node = findLayer(item->identifier(), hierarchy);
    if (!node) {
        return std::nullopt;
    }
    // From the item's own node up to the root; masks count as the parents of their masked layers.
    std::vector<KELayerHierarchyModelRef> ancestry{node};
    while (KELayerHierarchyModelRef parent = parentOfLayer(ancestry.back()->identifier(), hierarchy)) {
        ancestry.push_back(parent);
        if (ancestry.size() > rowModels.size() + 1) {
            break; // a tree that holds an identifier twice cannot send the walk round for ever
        }
    }
    if (ancestry.size() == 1 && node == hierarchy) {
        return KELayerRowList{findRowModelWithIdentifier(node->identifier(), rowModels)};
    }
    KELayerRowList parents;
    for (const KELayerHierarchyModelRef& ancestor : ancestry) {
        const KELayerRowModelRef row = findRowModelWithIdentifier(ancestor->identifier(), rowModels);
        if (row && (row->patch() ? row->patch()->canContainChildLayers() : true)) {
            parents.push_back(row);
        }
        // Inside the run of this node's rows no outer ancestor can receive the drop.
        if (!ancestor->sublayers().empty() && lastIndexOfDescendentsOfModel(row, rowModels) != position) {
            break;
        }
    }
    return parents;
}

KELayerRowModelRef KELayerDropInfoUtils::possibleMaskOfInsertionBelowItem(const KELayerRowModelRef& item,
                                                                          std::int64_t indent,
                                                                          const KELayerHierarchyModelRef& hierarchy,
                                                                          const KELayerRowList& rowModels,
                                                                          bool* isTopOfMasks) {
    const std::int64_t position = positionOf(item, rowModels);
    if (position == KERowNotFound || position + 1 >= static_cast<std::int64_t>(rowModels.size())) {
        return nullptr;
    }
    std::size_t start = static_cast<std::size_t>(position) + 1;
    while (start < rowModels.size() && rowModels[start]->indentLevelMinusOneIfMask() > indent) {
        ++start;
    }
    if (isTopOfMasks != nullptr) {
        if (position == 0) {
            *isTopOfMasks = true;
        } else if (!item->hasMask() && start < rowModels.size() && rowModels[start]->hasMask() &&
                   rowModels[start]->indentLevelMinusOneIfMask() >= item->indentLevel()) {
            *isTopOfMasks = true;
        }
    }
    for (std::size_t i = start; i < rowModels.size(); ++i) {
        const KELayerRowModelRef& row = rowModels[i];
        if (row->indentLevelMinusOneIfMask() > indent || row->hasMask()) {
            continue;
        }
        const KELayerHierarchyModelRef node = findLayer(row->identifier(), hierarchy);
        return node && !node->maskedLayers().empty() ? row : nullptr;
    }
    return nullptr;
}

KELayerDropInfo KELayerDropInfoUtils::dropFromInsertionIndex(std::uint64_t insertionIndex,
                                                             const KELayerRowList& rowModels,
                                                             const KELayerHierarchyModelRef& remainingModel,
                                                             std::int64_t proposedIndent) {
    if (insertionIndex >= rowModels.size()) {
        return KELayerDropInfo::noDrop();
    }
    const KELayerRowModelRef& item = rowModels[insertionIndex];
    const std::optional<KELayerRowList> parents =
        possibleParentsOfInsertionBelowItem(item, remainingModel, rowModels);
    if (!parents || parents->empty()) {
        return KELayerDropInfo::noDrop();
    }
    KELayerRowModelRef chosen = parents->front();
    if (parents->size() >= 2) {
        const auto accepting = std::find_if(parents->begin(), parents->end(), [&](const KELayerRowModelRef& row) {
            return row->indentLevel() <= proposedIndent;
        });
        chosen = accepting != parents->end() ? *accepting : parents->back();
    }
    const auto index = static_cast<std::int64_t>(insertionIndex);
    const KELayerDropInfo plain{index, chosen->indentLevel() + 1, chosen->identifier(), 0, false};

    bool topOfMasks = false;
    const std::int64_t limit = chosen->indentLevelMinusOneIfMask() > 0 ? chosen->indentLevelMinusOneIfMask() : 1;
    const KELayerRowModelRef mask =
        possibleMaskOfInsertionBelowItem(item, limit, remainingModel, rowModels, &topOfMasks);
    if (!mask) {
        return plain;
    }
    const bool mayMask = parents->size() >= 2 ? proposedIndent <= mask->indentLevel() : chosen->identifier() == 0;
    if (!mayMask || (topOfMasks && proposedIndent < mask->indentLevel())) {
        return plain;
    }
    return {index, mask->indentLevel(), 0, mask->identifier(), true};
}
