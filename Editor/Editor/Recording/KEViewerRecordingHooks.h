// KEViewerRecordingHooks: what the viewer's window does for a recording, as one object the window owns and
// calls. The window tells it when recording mode starts or ends (entering or leaving full screen, or its
// record button for a viewer that records where it stands) and forwards the user's stop command; the hooks
// run the record controller, drive the screen recorder on the viewer's renderer, cover the window's content
// with the processing overlay while the movie is finished, and put the review in place of the viewer.
//
// The window is reached through KERecordingViewerHost, a narrow interface: the viewer's view and renderer,
// the device, the widget whose content is swapped, and the document's title.
//
// Main thread only.

#pragma once

#include "Recording/KECaptureScreenRecorder.h"
#include "Recording/KERecordController.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

class KEViewerView;

namespace kelvo::viewforge {
class KRRenderer;
}

class KERecordingViewerHost {
  public:
    virtual KEViewerView* recordingViewerView() = 0;
    virtual kelvo::viewforge::KRRenderer* recordingRenderer() = 0;
    virtual KEDeviceInfoRef recordingDevice() = 0;
    // The widget whose content the processing overlay covers and the review replaces.
    virtual QWidget* recordingContentWidget() = 0;
    virtual std::string recordingDocumentTitle() = 0;
    // Recording mode began or ended: the toolbar disables its record button, the viewer takes note.
    virtual void recordingModeDidChange(bool recording) = 0;
    // Bring the viewer to the front with the keyboard focus.
    virtual void recordingFocusViewer() {}
    // The recording was posted to the media-hosting service as the post `postID`.
    virtual void recordingDidPostVideoToImagora(std::uint64_t /*postID*/) {}

  protected:
    ~KERecordingViewerHost() = default;
};

class KEViewerRecordingHooks final : public QObject, public KERecordControllerDelegate {
  public:
    // `host` must outlive the hooks. `services` go to every record controller made.
    explicit KEViewerRecordingHooks(KERecordingViewerHost& host, KERecordController::Services services =
                                                                     KERecordController::defaultServices());
    ~KEViewerRecordingHooks() override;

    // Opens or closes the recording session; the same mode again does nothing.
    void setRecordingMode(bool recording);
    bool recordingMode() const { return recordController_ != nullptr; }
    void recordStopOrCancelRequested();
    void setProcessingRecording(bool processing);

    KERecordController* recordController() const { return recordController_.get(); }
    QWidget* processingView() const { return processingView_; }
    KECaptureScreenRecorder* recorder() const { return recorder_.get(); }

    // KERecordControllerDelegate
    void recordControllerShouldBeginShowingReviewView(KERecordController& controller,
                                                      KERecordReviewView& view) override;
    void recordControllerShouldEndShowingReviewView(KERecordController& controller,
                                                    KERecordReviewView& view) override;
    void recordControllerShouldPrepareForRecording(KERecordController& controller,
                                                   KERecordSourceConfig config) override;
    void recordControllerShouldBeginRecording(KERecordController& controller) override;
    void recordControllerShouldEndRecording(KERecordController& controller,
                                            EndCompletion completion) override;
    void recordControllerDidFailRecording(KERecordController& controller) override;
    void recordControllerShouldEndRecordingMode(KERecordController& controller) override;
    // Passed on to the host.
    void recordControllerDidPostVideoToImagora(KERecordController& controller, std::uint64_t postID) override;
    std::string recordControllerDefaultNameForVideoFile(KERecordController& controller) override;

    // "<title without its extension>.mov".
    static std::string defaultVideoFileName(const std::string& documentTitle);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The recorder's completion: `completion` (if any), then the recorder released on the main thread.
    KECaptureScreenRecorder::Completion releaseRecorderWhenFinished(KECaptureScreenRecorder* recorder,
                                                                    EndCompletion completion);
    void fitOverlays();
    // The editor's stop command ends the recording only in the window that records.
    bool isInRecordingWindow(QObject* object);

    KERecordingViewerHost& host_;
    KERecordController::Services services_;
    std::unique_ptr<KERecordController> recordController_;
    std::unique_ptr<KECaptureScreenRecorder> recorder_;
    QPointer<QWidget> processingView_;
    QPointer<KERecordReviewView> reviewView_;
};
