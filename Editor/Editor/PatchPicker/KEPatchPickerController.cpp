#include "PatchPicker/KEPatchPickerController.h"

#include "Outcome/KELog.h"

#include <QLineEdit>
#include <QWidget>

KEPatchPickerController::KEPatchPickerController(QObject* parent) : QObject(parent) {}

KEPatchPickerController::~KEPatchPickerController() {
    if (popover_) {
        popover_->setDelegate(nullptr);
        if (auto* content = this->content()) {
            content->setDelegate(nullptr);
        }
        delete popover_.data();
    }
}

KEPatchPickerPopoverController* KEPatchPickerController::content() const {
    return popover_ ? dynamic_cast<KEPatchPickerPopoverController*>(popover_->contentViewController()) : nullptr;
}

void KEPatchPickerController::showPopover(QWidget* anchor, const std::string& initialText,
                                          KEPoint insertionPoint, const KEPortModelRef& port,
                                          const std::string& platform, const KEPatchLibrary* library) {
    insertionPoint_ = insertionPoint;
    portToConnectTo_ = port;
    if (!popover_) {
        popover_ = new KEPopover(anchor ? anchor->window() : nullptr);
        popover_->setDelegate(this);
    }
    KEPatchPickerPopoverController* content = this->content();
    if (!content) {
        content = new KEPatchPickerPopoverController;
        content->setDelegate(this);
        popover_->setContentViewController(content);
    }
    content->updateWithPatchLibrary(library, initialText, port, platform);
    closeHandled_ = false;
    if (anchor && anchor->isVisible()) {
        popover_->showRelativeToRect(anchor->rect(), anchor, KERectEdge::minY);
    }
    if (!popover_ || !popover_->isShown()) {
        const QRect inWindow = anchor ? QRect(anchor->mapTo(anchor->window(), QPoint(0, 0)), anchor->size()) : QRect();
        KELog("Tried to show insertion popover for view " +
              (anchor ? anchor->objectName().toStdString() : std::string("(none)")) + " at {{" +
              std::to_string(inWindow.x()) + ", " + std::to_string(inWindow.y()) + "}, {" +
              std::to_string(inWindow.width()) + ", " + std::to_string(inWindow.height()) +
              "}} window position, which is not visible.");
        closeHandled_ = true;
        if (auto* delegate = delegate_.get()) {
            delegate->patchPickerControllerCancelled(*this);
        }
        return;
    }
    content->searchField()->setFocus(Qt::PopupFocusReason);
}

void KEPatchPickerController::patchPickerPopoverControllerDidPickPatch(KEPatchPickerPopoverController&,
                                                                       const KEPatchAndValuesModelRef& patch) {
    closeHandled_ = true;
    if (auto* delegate = delegate_.get()) {
        delegate->patchPickerControllerDidPickPatch(*this, patch);
    }
    closePopover();
}

void KEPatchPickerController::patchPickerPopoverControllerChangedSelectedPatch(
    KEPatchPickerPopoverController&, const KEPatchAndValuesModelRef& patch) {
    if (auto* delegate = delegate_.get()) {
        delegate->patchPickerControllerChangedSelectedPatch(*this, patch);
    }
}

void KEPatchPickerController::patchPickerPopoverControllerCancelled(KEPatchPickerPopoverController&) {
    closeHandled_ = true;
    if (auto* delegate = delegate_.get()) {
        delegate->patchPickerControllerCancelled(*this);
    }
    closePopover();
}

void KEPatchPickerController::popoverWillClose(KEPopover&) {
    if (!closeHandled_) {
        closeHandled_ = true;
        if (auto* delegate = delegate_.get()) {
            delegate->patchPickerControllerCancelled(*this);
        }
    }
}

void KEPatchPickerController::popoverDidClose(KEPopover& popover) {
    // The next showing makes a fresh popover and content.
    if (popover_ == &popover) {
        popover_ = nullptr;
    }
    popover.setDelegate(nullptr);
    if (auto* content = dynamic_cast<KEPatchPickerPopoverController*>(popover.contentViewController())) {
        content->setDelegate(nullptr);
    }
    popover.deleteLater();
}

void KEPatchPickerController::closePopover() {
    if (popover_) {
        popover_->close();
    }
}
