#include "Sharing/KEShareServiceController.h"

#include "KESharingTestSupport.h"
#include "Preferences/service_configuration.h"
#include "Sharing/KEImagoraUpload.h"
#include "Sharing/KEShareController.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QMessageBox>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Fixture {
    FakeSharingDocument document;
    QWidget window;
    KEShareController shareController;
    std::vector<std::pair<std::string, nlohmann::json>> events;
    std::vector<std::pair<std::string, std::filesystem::path>> performed;
    std::vector<KEError> presented;
    KEShareOutcome outcome = KEShareOutcome::Succeeded;
    // While set, a share ends only when the test calls the kept `done`.
    bool endsLater = false;
    KEShareServiceController::Services::Done pending;
    std::unique_ptr<KEShareServiceController> controller;

    Fixture() {
        document.archive = "/tmp/Demo.lattix";
        KEShareServiceController::Services services;
        services.isAvailable = [](const std::string& name) {
            return name == KEShareServiceController::kEmailServiceName ||
                   name == KEShareServiceController::kFileManagerServiceName;
        };
        services.perform = [this](const std::string& name, const std::filesystem::path& file, QWidget*,
                                  KEShareServiceController::Services::Done done) {
            performed.emplace_back(name, file);
            if (endsLater) {
                pending = std::move(done);
            } else {
                done(outcome, outcome == KEShareOutcome::Failed ? "no mail program" : "");
            }
        };
        services.presentError = [this](const KEError& error, QWidget*) { presented.push_back(error); };
        services.track = [this](const std::string& event, const nlohmann::json& properties) {
            events.emplace_back(event, properties);
        };
        controller = std::make_unique<KEShareServiceController>(document, &window, services);
        controller->setShareController(&shareController);
    }
};

std::vector<std::string> texts(QMenu* menu) {
    std::vector<std::string> rows;
    for (QAction* action : menu->actions()) {
        rows.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " [off]"));
    }
    return rows;
}

TEST(KEShareServiceController, ThePickerOffersWhatThisDesktopHasAndNamesTheRest) {
    Fixture fixture;
    fixture.controller->chooseFromSharingServicePicker(&fixture.window);
    QMenu* picker = fixture.controller->pickerMenu();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(texts(picker), (std::vector<std::string>{"Email", "Show in File Manager",
                                                       "AirDrop (Not available on this system) [off]",
                                                       "Messages (Not available on this system) [off]"}));
    ASSERT_EQ(fixture.events.size(), 1u);
    EXPECT_EQ(fixture.events[0].first, "shareServiceMenuShown");
}

TEST(KEShareServiceController, AConfiguredUploadServiceIsOfferedAndGetsTheArchive) {
    Fixture fixture;
    KEShareServiceController::Services services;
    services.isAvailable = [](const std::string& name) {
        return name == KEShareServiceController::kImagoraServiceName;
    };
    services.perform = [&fixture](const std::string& name, const std::filesystem::path& file, QWidget*,
                                  const KEShareServiceController::Services::Done& done) {
        fixture.performed.emplace_back(name, file);
        done(KEShareOutcome::Succeeded, "");
    };
    KEShareServiceController controller(fixture.document, &fixture.window, services);
    controller.chooseFromSharingServicePicker(&fixture.window);
    QMenu* picker = controller.pickerMenu();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(texts(picker), (std::vector<std::string>{"Email (Not available on this system) [off]",
                                                       "Show in File Manager (Not available on this system) [off]",
                                                       "Imagora",
                                                       "AirDrop (Not available on this system) [off]",
                                                       "Messages (Not available on this system) [off]"}));
    picker->actions()[2]->trigger();
    ASSERT_EQ(fixture.performed.size(), 1u);
    EXPECT_EQ(fixture.performed[0].first, KEShareServiceController::kImagoraServiceName);
    EXPECT_EQ(fixture.performed[0].second, "/tmp/Demo.lattix");
}

// The login's credentials are made for its Backlot origin: an upload origin elsewhere is refused.
TEST(KEImagoraUpload, UploadsGoOnlyToTheLoginsBacklotOrigin) {
    struct Case {
        const char* imagora;
        const char* login;
        bool offered;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8001", "http://127.0.0.1:8001", true},
        {"http://127.0.0.1:8001", "http://127.0.0.1:8002", false},
        {"http://127.0.0.1:8001", nullptr, false},
        {nullptr, "http://127.0.0.1:8001", false},
    };
    for (const Case& row : cases) {
        kelvo::preferences::ServiceConfiguration configuration;
        if (row.imagora) {
            configuration.imagora = kelvo::preferences::ImagoraService{row.imagora};
        }
        if (row.login) {
            kelvo::preferences::LoginService login;
            login.backlotOrigin = row.login;
            configuration.login = login;
        }
        std::string problem;
        const std::optional<std::string> origin = KEImagoraUpload::uploadOrigin(configuration, problem);
        EXPECT_EQ(origin.has_value(), row.offered) << (row.login ? row.login : "no login");
        EXPECT_EQ(problem.empty(), row.offered || !row.imagora);
    }
}

