// KEPatchPickerController: shows the patch picker in a popover where a new patch is to go, optionally for
// a port the new patch is to be connected to, and speaks to the graph: while the popover is open it tells
// its delegate which patch is selected (so the graph can preview the insertion), and at the end exactly one
// outcome per showing: the picked patch, or a cancel (Escape, a click outside, or an anchor that is not
// visible). Showing it again while it is open reuses the popover and only updates the search.
//
// Main thread only.

#pragma once

#include "PatchPicker/KEPatchPickerPopoverController.h"

#include "Model/KEGeometry.h"

#include "Paneware/KEPopover.h"

#include <QObject>
#include <QPointer>

class KEPatchPickerController;

// Held weakly.
class KEPatchPickerControllerDelegate {
  public:
    virtual ~KEPatchPickerControllerDelegate() = default;
    virtual void patchPickerControllerDidPickPatch(KEPatchPickerController& controller,
                                                   const KEPatchAndValuesModelRef& patch) = 0;
    virtual void patchPickerControllerChangedSelectedPatch(KEPatchPickerController& controller,
                                                           const KEPatchAndValuesModelRef& patch) = 0;
    virtual void patchPickerControllerCancelled(KEPatchPickerController& controller) = 0;
};

class KEPatchPickerController final : public QObject,
                                      private KEPatchPickerPopoverControllerDelegate,
                                      private KEPopoverDelegate {
  public:
    explicit KEPatchPickerController(QObject* parent = nullptr);
    ~KEPatchPickerController() override;

    KEPatchPickerControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(KEPatchPickerControllerDelegate* delegate) { delegate_.set(delegate); }

    // Shows the picker beside the whole of `anchor`, above it when there is room.
    void showPopover(QWidget* anchor, const std::string& initialText, KEPoint insertionPoint,
                     const KEPortModelRef& port, const std::string& platform, const KEPatchLibrary* library);

    KEPoint insertionPoint() const { return insertionPoint_; }
    const KEPortModelRef& portToConnectTo() const { return portToConnectTo_; }

    // The open popover and its content, or null.
    KEPopover* popover() const { return popover_; }
    KEPatchPickerPopoverController* content() const;

  private:
    void patchPickerPopoverControllerDidPickPatch(KEPatchPickerPopoverController& controller,
                                                  const KEPatchAndValuesModelRef& patch) override;
    void patchPickerPopoverControllerChangedSelectedPatch(KEPatchPickerPopoverController& controller,
                                                          const KEPatchAndValuesModelRef& patch) override;
    void patchPickerPopoverControllerCancelled(KEPatchPickerPopoverController& controller) override;
    void popoverWillClose(KEPopover& popover) override;
    void popoverDidClose(KEPopover& popover) override;

    void closePopover();

    QPointer<KEPopover> popover_;
    KEPoint insertionPoint_{};
    bool closeHandled_ = false;
    KEPortModelRef portToConnectTo_;
    kelvo::toolbin::WeakDelegate<KEPatchPickerControllerDelegate> delegate_;
};
