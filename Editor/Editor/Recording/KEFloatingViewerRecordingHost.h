// KEFloatingViewerRecordingHost: recording for the viewer in a window of its own
// (KEFloatingViewerController). The Record button switches the viewer into recording mode: the device frame
// is shown for the recording (unless the device's screen is the window) and the window goes full screen; once
// it is full screen the recording session opens, with the window as the record window. The session ends when
// the record controller asks (Escape or Done in the settings, after the review) or when the window leaves
// full screen; the viewer then leaves recording mode, takes off a frame it put on, and leaves a full screen
// it entered. While recording, the viewer toolbar's Record button is off.
//
// The record handler installed by install() makes one per floating viewer on its first Record and keeps it
// with the viewer (KEFloatingViewerController::setRecordingAttachment).
//
// Main thread only.

#pragma once

#include "Recording/KEDockedViewerRecordingHost.h"

#include <QObject>
#include <QPointer>

class KEFloatingViewerController;
class KEViewerWindow;

class KEFloatingViewerRecordingHost final : public QObject, public KEDockedViewerRecordingHost {
  public:
    explicit KEFloatingViewerRecordingHost(
        KEFloatingViewerController& surface,
        KERecordController::Services services = KERecordController::defaultServices());
    ~KEFloatingViewerRecordingHost() override;

    // Makes the Record button of every floating viewer record through a host of this kind.
    static void install(KERecordController::Services services = KERecordController::defaultServices());

    // The Record button: into recording mode, or, when already there, the viewer window to the front.
    void recordClicked();
    // The viewer's recording mode, with the frame and full screen it brings.
    void setViewerRecordingMode(bool recording);
    // Opens or closes the session to match the viewer's recording mode.
    void updateRecordingState();

    QWidget* recordingContentWidget() override;
    void recordingModeDidChange(bool recording) override;
    void recordingFocusViewer() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    KEViewerWindow* window() const;
    void setFullscreenLater(bool fullScreen);
    void fullScreenChanged();
    // In recording mode, the window at the size of its screen whether or not full screen was granted.
    void coverScreenIfRecording();

    QPointer<KEFloatingViewerController> floating_;
    QPointer<KEViewerWindow> window_;
    bool wasFullscreenWhenStartingRecord_ = false;
    bool forcedDeviceFrameWhenStartingRecord_ = false;
    bool stateCheckPending_ = false;
    int fullScreenRequestsPending_ = 0;
};
