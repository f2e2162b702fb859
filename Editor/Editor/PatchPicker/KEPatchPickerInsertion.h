// KEPatchPickerInsertion: the graph's side of the patch picker. It opens the picker over an insertion
// target (a point of the graph) and inserts the picked library patch into the editor's current patch at
// that point, as one edit, focused; a cancel inserts nothing. Opened for a port (a wire dropped on empty
// space), the same edit also connects the new patch to that port.
//
// Main thread only.

#pragma once

#include "PatchPicker/KEPatchPickerController.h"

#include "Editor/KEEditorControllerInterface.h"
#include "Operations/KEInsertionModel.h"

#include <QPointer>

class KEPatchPickerInsertion final : private KEPatchPickerControllerDelegate {
  public:
    // The editor must outlive this object.
    explicit KEPatchPickerInsertion(KEEditorControllerInterface* editor);
    ~KEPatchPickerInsertion() override;

    // Opens the picker beside `anchor` for a new patch at `cell` (graph cells), to be connected to `port`
    // (of a direct subpatch) when there is one.
    void show(QWidget* anchor, KEPoint cell, const KEPatchLibrary* library, const std::string& platform = {},
              const KEPortModelRef& port = nullptr);

    KEPatchPickerController& picker() { return picker_; }

    // The library entry as a fresh copy placed at `cell` and added to `current`, focused; the inserted
    // patch's identifier in `inserted`.
    static KEInsertionModelRef insertionForPick(const KEInsertionModel& current, const KEPatchAndValuesModelRef& entry,
                                                KEPoint cell, std::uint64_t* inserted = nullptr);
    // `model` with its direct subpatch `inserted` connected to `port` (of another direct subpatch): an
    // output feeds the new patch's best input for its type, an input is fed by the new patch's best output
    // (replacing what fed it). None when the new patch has no such port.
    static KEInsertionModelRef connectionToPick(const KEInsertionModel& model, std::uint64_t inserted,
                                                const KEPortModel& port);

  private:
    void patchPickerControllerDidPickPatch(KEPatchPickerController& controller,
                                           const KEPatchAndValuesModelRef& patch) override;
    void patchPickerControllerChangedSelectedPatch(KEPatchPickerController& controller,
                                                   const KEPatchAndValuesModelRef& patch) override;
    void patchPickerControllerCancelled(KEPatchPickerController& controller) override;

    KEEditorControllerInterface* editor_;
    KEPatchPickerController picker_;
};
