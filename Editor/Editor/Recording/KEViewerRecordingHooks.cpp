#include "Recording/KEViewerRecordingHooks.h"

#include "Viewer/KEViewerView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <utility>

namespace {

bool isStopKey(const QEvent* event) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Period && (key->modifiers() & Qt::ControlModifier);
}

} // namespace

KEViewerRecordingHooks::KEViewerRecordingHooks(KERecordingViewerHost& host,
                                               KERecordController::Services services)
    : host_(host), services_(std::move(services)) {}

KEViewerRecordingHooks::~KEViewerRecordingHooks() {
    if (recordController_) {
        qApp->removeEventFilter(this);
    }
    recordController_.reset();
    delete processingView_.data();
}

std::string KEViewerRecordingHooks::defaultVideoFileName(const std::string& documentTitle) {
    std::filesystem::path title(documentTitle);
    title.replace_extension();
    return title.filename().string() + ".mov";
}

void KEViewerRecordingHooks::setRecordingMode(bool recording) {
    if ((recordController_ != nullptr) == recording) {
        return;
    }
    host_.recordingModeDidChange(recording);
    if (!recording) {
        qApp->removeEventFilter(this);
        // Record mode ended during a recording (the window left full screen): the recorder stops too.
        if (recorder_) {
            recorder_->completeCaptureWithCompletion(releaseRecorderWhenFinished(recorder_.get(), {}));
        }
        // Closing the review gives the viewer its place back.
        std::unique_ptr<KERecordController> controller = std::move(recordController_);
        controller.reset();
        if (reviewView_ != nullptr) {
            delete reviewView_.data();
        }
        if (KEViewerView* view = host_.recordingViewerView()) {
            view->show();
        }
        setProcessingRecording(false);
        return;
    }
    recordController_ = std::make_unique<KERecordController>(host_.recordingDevice(), services_);
    recordController_->setDelegate(this);
    // The editor's stop command ends a recording while record mode is on.
    qApp->installEventFilter(this);
    QWidget* content = host_.recordingContentWidget();
    recordController_->didEnterFullScreenWithWindow(content != nullptr ? content->window() : nullptr);
    if (services_.track) {
        services_.track("RecordingWindowOpened", nlohmann::json::object());
    }
}

void KEViewerRecordingHooks::recordStopOrCancelRequested() {
    if (recordController_) {
        recordController_->stopOrCancelRequested();
    }
}

void KEViewerRecordingHooks::setProcessingRecording(bool processing) {
    if (!processing) {
        delete processingView_.data();
        processingView_ = nullptr;
        return;
    }
    QWidget* content = host_.recordingContentWidget();
    if (processingView_ != nullptr || content == nullptr) {
        return;
    }
    processingView_ = new KERecordProcessingView(content);
    processingView_->setGeometry(content->rect());
    processingView_->show();
    processingView_->raise();
    content->installEventFilter(this);
}

void KEViewerRecordingHooks::fitOverlays() {
    QWidget* content = host_.recordingContentWidget();
    if (content == nullptr) {
        return;
    }
    for (QWidget* overlay :
         {static_cast<QWidget*>(processingView_.data()), static_cast<QWidget*>(reviewView_.data())}) {
        if (overlay != nullptr) {
            overlay->setGeometry(content->rect());
        }
    }
    // A window that reaches its full-screen size after the session opened keeps the settings panel in
    // its place at the bottom.
    if (recordController_ && recordController_->state() == KERecordControllerState::Settings) {
        if (KERecordWindow* panel = recordController_->childWindowIfPresent()) {
            panel->repositionInScreenRect(content->rect());
        }
    }
}

bool KEViewerRecordingHooks::isInRecordingWindow(QObject* object) {
    const auto* widget = qobject_cast<QWidget*>(object);
    QWidget* content = host_.recordingContentWidget();
    return widget != nullptr && content != nullptr && widget->window() == content->window();
}

