#include "Sharing/KEDeviceExport.h"

#include "KESharingTestSupport.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

struct FakeHook final : KEDeviceExportHook {
    std::vector<std::shared_ptr<const KEExportDevice>> devices;
    std::optional<KEError> sendError;
    struct Sent {
        std::filesystem::path package;
        std::string fileName;
        std::string device;
        bool packageThere;
        unsigned folderMode;
    };
    std::vector<Sent> sent;

    std::vector<std::shared_ptr<const KEExportDevice>> compatibleAttachedDevices() override {
        return devices;
    }
    void sendComposition(const std::filesystem::path& package, const std::string& fileName,
                         const KEExportDevice& device, Completion completion) override {
        struct stat info {};
        ::stat(package.parent_path().c_str(), &info);
        sent.push_back({package, fileName, device.name, std::filesystem::exists(package / "graph"),
                        static_cast<unsigned>(info.st_mode & 0777)});
        completion(sendError);
    }
};

struct Fixture {
    FakeSharingDocument document;
    FakeHook hook;
    std::vector<KEError> alerts;
    KEShareController shareController;
    std::unique_ptr<KEDeviceExport> exporter;

    Fixture() {
        hook.devices = {std::make_shared<KEExportDevice>(KEExportDevice{"A", "1"}),
                        std::make_shared<KEExportDevice>(KEExportDevice{"B", "2"})};
        exporter = std::make_unique<KEDeviceExport>(
            document, &hook, KEDeviceExport::Services{[this](const KEError& e) { alerts.push_back(e); }});
        shareController.addDestinationProvider(exporter.get());
    }

    KEShareDestinationRef destination(std::size_t index) {
        return exporter->provideShareDestinationsForShareController(shareController).at(index);
    }
};

TEST(KEDeviceExport, FileNameOfTheExport) {
    EXPECT_EQ(KEDeviceExport::exportFileName(std::filesystem::path("/docs/Trip Planner.lattix")),
              "Trip Planner.kelvo");
    EXPECT_EQ(KEDeviceExport::exportFileName(std::filesystem::path("/docs/Spring.kelvo")), "Spring.kelvo");
    EXPECT_EQ(KEDeviceExport::exportFileName(std::nullopt), "Untitled.kelvo");
}

TEST(KEDeviceExport, OneEntryPerCompatibleDeviceInOrder) {
    Fixture fixture;
    std::vector<std::string> titles;
    for (QAction* action : fixture.shareController.shareMenu()->actions()) {
        titles.push_back(action->text().toStdString());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Export to A", "Export to B"}));
    KEDeviceExport none(fixture.document, nullptr, {});
    EXPECT_TRUE(none.provideShareDestinationsForShareController(fixture.shareController).empty());
}

TEST(KEDeviceExport, SendsAPrivateCopyAndRemovesItAfterwards) {
    Fixture fixture;
    fixture.document.file = std::filesystem::path("/docs/Trip Planner.lattix");
    KEShareDestinationRef destination = fixture.destination(1);
    fixture.exporter->shareToDevice(*destination);
    ASSERT_EQ(fixture.hook.sent.size(), 1u);
    const FakeHook::Sent& sent = fixture.hook.sent[0];
    EXPECT_EQ(sent.device, "B");
    EXPECT_EQ(sent.fileName, "Trip Planner.kelvo");
    EXPECT_EQ(sent.package.filename(), "Trip Planner.kelvo");
    EXPECT_TRUE(sent.packageThere);
    EXPECT_EQ(sent.folderMode, 0700u);
    EXPECT_FALSE(std::filesystem::exists(sent.package.parent_path()));
    EXPECT_TRUE(fixture.alerts.empty());
}

TEST(KEDeviceExport, AFailedSendAlertsAndStillRemovesTheCopy) {
    Fixture fixture;
    fixture.hook.sendError = KEError{"usb", 5, "Gone", {}};
    fixture.exporter->shareToDevice(*fixture.destination(0));
    ASSERT_EQ(fixture.hook.sent.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(fixture.hook.sent[0].package.parent_path()));
    ASSERT_EQ(fixture.alerts.size(), 1u);
    EXPECT_EQ(fixture.alerts[0].message, "Could not export composition to A");
}

TEST(KEDeviceExport, AFailedSaveSendsNothingAndRemovesTheFolder) {
    Fixture fixture;
    fixture.document.failure = KEError{"x", 1, "No space", {}};
    fixture.exporter->shareToDevice(*fixture.destination(0));
    EXPECT_TRUE(fixture.hook.sent.empty());
    ASSERT_EQ(fixture.document.savedPackages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(fixture.document.savedPackages[0].parent_path()));
}

TEST(KEDeviceExport, ADeviceThatWentDoesNothing) {
    Fixture fixture;
    KEShareDestinationRef destination = fixture.destination(0);
    fixture.hook.devices.clear(); // the only owner of the devices let them go
    fixture.exporter->shareToDevice(*destination);
    EXPECT_TRUE(fixture.document.savedPackages.empty());
    EXPECT_FALSE(fixture.shareController.isShowingShareOperation());
}

TEST(KEDeviceExport, PrivateFoldersAreNewAndOwnerOnly) {
    const std::optional<std::filesystem::path> a = KEDeviceExport::makePrivateTemporaryFolder();
    const std::optional<std::filesystem::path> b = KEDeviceExport::makePrivateTemporaryFolder();
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    struct stat info {};
    ASSERT_EQ(::stat(a->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::filesystem::remove_all(*a);
    std::filesystem::remove_all(*b);
}

} // namespace
