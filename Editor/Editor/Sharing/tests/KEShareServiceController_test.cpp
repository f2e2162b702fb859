#include "Sharing/KEShareServiceController.h"

#include "KESharingTestSupport.h"
#include "Preferences/service_configuration.h"
#include "Sharing/KEImagoraUpload.h"
#include "Sharing/KEShareController.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QWidget>

#include <string>
#include <vector>

namespace {

struct Fixture {
    FakeSharingDocument document;
    QWidget window;
    KEShareController shareController;
    std::vector<std::pair<std::string, nlohmann::json>> events;
    std::vector<std::pair<std::string, std::filesystem::path>> performed;
    std::vector<KEError> presented;
    bool performSucceeds = true;
    std::unique_ptr<KEShareServiceController> controller;

    Fixture() {
        document.archive = "/tmp/Demo.lattix";
        KEShareServiceController::Services services;
        services.isAvailable = [](const std::string& name) {
            return name == KEShareServiceController::kEmailServiceName ||
                   name == KEShareServiceController::kFileManagerServiceName;
        };
        services.perform = [this](const std::string& name, const std::filesystem::path& file,
                                  std::string& error) {
            performed.emplace_back(name, file);
            error = "no mail program";
            return performSucceeds;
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
    services.perform = [&fixture](const std::string& name, const std::filesystem::path& file, std::string&) {
        fixture.performed.emplace_back(name, file);
        return true;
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
    std::string error;
    EXPECT_FALSE(services.perform(KEShareServiceController::kImagoraServiceName, "/tmp/x.lattix", error));
    EXPECT_FALSE(error.empty());
}

TEST(KEShareServiceController, AChosenServiceGetsTheArchiveAndIsRecorded) {
    for (const bool succeeds : {true, false}) {
        Fixture fixture;
        fixture.performSucceeds = succeeds;
        fixture.controller->chooseFromSharingServicePicker(&fixture.window);
        fixture.controller->pickerMenu()->actions()[0]->trigger();
        ASSERT_EQ(fixture.performed.size(), 1u);
        EXPECT_EQ(fixture.performed[0].first, KEShareServiceController::kEmailServiceName);
        EXPECT_EQ(fixture.performed[0].second, "/tmp/Demo.lattix");
        ASSERT_EQ(fixture.events.size(), 3u);
        EXPECT_EQ(fixture.events[1].first, "shareServiceSelected");
        EXPECT_EQ(fixture.events[2].first, succeeds ? "shareServiceSucceeded" : "ShareServiceFailed");
        EXPECT_EQ(fixture.events[2].second,
                  (nlohmann::json{{"serviceName", KEShareServiceController::kEmailServiceName}}));
    }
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