bool KEViewerRecordingHooks::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == host_.recordingContentWidget()) {
        fitOverlays();
    } else if (recordController_ &&
               (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
               isStopKey(event) && isInRecordingWindow(watched)) {
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // taken from the menu's Stop, then handled as the key press
        } else {
            recordStopOrCancelRequested();
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void KEViewerRecordingHooks::recordControllerShouldBeginShowingReviewView(KERecordController&,
                                                                          KERecordReviewView& view) {
    setProcessingRecording(false);
    QWidget* content = host_.recordingContentWidget();
    if (KEViewerView* viewer = host_.recordingViewerView()) {
        viewer->hide();
    }
    if (content != nullptr) {
        view.setParent(content);
        view.setGeometry(content->rect());
        content->installEventFilter(this);
    }
    view.show();
    view.raise();
    view.setFocus();
    reviewView_ = &view;
}

void KEViewerRecordingHooks::recordControllerShouldEndShowingReviewView(KERecordController&,
                                                                        KERecordReviewView& view) {
    view.hide();
    if (reviewView_ == &view) {
        reviewView_ = nullptr;
    }
    if (KEViewerView* viewer = host_.recordingViewerView()) {
        viewer->show();
        viewer->setFocus();
    }
}

void KEViewerRecordingHooks::recordControllerShouldPrepareForRecording(KERecordController&,
                                                                       KERecordSourceConfig config) {
    recorder_ = KECaptureScreenRecorder::create(
        host_.recordingViewerView(), [this] { return host_.recordingRenderer(); }, host_.recordingDevice(),
        config);
    host_.recordingFocusViewer();
}

void KEViewerRecordingHooks::recordControllerShouldBeginRecording(KERecordController&) {
    QPointer<KECaptureScreenRecorder> recorder(recorder_.get());
    // A moment after the countdown's panel has gone.
    QTimer::singleShot(100, this, [recorder] {
        if (recorder != nullptr) {
            recorder->startCaptureToURL(KERecordController::temporaryVideoURL());
        }
    });
    host_.recordingFocusViewer();
}

void KEViewerRecordingHooks::recordControllerShouldEndRecording(KERecordController&,
                                                                EndCompletion completion) {
    if (!recorder_) {
        // No recorder could be made: the recording ends with the reason instead of waiting forever.
        completion(
            KEError{"com.orvanta.kelvo", -1, "Failed to setup capture session for screen recording.", {}},
            {});
        setProcessingRecording(true);
        return;
    }
    recorder_->completeCaptureWithCompletion(
        releaseRecorderWhenFinished(recorder_.get(), std::move(completion)));
    setProcessingRecording(true);
}

KECaptureScreenRecorder::Completion
KEViewerRecordingHooks::releaseRecorderWhenFinished(KECaptureScreenRecorder* recorder,
                                                    EndCompletion completion) {
    QPointer<KEViewerRecordingHooks> self(this);
    return [self, recorder, completion = std::move(completion)](std::optional<KEError> error,
                                                                std::filesystem::path file) {
        if (completion) {
            completion(std::move(error), std::move(file));
        }
        // The recorder goes once its movie is finished, on the main thread.
        QMetaObject::invokeMethod(
            qApp,
            [self, recorder] {
                if (self != nullptr && self->recorder_.get() == recorder) {
                    self->recorder_.reset();
                }
            },
            Qt::QueuedConnection);
    };
}

void KEViewerRecordingHooks::recordControllerDidFailRecording(KERecordController&) {
    setProcessingRecording(false);
}

void KEViewerRecordingHooks::recordControllerShouldEndRecordingMode(KERecordController&) {
    // Not from inside the controller's own call: it is destroyed by ending record mode.
    QMetaObject::invokeMethod(
        this, [this] { setRecordingMode(false); }, Qt::QueuedConnection);
}

void KEViewerRecordingHooks::recordControllerDidPostVideoToImagora(KERecordController&, std::uint64_t postID) {
    host_.recordingDidPostVideoToImagora(postID);
}

std::string KEViewerRecordingHooks::recordControllerDefaultNameForVideoFile(KERecordController&) {
    return defaultVideoFileName(host_.recordingDocumentTitle());
}
