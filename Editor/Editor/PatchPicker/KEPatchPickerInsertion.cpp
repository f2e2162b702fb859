#include "PatchPicker/KEPatchPickerInsertion.h"

#include "Editor/KEEditorUsageEvents.h"
#include "Model/KEEditorFocus.h"
#include "Model/KEPatchModel.h"

KEPatchPickerInsertion::KEPatchPickerInsertion(KEEditorControllerInterface* editor) : editor_(editor) {
    picker_.setDelegate(this);
}

KEPatchPickerInsertion::~KEPatchPickerInsertion() {
    picker_.setDelegate(nullptr);
}

void KEPatchPickerInsertion::show(QWidget* anchor, KEPoint cell, const KEPatchLibrary* library,
                                  const std::string& platform, const KEPortModelRef& port) {
    picker_.showPopover(anchor, "", cell, port, platform, library);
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

KEInsertionModelRef KEPatchPickerInsertion::connectionToPick(const KEInsertionModel& model, std::uint64_t inserted,
                                                             const KEPortModel& port) {
    const KEPatchModelRef& patch = model.patch();
    const KEPatchModelRef added = patch ? patch->findPatchWithIdentifier(inserted) : nullptr;
    if (!added || !port.typeInfo()) {
        return nullptr;
    }
    bool isInput = false;
    bool found = false;
    patch->findPortIdentifier(port.identifier(),
                              [&](const KEPortModelRef&, const KEPatchModelRef& owner, bool input, std::size_t) {
                                  found = owner->identifier() != inserted;
                                  isInput = input;
                              });
    if (!found) {
        return nullptr;
    }
    if (isInput) {
        const KEPortModelRef output = added->bestOutputPortForConnectionWithTypeInfo(*port.typeInfo());
        return output ? model.addConnectionToPort(port.identifier(), output->identifier()) : nullptr;
    }
    const KEPortModelRef input = added->bestInputPortForConnectionWithTypeInfo(*port.typeInfo());
    return input ? model.addConnectionToPort(input->identifier(), port.identifier()) : nullptr;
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
    std::uint64_t inserted = 0;
    KEInsertionModelRef model = insertionForPick(*current, patch, controller.insertionPoint(), &inserted);
    KEInsertionModelRef connected;
    if (const KEPortModelRef& port = controller.portToConnectTo()) {
        connected = connectionToPick(*model, inserted, *port);
    }
    const KEPatchModelRef added = model->patch()->findPatchWithIdentifier(inserted);
    editor_->insertInsertionModel(connected ? connected : model);
    if (KEEditorUsageEvents* events = editor_->usageEvents(); events && added) {
        events->trackInsertionEventForPatch(*added, KEPatchInsertionSource::Popover);
        if (connected) {
            events->track("connectionCreated");
        }
    }
}

void KEPatchPickerInsertion::patchPickerControllerChangedSelectedPatch(KEPatchPickerController&,
                                                                       const KEPatchAndValuesModelRef&) {}

void KEPatchPickerInsertion::patchPickerControllerCancelled(KEPatchPickerController&) {}
