// KEDockedViewerRecordingHost: the recording hooks' host for the viewer docked in the editor window: the
// docked surface's viewer view and renderer, its working device, the surface itself as the content the
// overlay covers and the review replaces, and the document's name. It owns the hooks it serves.
// KEFloatingViewerRecordingHost builds on it for the viewer in a window of its own.
//
// Main thread only.

#pragma once

#include "Recording/KEViewerRecordingHooks.h"

#include <QPointer>

#include <memory>

class KEDockedViewerSurface;

class KEDockedViewerRecordingHost : public KERecordingViewerHost {
  public:
    explicit KEDockedViewerRecordingHost(
        KEDockedViewerSurface& surface,
        KERecordController::Services services = KERecordController::defaultServices());
    virtual ~KEDockedViewerRecordingHost();

    KEViewerRecordingHooks& hooks() { return *hooks_; }

    KEViewerView* recordingViewerView() override;
    kelvo::viewforge::KRRenderer* recordingRenderer() override;
    KEDeviceInfoRef recordingDevice() override;
    QWidget* recordingContentWidget() override;
    std::string recordingDocumentTitle() override;
    void recordingModeDidChange(bool recording) override;
    void recordingFocusViewer() override;
    // The document joins the post: its archive is added to it. Failures are only logged; the post keeps
    // the video.
    void recordingDidPostVideoToImagora(std::uint64_t postID) override;

  private:
    QPointer<KEDockedViewerSurface> surface_;
    KERecordController::Services services_;
    std::unique_ptr<KEViewerRecordingHooks> hooks_;
};
