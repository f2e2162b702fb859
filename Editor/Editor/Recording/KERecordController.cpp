#include "Recording/KERecordController.h"

#include "Recording/KEDesktopNotifications.h"

#include "EditorSurface/KEEditorUsageEvents.h"
#include "Imagoralink/OVImagoraClient.h"
#include "Outcome/KELog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cerrno>

namespace {

bool gRecordMode = false;

struct InstalledImagora {
    std::function<std::shared_ptr<OVImagoraClient>(QWidget*)> client;
    std::function<void(const std::string&)> announce;
};

InstalledImagora& installedImagora() {
    static InstalledImagora installed;
    return installed;
}

QString uniqueString() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The folder the last movie was saved to, in this run of the program.
std::optional<std::filesystem::path>& lastSaveFolder() {
    static std::optional<std::filesystem::path> folder;
    return folder;
}

bool isFolder(const std::filesystem::path& path) {
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_directory(path, ignored);
}

bool isMainThread() {
    return QCoreApplication::instance() == nullptr ||
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

constexpr QSize kSettingsSize{324, 114};
constexpr QSize kCountdownSize{324, 280};

QRect toQRect(const KERect& rect) {
    return QRect(static_cast<int>(rect.origin.x), static_cast<int>(rect.origin.y),
                 static_cast<int>(rect.size.width), static_cast<int>(rect.size.height));
}

KERect toKERect(const QRect& rect) {
    return {{double(rect.x()), double(rect.y())}, {double(rect.width()), double(rect.height())}};
}

} // namespace

KERecordController::Services KERecordController::defaultServices() {
    Services services;
    services.showAlert = [](const KEError& error, QWidget* parent) {
        // The message is the alert's text, where it reads; a window title is cut short or not shown at all.
        QMessageBox alert(QMessageBox::Warning, QString(), QString::fromStdString(error.message),
                          QMessageBox::Ok, parent);
        alert.setInformativeText(QString::fromStdString(error.recoverySuggestion));
        alert.exec();
    };
    services.chooseSaveFile = [](const std::string& name,
                                 QWidget* parent) -> std::optional<std::filesystem::path> {
        QFileDialog dialog(parent);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QCoreApplication::translate("KERecordController", "Movies (*.mov)"));
        dialog.setDirectory(QString::fromStdString(saveDialogFolder().string()));
        dialog.selectFile(QString::fromStdString(name));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        std::filesystem::path file = dialog.selectedFiles().front().toStdString();
        if (file.extension() != ".mov") {
            file += ".mov";
        }
        return file;
    };
    services.deliverNotification = [](const KERecordSavedNotification& notification) {
        KEDesktopNotifications::shared().deliver(notification.title, notification.subtitle,
                                                 notification.informative, notification.url);
    };
    services.track = [](const std::string& event, const nlohmann::json& properties) {
        KEEditorUsageEvents().track(event, properties);
    };
    services.imagoraClient = [](QWidget* window) -> std::shared_ptr<OVImagoraClient> {
        const InstalledImagora& installed = installedImagora();
        return installed.client ? installed.client(window) : nullptr;
    };
    services.announcePost = [](const std::string& postURL) {
        if (const InstalledImagora& installed = installedImagora(); installed.announce) {
            installed.announce(postURL);
        }
    };
    return services;
}

void KERecordController::installImagora(std::function<std::shared_ptr<OVImagoraClient>(QWidget* window)> client,
                                        std::function<void(const std::string& postURL)> announce) {
    installedImagora() = {std::move(client), std::move(announce)};
}

KERecordController::KERecordController(KEDeviceInfoRef device, Services services)
    : device_(std::move(device)), services_(std::move(services)) {
    gRecordMode = true;
}

KERecordController::~KERecordController() {
    closeChildWindow();
    delete recordReviewView_.data();
    // Record mode ended during the review: the recorded movie is not left in the temporary folder.
    if (videoURL_) {
        std::error_code ignored;
        std::filesystem::remove(*videoURL_, ignored);
    }
    gRecordMode = false;
}

bool KERecordController::isInRecordMode() {
    return gRecordMode;
}

std::filesystem::path KERecordController::temporaryVideoURL() {
    return std::filesystem::temp_directory_path() / (uniqueString().toStdString() + ".mov");
}

std::filesystem::path KERecordController::saveDialogFolder() {
    if (const std::optional<std::filesystem::path>& last = lastSaveFolder(); last && isFolder(*last)) {
        return *last;
    }
    const std::filesystem::path videos =
        QStandardPaths::writableLocation(QStandardPaths::MoviesLocation).toStdString();
    if (isFolder(videos)) {
        return videos;
    }
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toStdString();
}

