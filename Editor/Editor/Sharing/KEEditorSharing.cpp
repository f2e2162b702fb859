#include "Sharing/KEEditorSharing.h"

KEEditorSharing::KEEditorSharing(std::weak_ptr<KEDocument> document, QWidget* editorWindow,
                                 KEDeviceExportHook* deviceHook)
    : document_(std::move(document)), shareController_(std::make_unique<KEShareController>()),
      shareServiceController_(std::make_unique<KEShareServiceController>(document_, editorWindow)),
      deviceExport_(std::make_unique<KEDeviceExport>(document_, deviceHook,
                                                     KEDeviceExport::defaultServices(editorWindow))) {
    shareController_->addDestinationProvider(deviceExport_.get());
    shareServiceController_->setShareController(shareController_.get());
}

KEEditorSharing::~KEEditorSharing() = default;