TEST(KEShareServiceController, WithoutAConfiguredServiceTheUploadIsNotOffered) {
    EXPECT_FALSE(KEImagoraUpload::configuredOrigin().has_value());
    const auto services = KEShareServiceController::defaultServices();
    EXPECT_FALSE(services.isAvailable(KEShareServiceController::kImagoraServiceName));
    std::optional<std::pair<KEShareOutcome, std::string>> ended;
    services.perform(KEShareServiceController::kImagoraServiceName, "/tmp/x.lattix", nullptr,
                     [&ended](KEShareOutcome outcome, const std::string& error) { ended.emplace(outcome, error); });
    ASSERT_TRUE(ended.has_value()) << "a share that cannot start ends at once";
    EXPECT_EQ(ended->first, KEShareOutcome::Failed);
    EXPECT_FALSE(ended->second.empty());
}

// Every post is tagged as made with the program.
TEST(KEShareServiceController, APostCarriesTheProgramsTag) {
    const nlohmann::json expected = {{"text_tags", nlohmann::json::array({"madeinlattix"})}};
    EXPECT_EQ(KEImagoraUpload::postAttributes(), expected);
}

TEST(KEShareServiceController, AChosenServiceGetsTheArchiveAndIsRecorded) {
    const struct {
        KEShareOutcome outcome;
        const char* event;
        bool shown;
    } cases[] = {{KEShareOutcome::Succeeded, "shareServiceSucceeded", false},
                 {KEShareOutcome::Failed, "ShareServiceFailed", true},
                 {KEShareOutcome::Cancelled, "ShareServiceCancelled", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        Fixture fixture;
        fixture.outcome = c.outcome;
        fixture.controller->chooseFromSharingServicePicker(&fixture.window);
        fixture.controller->pickerMenu()->actions()[0]->trigger();
        ASSERT_EQ(fixture.performed.size(), 1u);
        EXPECT_EQ(fixture.performed[0].first, KEShareServiceController::kEmailServiceName);
        EXPECT_EQ(fixture.performed[0].second, "/tmp/Demo.lattix");
        ASSERT_EQ(fixture.events.size(), 3u);
        EXPECT_EQ(fixture.events[1].first, "shareServiceSelected");
        EXPECT_EQ(fixture.events[2].first, c.event);
        EXPECT_EQ(fixture.events[2].second,
                  (nlohmann::json{{"serviceName", KEShareServiceController::kEmailServiceName}}));
        // A failure is shown on the editor window, with the service's reason.
        ASSERT_EQ(fixture.presented.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(fixture.presented[0].recoverySuggestion, "no mail program");
        }
    }
}

// The outcome is recorded when the share ends, not when it starts.
TEST(KEShareServiceController, SuccessIsRecordedWhenTheShareEnds) {
    Fixture fixture;
    fixture.endsLater = true;
    fixture.controller->chooseFromSharingServicePicker(&fixture.window);
    fixture.controller->pickerMenu()->actions()[0]->trigger();
    ASSERT_EQ(fixture.events.size(), 2u);
    EXPECT_EQ(fixture.events[1].first, "shareServiceSelected");
    ASSERT_TRUE(fixture.pending);
    fixture.pending(KEShareOutcome::Succeeded, "");
    ASSERT_EQ(fixture.events.size(), 3u);
    EXPECT_EQ(fixture.events[2].first, "shareServiceSucceeded");
}

// An error is shown with its message in the alert's text, not its title.
TEST(KEShareServiceController, TheAlertShowsTheMessageInItsBody) {
    QWidget window;
    const auto alert =
        KEShareServiceController::alertForError(KEError{"x", 1, "The disk is full", "Free some space."}, &window);
    EXPECT_EQ(alert->text(), "The disk is full");
    EXPECT_EQ(alert->informativeText(), "Free some space.");
    EXPECT_NE(alert->windowTitle(), "The disk is full");
}

TEST(KEShareServiceController, AFailedArchiveIsShownAndNoPickerFollows) {
    Fixture fixture;
    fixture.document.failure = KEError{"x", 1, "The disk is full", {}};
    fixture.controller->chooseFromSharingServicePicker(&fixture.window);
    EXPECT_EQ(fixture.controller->pickerMenu(), nullptr);
    ASSERT_EQ(fixture.presented.size(), 1u);
    EXPECT_EQ(fixture.presented[0].message, "The disk is full");
    EXPECT_TRUE(fixture.events.empty());
}

TEST(KEShareServiceController, TheSpinnerCoversTheArchiveOnly) {
    Fixture fixture;
    KEShareToolbarItem item;
    auto* button = new QWidget;
    button->setFixedSize(30, 27);
    item.setView(button);
    fixture.shareController.setExportToolbarItem(&item);
    fixture.document.deferred = true;
    fixture.controller->chooseFromSharingServicePicker(&fixture.window);
    EXPECT_TRUE(fixture.shareController.isShowingShareOperation());
    EXPECT_EQ(fixture.controller->pickerMenu(), nullptr);
    fixture.document.pendingZip(std::filesystem::path("/tmp/Demo.lattix"));
    EXPECT_NE(fixture.controller->pickerMenu(), nullptr);
}

TEST(KEShareServiceController, AnArchiveAfterTheControllerWentIsDropped) {
    Fixture fixture;
    fixture.document.deferred = true;
    fixture.controller->chooseFromSharingServicePicker(&fixture.window);
    fixture.controller.reset();
    fixture.document.pendingZip(std::filesystem::path("/tmp/Demo.lattix"));
    EXPECT_TRUE(fixture.events.empty());
}

} // namespace
