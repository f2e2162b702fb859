// KEPatchInfoPopover: the editor's one information popover of a patch, asked for by the graph and by the
// layers panel alike. A patch the user may edit gets the tabbed editor, whose every edit goes to the asking
// surface's delegate; an image or video patch the user may not edit shows its media; any other one its
// documentation. Showing a popover closes the one before, whichever surface asked; every change of the
// current patch gives the popover the new version of its patch, or closes it when the patch is gone, so
// that the next edit starts from what the previous one made.
//
// Main thread only.

#pragma once

#include "PatchPicker/KEPatchInfoPopoverController.h"

#include "Model/KEPatchModel.h"

#include "Paneware/KEPopover.h"

#include <QPointer>
#include <QRect>

#include <cstdint>
#include <memory>
#include <string>

class KEEditorViewController;
class KEPatchInfoMediaPreview;

class KEPatchInfoPopover final : public KEPopoverDelegate {
  public:
    explicit KEPatchInfoPopover(KEEditorViewController& editor);
    ~KEPatchInfoPopover() override;
    KEPatchInfoPopover(const KEPatchInfoPopover&) = delete;
    KEPatchInfoPopover& operator=(const KEPatchInfoPopover&) = delete;

    // Shows the information of the direct subpatch of the current patch with `patch`'s identifier beside
    // `rect` of `view`; nothing for another patch. In a composition of a system maker the maker's
    // identifier is looked up first (the answer may come later): a component of that system is editable
    // there, and its patch setup shows the identifier.
    void show(const KEPatchModelRef& patch, QWidget* view, QRect rect, KERectEdge edge,
              KEPatchInfoPopoverDelegate* delegate);
    void close();
    // Closes the popover and drops a show still waiting for the system identifier (the editor goes).
    void invalidate();
    void currentPatchDidChange(const KEPatchModelRef& patch);

    KEPopover* popover() const { return popover_; }
    // The popover's content while it is shown: the editor or the documentation, or the media preview.
    KEPatchInfoPopoverController* controller() const;
    KEPatchInfoMediaPreview* mediaPreview() const;
    std::uint64_t shownPatch() const { return popover_ ? patch_ : 0; }

    void popoverDidClose(KEPopover& popover) override;

  private:
    struct Request {
        std::uint64_t patch = 0;
        QPointer<QWidget> view;
        QRect rect;
        KERectEdge edge = KERectEdge::maxX;
        kelvo::toolbin::WeakDelegate<KEPatchInfoPopoverDelegate> delegate;
    };
    void show(const Request& request, const std::string& systemMakerIdentifier);
    QWidget* makeContent(const KEPatchModelRef& patch, bool editable, const std::string& systemMakerIdentifier,
                         KEPatchInfoPopoverDelegate* delegate);

    KEEditorViewController& editor_;
    QPointer<KEPopover> popover_;
    std::uint64_t patch_ = 0;
    // Held weakly by a system identifier lookup that may answer after the popover was invalidated.
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
};