void KERecordController::forgetSaveFolder() {
    lastSaveFolder().reset();
}

void KERecordController::track(const std::string& event, const nlohmann::json& properties) const {
    if (services_.track) {
        services_.track(event, properties);
    }
}

void KERecordController::track(const std::string& event) const {
    track(event, nlohmann::json::object());
}

void KERecordController::didEnterFullScreenWithWindow(QWidget* window) {
    parentWindow_ = window;
    setState(KERecordControllerState::Settings);
}

void KERecordController::stopOrCancelRequested() {
    switch (state_) {
    case KERecordControllerState::Settings:
        setState(KERecordControllerState::Finished);
        break;
    case KERecordControllerState::Countdown:
        setState(KERecordControllerState::Recording);
        break;
    case KERecordControllerState::Recording:
        setState(KERecordControllerState::Processing);
        break;
    case KERecordControllerState::Review:
        setState(KERecordControllerState::Settings);
        break;
    case KERecordControllerState::None:
    case KERecordControllerState::Processing:
    case KERecordControllerState::Finished:
        break;
    }
}

void KERecordController::setState(KERecordControllerState next) {
    if (!KEAssert(isMainThread(), "Must be on main") || next == state_) {
        return;
    }
    const KERecordControllerState old = state_;
    state_ = next;
    if (old == KERecordControllerState::Review) {
        closeVideoReview();
    } else if (old == KERecordControllerState::Recording && delegate_ != nullptr) {
        QPointer<KERecordController> self(this);
        delegate_->recordControllerShouldEndRecording(*this, [self](std::optional<KEError> error,
                                                                    std::filesystem::path file) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, error = std::move(error), file = std::move(file)] {
                    if (self != nullptr) {
                        self->didCompleteRecording(
                            error, file.empty() ? std::nullopt : std::optional<std::filesystem::path>(file));
                    }
                },
                Qt::QueuedConnection);
        });
    }
    // Leaving a state may have moved on already.
    const KERecordControllerState entered =
        (old == KERecordControllerState::Review || old == KERecordControllerState::Recording) ? state_ : next;
    switch (entered) {
    case KERecordControllerState::Settings:
        showSettingsWindow();
        break;
    case KERecordControllerState::Countdown:
        showCountdownWindow();
        if (delegate_ != nullptr) {
            delegate_->recordControllerShouldPrepareForRecording(*this, sourceConfig_);
        }
        break;
    case KERecordControllerState::Recording:
        closeChildWindow();
        if (delegate_ != nullptr) {
            delegate_->recordControllerShouldBeginRecording(*this);
        }
        break;
    case KERecordControllerState::Review:
        showVideoReview();
        break;
    case KERecordControllerState::Finished:
        closeChildWindow();
        if (delegate_ != nullptr) {
            delegate_->recordControllerShouldEndRecordingMode(*this);
        }
        break;
    case KERecordControllerState::None:
    case KERecordControllerState::Processing:
        break;
    }
}

KERecordWindow* KERecordController::childWindow() {
    if (childWindow_ == nullptr && parentWindow_ != nullptr) {
        childWindow_ = new KERecordWindow(parentWindow_);
    }
    return childWindow_;
}

void KERecordController::closeChildWindow() {
    delete childWindow_.data();
    childWindow_ = nullptr;
}

void KERecordController::showSettingsWindow() {
    KERecordWindow* window = childWindow();
    if (window == nullptr) {
        return;
    }
    window->setCanBecomeKeyWindow(true);
    window->setMovableByWindowBackground(true);
    auto* settings = new KERecordSettingsView(QRect(QPoint(), kSettingsSize), device_, sourceConfig_);
    settings->setDelegate(this);
    window->setContentView(settings);
    window->repositionInScreenRect(parentWindow_->rect());
    window->show();
    window->raise();
    // Back from a dialog (the save dialog, an alert) the window manager may have given the keys to
    // another window: the panel's Return and Escape need its window to be the active one.
    parentWindow_->activateWindow();
    settings->setFocus();
}

void KERecordController::showCountdownWindow() {
    KERecordWindow* window = childWindow();
    if (window == nullptr) {
        return;
    }
    window->setCanBecomeKeyWindow(false);
    window->setMovableByWindowBackground(false);
    const QRect settingsFrame = window->geometry();
    auto* countdown = new KERecordCountdownView(QRect(QPoint(), kCountdownSize));
    countdown->setDelegate(this);
    window->setContentView(countdown);
    const KERect frame = KERecordCountdownFrame(
        toKERect(settingsFrame), {double(kCountdownSize.width()), double(kCountdownSize.height())},
        toKERect(parentWindow_->rect()));
    window->setGeometry(toQRect(frame));
    window->show();
    window->raise();
}

