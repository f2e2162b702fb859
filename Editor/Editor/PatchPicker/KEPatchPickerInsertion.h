// KEPatchPickerInsertion: the graph's side of the patch picker. It opens the picker over an insertion
// target (a point of the graph), previews the selected patch at that point while the selection moves, and
// inserts the picked library patch into the editor's current patch there, as one edit, focused, with the
// "insertPatch" usage event; a cancel inserts nothing and takes the preview away. Opened for a port (a wire
// dropped on empty space), the same edit also attaches the new patch to that port.
//
// In a scrolled graph the preview scrolls the graph as far as it takes to show it; a cancel scrolls the
// graph back to where it was when the picker opened, and a pick leaves it showing the new patch.
//
// Main thread only.

#pragma once

#include "PatchPicker/KEPatchPickerController.h"
#include "PatchPicker/KEPatchPickerPreview.h"

#include "EditorSurface/KEEditorControllerInterface.h"
#include "Operations/KEInsertionModel.h"

#include <QPoint>
#include <QPointer>

class QAbstractScrollArea;

class KEPatchPickerInsertion final : private KEPatchPickerControllerDelegate {
  public:
    // The editor must outlive this object.
    explicit KEPatchPickerInsertion(KEEditorControllerInterface* editor);
    ~KEPatchPickerInsertion() override;

    // Opens the picker beside `anchor` for a new patch at `cell` (graph cells); with `port` (of a direct
    // subpatch), the search is for patches of the port's type and the picked patch is connected to it.
    void show(QWidget* anchor, KEPoint cell, const KEPatchLibrary* library, const std::string& platform = {},
              const KEPortModelRef& port = nullptr);

    KEPatchPickerController& picker() { return picker_; }
    // The preview of the selected patch while the picker is open; null before the first selection.
    KEPatchPickerPreview* preview() const { return preview_.data(); }

    // The library entry as a fresh copy placed at `cell` and added to `current` as libraryInsertion() adds
    // it; the inserted patch's identifier in `inserted`.
    static KEInsertionModelRef insertionForPick(const KEInsertionModel& current, const KEPatchAndValuesModelRef& entry,
                                                KEPoint cell, std::uint64_t* inserted = nullptr,
                                                const KEPatchLibrary* library = nullptr,
                                                const KEPortModelRef& port = nullptr,
                                                const KEValuesMap& portValues = {},
                                                const KEWirelessBroadcastState* broadcastState = nullptr);

    // The graph's one way of adding a library patch (identifiers and position final) to `current`, for the
    // picker and the hotkeys alike: attached to `port` when given, taking its live value from `portValues`;
    // a new wireless receiver joins the last named broadcaster of `broadcastState`; a broadcaster attached
    // to a port is named after the patch that owns the port. Focused on the new patch's port (or on it).
    static KEInsertionModelRef libraryInsertion(const KEInsertionModel& current, const KEPatchAndValuesModelRef& entry,
                                                const KEPatchLibraryQueries* library, const KEPortModelRef& port,
                                                const KEValuesMap& portValues,
                                                const KEWirelessBroadcastState* broadcastState);
    // The live value of `port` as the editor's model controller holds it now (a value typed this frame
    // included), as libraryInsertion() takes it; empty without a port or a value.
    static KEValuesMap liveValueOfPort(const KEEditorControllerInterface& editor, const KEPortModelRef& port);

  private:
    void patchPickerControllerDidPickPatch(KEPatchPickerController& controller,
                                           const KEPatchAndValuesModelRef& patch) override;
    void patchPickerControllerChangedSelectedPatch(KEPatchPickerController& controller,
                                                   const KEPatchAndValuesModelRef& patch) override;
    void patchPickerControllerCancelled(KEPatchPickerController& controller) override;

    void hidePreview();
    void scrollToShowPreview();
    void restoreScroll();

    KEEditorControllerInterface* editor_;
    KEPatchPickerController picker_;
    QPointer<QWidget> anchor_;
    const KEPatchLibrary* library_ = nullptr;
    QPointer<KEPatchPickerPreview> preview_;
    // The scroll area that the insertion target lies in, and its scroll bars' values when the picker opened.
    QPointer<QAbstractScrollArea> scrollArea_;
    QPoint scrollBefore_;
};
