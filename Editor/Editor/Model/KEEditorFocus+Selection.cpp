// KEEditorFocus selection: how the selected patches stand in the current patch, and whether they may be
// grouped.

#include "Model/KEEditorFocus.h"

#include "Model/KEPatchModel.h"

KEEditorSelectionType KEEditorFocus::selectionTypeForPatchSelection(const KEIdentifierList& selection,
                                                                    const KEPatchModel& currentPatch) {
    if (selection.empty()) {
        return KEEditorSelectionType::None;
    }
    const KEIdentifierSet selected(selection.begin(), selection.end());
    std::size_t patches = 0;
    std::size_t layers = 0;
    for (const KEPatchModelRef& subpatch : currentPatch.subpatches()) {
        if (!selected.contains(subpatch->identifier())) {
            continue;
        }
        if (subpatch->type() == KEPatchType::Patch) {
            ++patches;
        } else if (subpatch->type() == KEPatchType::Layer) {
            ++layers;
        }
    }
    if (patches == selection.size()) {
        return KEEditorSelectionType::Patches;
    }
    if (layers == selection.size()) {
        return KEEditorSelectionType::Layers;
    }
    return KEEditorSelectionType::Mixed;
}

KEEditorSelectionType KEEditorFocus::selectionTypeInCurrentPatch(const KEPatchModel& currentPatch) const {
    return selectionTypeForPatchSelection(selectedPatches_, currentPatch);
}

bool KEEditorFocus::selectionCanBeGroupedInCurrentPatch(const KEPatchModel& currentPatch) const {
    const KEIdentifierSet selected(selectedPatches_.begin(), selectedPatches_.end());
    for (const KEPatchModelRef& subpatch : currentPatch.subpatches()) {
        if (selected.contains(subpatch->identifier()) &&
            !subpatch->isGroupableWithSelection(selected, currentPatch)) {
            return false;
        }
    }
    return true;
}

bool KEEditorFocus::selectionCanGroupPatchesOfType(KEEditorSelectionType type,
                                                   const KEPatchModel& currentPatch) const {
    return selectionTypeInCurrentPatch(currentPatch) == type && !selectedPatches_.empty() &&
           selectionCanBeGroupedInCurrentPatch(currentPatch);
}

bool KEEditorFocus::selectionCanGroupPatchesInCurrentPatch(const KEPatchModel& currentPatch) const {
    return selectionCanGroupPatchesOfType(KEEditorSelectionType::Patches, currentPatch);
}

bool KEEditorFocus::selectionCanGroupLayersInCurrentPatch(const KEPatchModel& currentPatch) const {
    return selectionCanGroupPatchesOfType(KEEditorSelectionType::Layers, currentPatch);
}
