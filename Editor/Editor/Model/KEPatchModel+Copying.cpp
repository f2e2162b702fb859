// KEPatchModel copying: which patches, and which part of the layer tree, a copied or duplicated selection
// takes along.

#include "Model/KEPatchModel.h"

#include "Model/KEPortBindingsState.h"

KEPatchesToCopy
KEPatchModel::patchesToCopyForSelectedPatches(const KEIdentifierList& selection,
                                              const KEPortBindingsState& bindingsState) const {
    const KEIdentifierSet selected(selection.begin(), selection.end());
    KEPatchesToCopy result{selected, nullptr};

    // The layers under a selected group layer go with it.
    if (layerHierarchy_) {
        result.copiedLayerHierarchy = layerHierarchy_->filteredModelWithTest(
            [&selected](const KELayerHierarchyModel& node) { return selected.contains(node.identifier()); });
        if (result.copiedLayerHierarchy) {
            result.identifiers.merge(result.copiedLayerHierarchy->identifiersInModel());
        }
    }
    for (const KEPatchModelRef& subpatch : subpatches_) {
        if (!subpatch->isCopyableAlongsideIdentifiers(selected)) {
            result.identifiers.erase(subpatch->identifier());
        }
    }
    // What the copied bindings need is added untested.
    KEIdentifierSet additions;
    for (const KEPatchModelRef& subpatch : subpatches_) {
        if (result.identifiers.contains(subpatch->identifier())) {
            if (auto required =
                    subpatch->additionalPatchesRequiredForCopyingInCurrentPatch(*this, bindingsState)) {
                additions.merge(*required);
            }
        }
    }
    result.identifiers.merge(additions);
    return result;
}

std::optional<KEIdentifierSet> KEPatchModel::additionalPatchesRequiredForCopyingInCurrentPatch(
    const KEPatchModel& container, const KEPortBindingsState& bindingsState) const {
    KEIdentifierSet required;
    if (!isLayerBinding()) {
        return required;
    }
    const KEPortModelRef output = findOutputPort(firstOutputPortID());
    if (!output) {
        return std::nullopt;
    }
    const KEConnectionList connections = container.findConnectionsFromOutputPort(output->identifier());
    if (connections.empty()) {
        return required;
    }
    const std::uint64_t fedPatch = connections.front().toPatch();
    const std::uint64_t layer = editorData_ ? editorData_->layerId() : 0;
    if (const auto bindings = bindingsState.bindingsForLayerPatch(layer)) {
        for (const KEPortBindingModelRef& binding : *bindings) {
            if (binding->bindingPatch() && binding->bindingPatch()->identifier() == fedPatch) {
                required.insert(fedPatch);
            }
        }
    }
    return required;
}
