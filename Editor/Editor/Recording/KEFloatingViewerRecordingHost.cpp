#include "Recording/KEFloatingViewerRecordingHost.h"

#include "Viewer/KEFloatingViewerController.h"
#include "Viewer/KEViewerView.h"
#include "Viewer/KEViewerWindow.h"

#include <QEvent>
#include <QTimer>

KEFloatingViewerRecordingHost::KEFloatingViewerRecordingHost(KEFloatingViewerController& surface,
                                                             KERecordController::Services services)
    : KEDockedViewerRecordingHost(surface, std::move(services)), floating_(&surface) {
    window_ = window();
    if (window_ != nullptr) {
        window_->installEventFilter(this);
    }
}

KEFloatingViewerRecordingHost::~KEFloatingViewerRecordingHost() {
    if (window_ != nullptr) {
        window_->removeEventFilter(this);
    }
    hooks().setRecordingMode(false);
}

void KEFloatingViewerRecordingHost::install(KERecordController::Services services) {
    KEFloatingViewerController::installRecordHandler([services](KEFloatingViewerController& surface) {
        auto* host = dynamic_cast<KEFloatingViewerRecordingHost*>(surface.recordingAttachment());
        if (host == nullptr) {
            auto made = std::make_unique<KEFloatingViewerRecordingHost>(surface, services);
            host = made.get();
            surface.setRecordingAttachment(std::move(made));
        }
        host->recordClicked();
    });
}

KEViewerWindow* KEFloatingViewerRecordingHost::window() const {
    KEViewerWindowController* controller = floating_ != nullptr ? floating_->windowController() : nullptr;
    return controller != nullptr ? controller->window() : nullptr;
}

void KEFloatingViewerRecordingHost::recordClicked() {
    KEViewerController* viewer = floating_ != nullptr ? floating_->viewerController() : nullptr;
    if (viewer == nullptr || window() == nullptr) {
        return;
    }
    if (viewer->recordingMode()) {
        window()->raise();
        window()->activateWindow();
        return;
    }
    setViewerRecordingMode(true);
}

void KEFloatingViewerRecordingHost::setFullscreenLater(bool fullScreen) {
    // After the current event, as the window's own full-screen command would run.
    QPointer<KEFloatingViewerController> floating = floating_;
    fullScreenRequestsPending_ += 1;
    QTimer::singleShot(0, this, [this, floating, fullScreen] {
        fullScreenRequestsPending_ -= 1;
        KEViewerWindowController* controller = floating != nullptr ? floating->windowController() : nullptr;
        if (controller == nullptr || controller->window() == nullptr) {
            return;
        }
        // A frame spring still running (the device frame just shown) would move the window out of full
        // screen again.
        controller->window()->invalidateWindowAnimation();
        controller->setFullscreenViewer(fullScreen);
    });
}

void KEFloatingViewerRecordingHost::setViewerRecordingMode(bool recording) {
    KEViewerController* viewer = floating_ != nullptr ? floating_->viewerController() : nullptr;
    KEViewerWindowController* windowController =
        floating_ != nullptr ? floating_->windowController() : nullptr;
    if (viewer == nullptr || windowController == nullptr || viewer->recordingMode() == recording) {
        return;
    }
    viewer->setRecordingMode(recording);
    KEViewerView* view = viewer->view();
    if (recording) {
        wasFullscreenWhenStartingRecord_ = false;
        const KEDeviceInfoRef& device = viewer->device();
        forcedDeviceFrameWhenStartingRecord_ =
            view != nullptr && !view->showDevice() && device && !device->viewerWindowNative();
        if (forcedDeviceFrameWhenStartingRecord_) {
            viewer->setShowDevice(true);
        }
        if (windowController->fullscreenViewer()) {
            wasFullscreenWhenStartingRecord_ = true;
            updateRecordingState();
        } else {
            setFullscreenLater(true);
        }
        return;
    }
    if (forcedDeviceFrameWhenStartingRecord_) {
        viewer->setShowDevice(false);
        forcedDeviceFrameWhenStartingRecord_ = false;
    }
    if (!wasFullscreenWhenStartingRecord_) {
        setFullscreenLater(false);
    }
}

void KEFloatingViewerRecordingHost::updateRecordingState() {
    KEViewerController* viewer = floating_ != nullptr ? floating_->viewerController() : nullptr;
    hooks().setRecordingMode(viewer != nullptr && viewer->recordingMode());
}

QWidget* KEFloatingViewerRecordingHost::recordingContentWidget() {
    return window();
}

void KEFloatingViewerRecordingHost::recordingModeDidChange(bool recording) {
    setViewerRecordingMode(recording);
    KEDockedViewerRecordingHost::recordingModeDidChange(recording);
    if (floating_ != nullptr && floating_->windowController() != nullptr) {
        floating_->windowController()->setRecordingMode(recording);
    }
}

void KEFloatingViewerRecordingHost::recordingFocusViewer() {
    if (KEViewerWindow* shown = window()) {
        shown->raise();
        shown->activateWindow();
    }
    KEDockedViewerRecordingHost::recordingFocusViewer();
}

bool KEFloatingViewerRecordingHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::WindowStateChange && !stateCheckPending_) {
        // The window system may still report states the window has already left; the state it settles
        // in decides.
        stateCheckPending_ = true;
        QTimer::singleShot(0, this, [this] {
            stateCheckPending_ = false;
            fullScreenChanged();
        });
    }
    return QObject::eventFilter(watched, event);
}

void KEFloatingViewerRecordingHost::fullScreenChanged() {
    // A state from before a full-screen change still to come (Record again right after recording ended)
    // is not the one the window settles in: the change brings its own check.
    if (window_ == nullptr || fullScreenRequestsPending_ > 0) {
        return;
    }
    if (window_->isFullScreen()) {
        coverScreenIfRecording();
        updateRecordingState();
        return;
    }
    // Leaving full screen ends the session, whatever it was doing, and recording mode with it.
    hooks().setRecordingMode(false);
    setViewerRecordingMode(false);
}

void KEFloatingViewerRecordingHost::coverScreenIfRecording() {
    KEViewerController* viewer = floating_ != nullptr ? floating_->viewerController() : nullptr;
    if (viewer == nullptr || !viewer->recordingMode() || window_ == nullptr) {
        return;
    }
    // The record panel and the review need the whole screen, granted or not.
    window_->coverScreen();
}