void KERecordController::showVideoReview() {
    if (!videoURL_) {
        return;
    }
    KERecordReviewView::Services services;
    services.makeTemporaryFile = &KERecordController::temporaryVideoURL;
    services.track = [this](const std::string& event) { track(event); };
    if (services_.showAlert) {
        services.showAlert = [this](const QString& message, const QString& informative) {
            services_.showAlert({"com.orvanta.kelvo", -1, message.toStdString(), informative.toStdString()},
                                parentWindow_);
        };
    }
    auto* review = new KERecordReviewView(*videoURL_, std::move(services));
    review->setDelegate(this);
    recordReviewView_ = review;
    if (delegate_ != nullptr) {
        delegate_->recordControllerShouldBeginShowingReviewView(*this, *review);
    }
}

void KERecordController::closeVideoReview() {
    QPointer<KERecordReviewView> review = recordReviewView_;
    recordReviewView_ = nullptr;
    if (videoURL_) {
        std::error_code ignored;
        std::filesystem::remove(*videoURL_, ignored);
        videoURL_.reset();
    }
    if (review != nullptr) {
        if (delegate_ != nullptr) {
            delegate_->recordControllerShouldEndShowingReviewView(*this, *review);
        }
        review->deleteLater();
    }
}

void KERecordController::didCompleteRecording(std::optional<KEError> error,
                                              std::optional<std::filesystem::path> file) {
    if (!KEAssert(isMainThread(), "Must be on main")) {
        return;
    }
    const nlohmann::json properties = {{"source", KERecordSourceToAnalyticsString(sourceConfig_)}};
    if (file) {
        videoURL_ = std::move(file);
        setState(KERecordControllerState::Review);
        track("RecordingRecordSucceeded", properties);
        return;
    }
    const KEError shown =
        error.value_or(KEError{"com.orvanta.kelvo",
                               -1,
                               "An unknown recording error occurred. Please report this to the Lattix team",
                               {}});
    if (services_.showAlert) {
        services_.showAlert(shown, parentWindow_);
    }
    setState(KERecordControllerState::Settings);
    if (delegate_ != nullptr) {
        delegate_->recordControllerDidFailRecording(*this);
    }
    track("RecordingRecordFailed", properties);
}

void KERecordController::recordSettingsViewShouldCancel(KERecordSettingsView&) {
    stopOrCancelRequested();
}

void KERecordController::recordSettingsViewShouldRecord(KERecordSettingsView&, KERecordSourceConfig config) {
    sourceConfig_ = config;
    setState(KERecordControllerState::Countdown);
}

void KERecordController::recordCountdownViewDidEnd(KERecordCountdownView&) {
    setState(KERecordControllerState::Recording);
}

void KERecordController::recordReviewViewShouldCancel(KERecordReviewView&) {
    setState(KERecordControllerState::Settings);
}

void KERecordController::recordReviewViewShouldSaveVideoURL(KERecordReviewView&,
                                                            const std::filesystem::path& movie) {
    const std::string name = delegate_ != nullptr ? delegate_->recordControllerDefaultNameForVideoFile(*this)
                                                  : std::string("Untitled.mov");
    const std::optional<std::filesystem::path> chosen =
        services_.chooseSaveFile ? services_.chooseSaveFile(name, parentWindow_) : std::nullopt;
    if (!chosen) {
        track("RecordingSaveToFileCancelled");
        return;
    }
    const auto fail = [this](const std::error_code& code, const std::string& action) {
        if (services_.showAlert) {
            services_.showAlert(KEPosixError(code.value(), action), parentWindow_);
        }
        track("RecordingSaveToFileFailed");
    };
    // The movie is copied beside the chosen file and then put in its place, so that a folder that is full
    // or cannot be written leaves no part of a movie there and a file being replaced as it was; the review
    // keeps the recording to save elsewhere.
    std::error_code code;
    const std::filesystem::path partial =
        chosen->parent_path() /
        ("." + chosen->filename().string() + "." +
         QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString() + ".partial");
    if (!std::filesystem::copy_file(movie, partial, code) || code) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        fail(code ? code : std::make_error_code(std::errc::io_error),
             "Could not save \"" + chosen->string() + "\"");
        return;
    }
    std::filesystem::rename(partial, *chosen, code);
    if (code) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        fail(code, "Could not replace \"" + chosen->string() + "\"");
        return;
    }
    lastSaveFolder() = chosen->parent_path();
    if (services_.deliverNotification) {
        const std::string folder = chosen->parent_path().filename().string();
        KERecordSavedNotification notification;
        notification.title = QCoreApplication::translate("KERecordController", "Saved").toStdString();
        notification.subtitle = chosen->filename().string();
        notification.informative =
            QCoreApplication::translate("KERecordController", "Video has been saved to %1.")
                .arg(QString::fromStdString(folder))
                .toStdString();
        notification.url =
            QUrl::fromLocalFile(QString::fromStdString(chosen->string())).toString().toStdString();
        services_.deliverNotification(notification);
    }
    QPointer<KERecordController> self(this);
    QMetaObject::invokeMethod(
        this, [self] { self->setState(KERecordControllerState::Settings); }, Qt::QueuedConnection);
    track("RecordingSaveToFileSucceeded");
}

