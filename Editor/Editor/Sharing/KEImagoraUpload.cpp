#include "Sharing/KEImagoraUpload.h"

#include "Gatepass/OVAuthenticationManager.h"
#include "Imagoralink/OVImagoraCreatePostView.h"
#include "Outcome/KELog.h"
#include "Preferences/service_configuration.h"
#include "Querylink/OVBacklotLogin.h"
#include "Recording/KEDesktopNotifications.h"
#include "Waitpane/OVProgressController.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPointer>

namespace {

constexpr const char* kClientId = "com.orvanta.lattix-loft";

// The progress sheet of the editor's posts, and its Cancel.
class ProgressSheet final : public OVImagoraProgress, public OVProgressControllerDelegate {
  public:
    ProgressSheet() : controller_(OVProgressController::create()) { controller_->setDelegate(this); }
    void setWindow(QWidget* window) { controller_->setParentWindow(window); }
    void setClient(std::weak_ptr<OVImagoraClient> client) { client_ = std::move(client); }

    void setExpectedProgressCount(std::uint64_t count) override { controller_->setExpectedProgressCount(count); }
    void updateProgress(double fraction, std::optional<std::string> message) override {
        controller_->updateProgress(fraction, std::move(message));
    }
    void hideProgress() override { controller_->hideProgress(); }
    void ovProgressControllerShouldCancel(OVProgressController&) override {
        if (const auto client = client_.lock()) {
            client->progressShouldCancel();
        }
    }

  private:
    std::shared_ptr<OVProgressController> controller_;
    std::weak_ptr<OVImagoraClient> client_;
};

struct Upload {
    std::shared_ptr<OVImagoraClient> client;
    std::shared_ptr<ProgressSheet> progress;
};

Upload& upload(const std::string& origin) {
    static Upload* const shared = [&] {
        auto* made = new Upload;
        auto connection = std::make_shared<OVBacklotConnection>();
        connection->origin = origin;
        connection->login = std::make_shared<OVGatepassBacklotLogin>(OVAuthenticationManager::sharedInstance());
        made->client = OVImagoraClient::create(std::move(connection), kClientId);
        made->progress = std::make_shared<ProgressSheet>();
        made->progress->setClient(made->client);
        made->client->setProgress(made->progress);
        return made;
    }();
    return *shared;
}

} // namespace

const std::optional<std::string>& KEImagoraUpload::configuredOrigin() {
    static const std::optional<std::string> origin = [] {
        const auto configuration =
            kelvo::preferences::readServiceConfiguration(kelvo::preferences::defaultServiceConfigurationPath());
        std::string problem;
        std::optional<std::string> found = uploadOrigin(configuration, problem);
        if (!problem.empty()) {
            KELog("Service configuration: " + problem);
        }
        return found;
    }();
    return origin;
}

nlohmann::json KEImagoraUpload::postAttributes() {
    return {{"text_tags", nlohmann::json::array({"madeinlattix"})}};
}

std::optional<std::string>
KEImagoraUpload::uploadOrigin(const kelvo::preferences::ServiceConfiguration& configuration,
                              std::string& problem) {
    problem.clear();
    if (!configuration.imagora) {
        return std::nullopt;
    }
    if (!configuration.login || configuration.login->backlotOrigin != configuration.imagora->backlotOrigin) {
        problem = "the \"imagora\" Backlot origin is not the \"login\" Backlot origin, so the login's "
                  "credentials could not go with the uploads; uploads are off";
        return std::nullopt;
    }
    return configuration.imagora->backlotOrigin;
}

std::shared_ptr<OVImagoraClient> KEImagoraUpload::client(QWidget* window) {
    const std::optional<std::string>& origin = configuredOrigin();
    if (!origin) {
        return nullptr;
    }
    Upload& shared = upload(*origin);
    if (window != nullptr) {
        shared.progress->setWindow(window);
        shared.client->setComposerHost(std::make_shared<OVImagoraComposerSheet>(window));
    }
    return shared.client;
}

bool KEImagoraUpload::post(const std::filesystem::path& file, QWidget* window, std::string& error, Completion done) {
    const std::optional<std::string>& origin = configuredOrigin();
    if (!origin) {
        error = "No upload service is configured";
        return false;
    }
    client(window)->composePostWithAttributes(
        postAttributes(), {{file, nlohmann::json::object(), ""}},
        [done = std::move(done)](std::uint64_t postID, std::optional<std::string> postURL,
                                 std::optional<OVError> failure) {
            QMetaObject::invokeMethod(qApp, [done, postID, postURL = std::move(postURL), failure = std::move(failure)] {
                if (postURL) {
                    // Also when a file could not be added: the post exists and its link is wanted.
                    announcePost(*postURL);
                }
                if (failure) {
                    // Texts the service and the requests made; never a credential.
                    KELog("Imagora post failed: " + failure->localizedDescription + " " +
                          failure->localizedRecoverySuggestion);
                }
                if (!done) {
                    return;
                }
                if (postID != 0) {
                    done(Outcome::Posted, "");
                } else if (failure) {
                    done(Outcome::Failed, failure->localizedDescription);
                } else {
                    done(Outcome::Cancelled, "");
                }
            });
        });
    return true;
}

void KEImagoraUpload::announcePost(const std::string& postURL) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(postURL));
    KEDesktopNotifications::shared().deliver("Uploaded", OVImagoraClient::postedNotificationSubtitle(postURL),
                                             QObject::tr("Link has been copied to the clipboard.").toStdString(),
                                             postURL);
}
