#include "PatchPicker/KEPatchPickerInsertion.h"

#include "Model/KEEditorFocus.h"
#include "Model/KEPatchModel.h"

KEPatchPickerInsertion::KEPatchPickerInsertion(KEEditorControllerInterface* editor) : editor_(editor) {
    picker_.setDelegate(this);
}

KEPatchPickerInsertion::~KEPatchPickerInsertion() {
    picker_.setDelegate(nullptr);
}

void KEPatchPickerInsertion::show(QWidget* anchor, KEPoint cell, const KEPatchLibrary* library,
                                  const std::string& platform) {
    picker_.showPopover(anchor, "", cell, nullptr, platform, library);
}

KEInsertionModelRef KEPatchPickerInsertion::insertionForPick(const KEInsertionModel& current,
                                                             const KEPatchAndValuesModelRef& entry, KEPoint cell,
                                                             std::uint64_t* inserted) {
    // Fresh identifiers for this copy, so a library patch can be placed any number of times.
    const KEPatchAndValuesModelRef copy = entry->copyByChangingAllIdentifiersRecursively();
    const KEPatchModelRef placed = copy->patch()->modelWithPosition(cell);
    const KEPatchAndValuesModelRef positioned =
        KEPatchAndValuesModel::modelWithPatch(placed, copy->values(), copy->resources());
    if (inserted) {
        *inserted = placed->identifier();
    }
    return current.insertPatchFromLibrary(positioned)->insertionModelWithFocus(
        KEEditorFocus::graphPatch(placed->identifier()));
}

void KEPatchPickerInsertion::patchPickerControllerDidPickPatch(KEPatchPickerController& controller,
                                                               const KEPatchAndValuesModelRef& patch) {
    if (!patch || !editor_) {
        return;
    }
    const KEInsertionModelRef current = editor_->currentPatchInsertionModel();
    if (!current) {
        return;
    }
    editor_->insertInsertionModel(insertionForPick(*current, patch, controller.insertionPoint()));
}

void KEPatchPickerInsertion::patchPickerControllerChangedSelectedPatch(KEPatchPickerController&,
                                                                       const KEPatchAndValuesModelRef&) {}

void KEPatchPickerInsertion::patchPickerControllerCancelled(KEPatchPickerController&) {}
