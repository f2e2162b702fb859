// KEEditorSharing: the sharing of one editor, ready for its toolbar and menus: the share controller (the
// share menu and the export item's spinner), the share picker, and the "Export to <device>" entries, made
// together for the editor's document and window.
//
// Main thread only.

#pragma once

#include "Sharing/KEDeviceExport.h"
#include "Sharing/KEShareController.h"
#include "Sharing/KEShareServiceController.h"
#include "Sharing/KESharingDocument.h"

#include <memory>

class KEDocument;
class QWidget;

class KEEditorSharing final {
  public:
    // `deviceHook` may be null (no device is offered) and must outlive this.
    KEEditorSharing(std::weak_ptr<KEDocument> document, QWidget* editorWindow,
                    KEDeviceExportHook* deviceHook);
    ~KEEditorSharing();

    KEShareController& shareController() { return *shareController_; }
    KEShareServiceController& shareServiceController() { return *shareServiceController_; }
    KEDeviceExport& deviceExport() { return *deviceExport_; }

    // The export button: the share menu under it.
    void exportToDeviceClicked(QWidget* sender) { shareController_->popUpShareMenu(sender); }
    // The share button: the archive, then the picker at it.
    void nativeShareClicked(QWidget* sender) {
        shareServiceController_->chooseFromSharingServicePicker(sender);
    }

  private:
    KEDocumentSharingAdapter document_;
    std::unique_ptr<KEShareController> shareController_;
    std::unique_ptr<KEShareServiceController> shareServiceController_;
    std::unique_ptr<KEDeviceExport> deviceExport_;
};
