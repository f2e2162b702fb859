#include "Sharing/KEShareServiceController.h"

#include "Sharing/KEImagoraUpload.h"
#include "Sharing/KEShareController.h"

#include "EditorSurface/KEEditorUsageEvents.h"
#include "Outcome/KELog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace {

bool isMainThread() {
    return QCoreApplication::instance() == nullptr ||
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

KEShareServiceController::Services KEShareServiceController::defaultServices() {
    Services services;
    services.isAvailable = [](const std::string& name) {
        if (name == kEmailServiceName) {
            return !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty();
        }
        if (name == kFileManagerServiceName) {
            return QDBusConnection::sessionBus().isConnected();
        }
        if (name == kImagoraServiceName) {
            return KEImagoraUpload::configuredOrigin().has_value();
        }
        return false;
    };
    services.perform = [](const std::string& name, const std::filesystem::path& file, QWidget* window,
                          Services::Done done) {
        const QString path = QString::fromStdString(file.string());
        if (name == kEmailServiceName) {
            // The file goes as one argument, never through a shell; the share has ended when the mail
            // program has taken the file.
            auto* process = new QProcess(qApp);
            auto finished = std::make_shared<bool>(false);
            const auto end = [process, finished, done](KEShareOutcome outcome, const std::string& error) {
                if (*finished) {
                    return;
                }
                *finished = true;
                process->deleteLater();
                done(outcome, error);
            };
            QObject::connect(process, &QProcess::finished, process, [end](int code, QProcess::ExitStatus status) {
                if (status == QProcess::NormalExit && code == 0) {
                    end(KEShareOutcome::Succeeded, "");
                } else {
                    end(KEShareOutcome::Failed, "xdg-email ended with " + std::to_string(code));
                }
            });
            QObject::connect(process, &QProcess::errorOccurred, process, [end](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart) {
                    end(KEShareOutcome::Failed, "xdg-email could not be started");
                }
            });
            process->start(QStringLiteral("xdg-email"), {QStringLiteral("--attach"), path});
            return;
        }
        if (name == kFileManagerServiceName) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.FileManager1"),
                QStringLiteral("/org/freedesktop/FileManager1"),
                QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
            call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
            const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
            if (reply.type() == QDBusMessage::ErrorMessage) {
                done(KEShareOutcome::Failed, reply.errorMessage().toStdString());
            } else {
                done(KEShareOutcome::Succeeded, "");
            }
            return;
        }
        if (name == kImagoraServiceName) {
            std::string error;
            const bool started = KEImagoraUpload::post(
                file, window, error, [done](KEImagoraUpload::Outcome outcome, const std::string& reason) {
                    done(outcome == KEImagoraUpload::Outcome::Posted   ? KEShareOutcome::Succeeded
                         : outcome == KEImagoraUpload::Outcome::Failed ? KEShareOutcome::Failed
                                                                       : KEShareOutcome::Cancelled,
                         reason);
                });
            if (!started) {
                done(KEShareOutcome::Failed, error);
            }
            return;
        }
        done(KEShareOutcome::Failed, "Not available on this system");
    };
    services.presentError = [](const KEError& error, QWidget* window) {
        const std::unique_ptr<QMessageBox> alert = alertForError(error, window);
        alert->exec();
    };
    services.track = [](const std::string& event, const nlohmann::json& properties) {
        KEEditorUsageEvents().track(event, properties);
    };
    return services;
}

std::unique_ptr<QMessageBox> KEShareServiceController::alertForError(const KEError& error, QWidget* window) {
    auto alert = std::make_unique<QMessageBox>(
        QMessageBox::Warning, QCoreApplication::translate("KEShareServiceController", "Sharing"),
        QString::fromStdString(error.message), QMessageBox::Ok, window);
    alert->setInformativeText(QString::fromStdString(error.recoverySuggestion));
    return alert;
}

KEShareServiceController::KEShareServiceController(KESharingDocument& document, QWidget* editorWindow,
                                                   Services services)
    : document_(document), editorWindow_(editorWindow), services_(std::move(services)) {}

KEShareServiceController::~KEShareServiceController() {
    delete picker_.data();
}

