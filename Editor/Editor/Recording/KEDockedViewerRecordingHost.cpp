#include "Recording/KEDockedViewerRecordingHost.h"

#include "Document/KEDocument.h"
#include "Imagoralink/OVImagoraClient.h"
#include "Outcome/KELog.h"
#include "Viewer/KEDockedViewerSurface.h"

KEDockedViewerRecordingHost::KEDockedViewerRecordingHost(KEDockedViewerSurface& surface,
                                                         KERecordController::Services services)
    : surface_(&surface), services_(services),
      hooks_(std::make_unique<KEViewerRecordingHooks>(*this, std::move(services))) {}

KEDockedViewerRecordingHost::~KEDockedViewerRecordingHost() {
    hooks_.reset(); // ends record mode while the surface is still asked
}

KEViewerView* KEDockedViewerRecordingHost::recordingViewerView() {
    return surface_ != nullptr && surface_->viewerController() != nullptr
               ? surface_->viewerController()->view()
               : nullptr;
}

kelvo::viewforge::KRRenderer* KEDockedViewerRecordingHost::recordingRenderer() {
    return surface_ != nullptr && surface_->viewerController() != nullptr
               ? surface_->viewerController()->renderer()
               : nullptr;
}

KEDeviceInfoRef KEDockedViewerRecordingHost::recordingDevice() {
    return surface_ != nullptr ? surface_->workingDevice() : nullptr;
}

QWidget* KEDockedViewerRecordingHost::recordingContentWidget() {
    return surface_;
}

std::string KEDockedViewerRecordingHost::recordingDocumentTitle() {
    const std::shared_ptr<KEDocument> document = surface_ != nullptr ? surface_->document() : nullptr;
    return document ? document->displayName() : std::string("Untitled");
}

void KEDockedViewerRecordingHost::recordingModeDidChange(bool recording) {
    KEViewerController* viewer = surface_ != nullptr ? surface_->viewerController() : nullptr;
    if (viewer == nullptr) {
        return;
    }
    viewer->setRecordingMode(recording);
    // The editor's stop command reaches the recording through the viewer while the mode lasts.
    if (recording) {
        viewer->setRecordStopOrCancelHandler([this] { hooks_->recordStopOrCancelRequested(); });
    } else {
        viewer->setRecordStopOrCancelHandler({});
    }
}

void KEDockedViewerRecordingHost::recordingFocusViewer() {
    if (KEViewerView* view = recordingViewerView()) {
        view->setFocus();
    }
}

void KEDockedViewerRecordingHost::recordingDidPostVideoToImagora(std::uint64_t postID) {
    const std::shared_ptr<KEDocument> document = surface_ != nullptr ? surface_->document() : nullptr;
    if (!document) {
        return;
    }
    const auto imagoraClient = services_.imagoraClient;
    document->zipDocument([imagoraClient, postID](KEResult<std::filesystem::path> archive) {
        if (!archive) {
            KELog("Failed to zip document: " + archive.error().message);
            return;
        }
        const std::shared_ptr<OVImagoraClient> client = imagoraClient ? imagoraClient(nullptr) : nullptr;
        if (!client) {
            return;
        }
        client->addFile(archive.value(), postID,
                        [](std::uint64_t post, std::uint64_t file, std::optional<OVError> error) {
                            if (error) {
                                KELog("Error adding file to post " + std::to_string(post) + ": " +
                                      error->localizedDescription);
                            } else {
                                KELog("Successfully added to post " + std::to_string(post) + " file " +
                                      std::to_string(file) + ".");
                            }
                        });
    });
}
