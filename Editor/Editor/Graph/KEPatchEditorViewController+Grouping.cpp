// The graph surface's grouping: the selected patches moved into a new patch group, or the selected groups
// dissolved into the current patch, each one step with its usage event.

#include "Graph/KEPatchEditorViewController.h"

#include "EditorSurface/KEEditorUsageEvents.h"
#include "Model/KEPortBindingsState.h"
#include "Operations/KEInsertionModel.h"
#include "PatchLibrary/KEPatchLibrary.h"

void KEPatchEditorViewController::groupSelectedPatches() {
    KEEditorControllerInterface* editor = this->editor();
    const KEInsertionModelRef model = editor ? editor->currentPatchInsertionModel() : nullptr;
    const KEIdentifierList patches = selectedPatches();
    if (!model || !model->patch() || !patchLibrary() || patches.empty()) {
        return;
    }
    const KEPortBindingsStateRef bindings = props() && props()->bindingsState()
                                                ? props()->bindingsState()
                                                : KEPortBindingsState::stateWithBindings({}, {}, false, nullptr);
    const KEInsertionModelRef grouped = model->groupPatches(patches, *patchLibrary(), *bindings);
    if (!grouped || grouped == model) {
        return;
    }
    editor->insertInsertionModel(grouped);
    if (KEEditorUsageEvents* events = editor->usageEvents()) {
        events->trackGroupingOfPatches(patches);
    }
}

bool KEPatchEditorViewController::canUngroupPatch(const KEPatchModel& patch) const {
    // Only patch groups the user can open come apart (not layers, not library patches).
    KEEditorControllerInterface* editor = this->editor();
    return editor && !patch.isLayer() && !patch.subpatches().empty() && editor->canEnterPatchGroup(patch);
}

void KEPatchEditorViewController::ungroupSelectedPatches() {
    KEEditorControllerInterface* editor = this->editor();
    const KEInsertionModelRef model = editor ? editor->currentPatchInsertionModel() : nullptr;
    if (!model || !model->patch()) {
        return;
    }
    const KEPatchModelRef& before = model->patch();
    KEPatchModelRef after = before;
    KEIdentifierList groups;
    for (std::uint64_t identifier : selectedPatches()) {
        const KEPatchModelRef group = after->findPatchWithIdentifier(identifier);
        if (!group || !canUngroupPatch(*group)) {
            continue;
        }
        after = after->modelByUngroupingPatchWithIdentifier(identifier);
        groups.push_back(identifier);
    }
    if (groups.empty() || after == before) {
        return;
    }
    editor->insertInsertionModel(model->insertionModelWithPatch(after)->insertionModelWithFocus(KEEditorFocus::graph()));
    if (KEEditorUsageEvents* events = editor->usageEvents()) {
        events->trackUngroupingOfPatches(groups, *before);
    }
}