void KERecordController::recordReviewViewShouldPostToImagoraVideoURL(KERecordReviewView& view,
                                                                     const std::filesystem::path& movie) {
    QWidget* window = view.window();
    const auto present = [this, window](const KEError& error) {
        if (services_.showAlert) {
            services_.showAlert(error, window);
        }
    };
    const std::shared_ptr<OVImagoraClient> client = services_.imagoraClient ? services_.imagoraClient(window) : nullptr;
    if (!client) {
        present({"com.orvanta.kelvo", -1, "No upload service is configured", {}});
        return;
    }
    std::error_code code;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / uniqueString().toStdString();
    if (!std::filesystem::create_directories(folder, code) || code) {
        present(KEPosixError(code ? code.value() : EEXIST, "Could not make \"" + folder.string() + "\""));
        return;
    }
    // The proposed name comes from the document's title: only its last component is used.
    std::filesystem::path name =
        std::filesystem::path(delegate_ != nullptr ? delegate_->recordControllerDefaultNameForVideoFile(*this)
                                                   : std::string())
            .filename();
    if (name.empty() || name == "." || name == "..") {
        name = "Untitled.mov";
    }
    const std::filesystem::path copy = folder / name;
    if (!std::filesystem::copy_file(movie, copy, code) || code) {
        present(KEPosixError(code ? code.value() : EIO, "Could not copy \"" + movie.string() + "\""));
        return;
    }
    const nlohmann::json attributes = {{"text_tags", nlohmann::json::array({"madeinlattix"})}};
    QPointer<KERecordController> self(this);
    QPointer<QWidget> reviewWindow(window);
    client->composePostWithAttributes(
        attributes, {{copy, nlohmann::json::object(), ""}},
        [self, reviewWindow, copy](std::uint64_t postID, std::optional<std::string> postURL,
                                   std::optional<OVError> failure) {
            // Answered on the client's thread: the controller and its delegate are main-thread objects.
            std::optional<KEError> error;
            if (failure) {
                error = KEError{failure->domain, failure->code, failure->localizedDescription,
                                failure->localizedRecoverySuggestion};
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, reviewWindow, copy, postID, postURL = std::move(postURL), error = std::move(error)] {
                    if (self != nullptr) {
                        self->didPostToImagora(postID, postURL, error, copy, reviewWindow);
                    }
                },
                Qt::QueuedConnection);
        });
}

void KERecordController::didPostToImagora(std::uint64_t postID, const std::optional<std::string>& postURL,
                                          const std::optional<KEError>& error, const std::filesystem::path& copy,
                                          QWidget* window) {
    std::error_code code;
    if (!std::filesystem::remove(copy, code) || code) {
        KELog("Error cleaning up temporary video: " +
              (code ? code.message() : std::string("the copy was no longer there")));
    }
    if (postID != 0) {
        if (postURL && services_.announcePost) {
            services_.announcePost(*postURL);
        }
        if (delegate_ != nullptr) {
            delegate_->recordControllerDidPostVideoToImagora(*this, postID);
        }
        QPointer<KERecordController> self(this);
        QMetaObject::invokeMethod(
            this, [self] { self->setState(KERecordControllerState::Settings); }, Qt::QueuedConnection);
        track("RecordingPostToImagoraSucceeded");
    } else if (error) {
        if (services_.showAlert) {
            services_.showAlert(*error, window);
        }
        track("RecordingPostToImagoraFailed");
    } else {
        track("RecordingPostToImagoraCancelled");
    }
}