std::vector<KEShareService> KEShareServiceController::builtinServices() const {
    std::vector<KEShareService> list = {
        {kEmailServiceName, QCoreApplication::translate("KEShareServiceController", "Email").toStdString(),
         false},
        {kFileManagerServiceName,
         QCoreApplication::translate("KEShareServiceController", "Show in File Manager").toStdString(),
         false},
        {"com.orvanta.share.airDrop", "AirDrop", false},
        {"com.orvanta.share.messages", "Messages", false},
    };
    for (KEShareService& service : list) {
        service.available = services_.isAvailable && services_.isAvailable(service.name);
    }
    // The upload is offered only where a service for it is configured; it is not named otherwise.
    if (services_.isAvailable && services_.isAvailable(kImagoraServiceName)) {
        list.insert(list.begin() + 2, {kImagoraServiceName, "Imagora", true});
    }
    return list;
}

void KEShareServiceController::prepareComposition(
    std::function<void(const std::filesystem::path&)> completion) {
    if (!KEAssert(isMainThread(), "Must be on main")) {
        return;
    }
    if (shareController_ != nullptr) {
        shareController_->startShareOperationWithTitle("");
    }
    QPointer<KEShareServiceController> self(this);
    document_.zipDocument(
        [self, completion = std::move(completion)](KEResult<std::filesystem::path> archive) {
            if (!KEAssert(isMainThread(), "Must be on main") || self == nullptr) {
                return;
            }
            if (self->shareController_ != nullptr) {
                self->shareController_->completeShareOperation();
            }
            if (!archive) {
                if (self->services_.presentError) {
                    self->services_.presentError(archive.error(), self->editorWindow_);
                }
                return;
            }
            completion(archive.value());
        });
}

void KEShareServiceController::chooseFromSharingServicePicker(QWidget* sender) {
    QPointer<QWidget> weakSender(sender);
    prepareComposition([this, weakSender](const std::filesystem::path& file) {
        showSharingServiceForFile(file, weakSender);
    });
}

void KEShareServiceController::showSharingServiceForFile(const std::filesystem::path& file, QWidget* sender) {
    delete picker_.data();
    auto* picker = new QMenu;
    for (const KEShareService& service : builtinServices()) {
        const QString title = QString::fromStdString(service.title);
        QAction* item = picker->addAction(
            service.available
                ? title
                : QCoreApplication::translate("KEShareServiceController", "%1 (Not available on this system)")
                      .arg(title));
        item->setEnabled(service.available);
        connect(item, &QAction::triggered, this, [this, service, file] { shareWithService(service, file); });
    }
    picker_ = picker;
    if (sender != nullptr) {
        picker->popup(sender->mapToGlobal(QPoint(0, sender->height())));
    }
    if (services_.track) {
        services_.track("shareServiceMenuShown", nlohmann::json::object());
    }
}

void KEShareServiceController::shareWithService(const KEShareService& service,
                                                const std::filesystem::path& file) {
    const nlohmann::json properties = {{"serviceName", service.name}};
    if (services_.track) {
        services_.track("shareServiceSelected", properties);
    }
    QPointer<KEShareServiceController> self(this);
    const auto ended = [self, properties, name = service.name](KEShareOutcome outcome, const std::string& error) {
        if (self == nullptr) {
            return;
        }
        const char* event = outcome == KEShareOutcome::Succeeded   ? "shareServiceSucceeded"
                            : outcome == KEShareOutcome::Cancelled ? "ShareServiceCancelled"
                                                                   : "ShareServiceFailed";
        if (self->services_.track) {
            self->services_.track(event, properties);
        }
        if (outcome == KEShareOutcome::Failed) {
            KELog("Share service " + name + " failed: " + error);
            if (self->services_.presentError) {
                self->services_.presentError(
                    KEError{"com.orvanta.share", 0,
                            QCoreApplication::translate("KEShareServiceController", "The document could not be shared.")
                                .toStdString(),
                            error},
                    self->editorWindow_);
            }
        }
    };
    if (!services_.perform) {
        ended(KEShareOutcome::Failed, "No service can share here");
        return;
    }
    services_.perform(service.name, file, editorWindow_, ended);
}
