// KEGraphInfoPopover: the graph's side of the editor's information popover. It asks the editor for the
// popover of a patch beside its node, and merges every edit made in it into the current patch as one
// step; the editor hands the merged patch back to the popover.
//
// Main thread only.

#pragma once

#include "PatchPicker/KEPatchInfoPopoverController.h"

#include "Model/KEPatchModel.h"

#include <QObject>

#include <cstdint>

class KEPatchEditorViewController;

// A QObject, so that the popover forgets it when the graph goes before the popover.
class KEGraphInfoPopover final : public QObject, public KEPatchInfoPopoverDelegate {
  public:
    explicit KEGraphInfoPopover(KEPatchEditorViewController& surface);

    // Asks for the information of a direct subpatch of the current patch beside its node; nothing for a
    // patch without a node.
    void showForPatch(std::uint64_t patch);

    // KEPatchInfoPopoverDelegate: the edited patch replaces its old version in the current patch, as one step.
    void patchInfoPopoverDidUpdatePatch(const KEPatchModelRef& patch) override;

  private:
    KEPatchEditorViewController& surface_;
};
