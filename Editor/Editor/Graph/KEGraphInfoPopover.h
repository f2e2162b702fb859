// KEGraphInfoPopover: the information popover of a patch, shown beside its node in the graph. A patch the
// user may edit gets the tabbed editor, whose every edit the graph merges into the current patch as one
// step and hands back, so that the popover shows the merged patch; an image or video patch the user may
// not edit shows its media; any other one its documentation. Showing a popover closes the one before; a
// change of the current patch gives the popover the new version of its patch, or closes it when the patch
// is gone.
//
// Main thread only.

#pragma once

#include "PatchPicker/KEPatchInfoPopoverController.h"

#include "Model/KEPatchModel.h"

#include "Paneware/KEPopover.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

class KEPatchEditorViewController;
class KEPatchInfoMediaPreview;

class KEGraphInfoPopover final : public KEPatchInfoPopoverDelegate, public KEPopoverDelegate {
  public:
    explicit KEGraphInfoPopover(KEPatchEditorViewController& surface);
    ~KEGraphInfoPopover() override;

    // Shows the information of a direct subpatch of the current patch beside its node; nothing for another.
    // In a composition of a system maker, the maker's identifier is looked up first (at once once known):
    // a component of that system is editable there, and the patch setup shows the identifier.
    void showForPatch(std::uint64_t patch);
    void close();
    void currentPatchWillChange(const KEPatchModelRef& patch);

    KEPopover* popover() const { return popover_; }
    // The popover's content while it is shown: the editor or the documentation, or the media preview.
    KEPatchInfoPopoverController* controller() const;
    KEPatchInfoMediaPreview* mediaPreview() const;
    std::uint64_t shownPatch() const { return popover_ ? patch_ : 0; }

    // KEPatchInfoPopoverDelegate: the edited patch replaces its old version in the current patch, as one step.
    void patchInfoPopoverDidUpdatePatch(const KEPatchModelRef& patch) override;
    void popoverDidClose(KEPopover& popover) override;

  private:
    void show(std::uint64_t patch, const std::string& systemMakerIdentifier);
    QWidget* makeContent(const KEPatchModelRef& patch, bool editable, const std::string& systemMakerIdentifier);

    KEPatchEditorViewController& surface_;
    QPointer<KEPopover> popover_;
    std::uint64_t patch_ = 0;
    // Held weakly by a system identifier lookup that may answer after the popover went.
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
};
