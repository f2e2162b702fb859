// The device library: the walk that finds bundles, the order of built-in and user devices, the defaults by
// platform, registering a device of a known key, installing a bundle.

#include "Viewer/KEDeviceLibrary.h"
#include "Viewer/KEDeviceInfo.h"

#include "Outcome/KELog.h"
#include "Toolbin/notification_center.h"

#include "tree_paths.h"

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "device-library-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

void bundle(const fs::path& where, const std::string& key, const std::string& name = "") {
    fs::create_directories(where);
    std::ofstream(where / "info.json")
        << R"({"key": ")" << key << R"(", "displayName": ")" << (name.empty() ? key : name)
        << R"(", "screenSize": [375, 667], "screenScale": 2})";
}

std::vector<std::string> keys(const KEDeviceLibrary& library) {
    std::vector<std::string> result;
    for (const KEDeviceInfoRef& device : *library.devices()) {
        result.push_back(device->key());
    }
    return result;
}

TEST(KEDeviceLibrary, TheWalkFindsBundlesInNameOrderAndSkipsHiddenAndOtherCases) {
    TemporaryFolder folder;
    bundle(folder.path / "b.lattixdevice", "b");
    bundle(folder.path / "a.lattixdevice", "a");
    bundle(folder.path / "nested" / "deeper" / "c.lattixdevice", "c");
    bundle(folder.path / ".hidden.lattixdevice", "hidden");
    bundle(folder.path / "upper.LATTIXDEVICE", "upper");
    // A bundle is not entered: one inside another is not a device of its own.
    bundle(folder.path / "a.lattixdevice" / "inner.lattixdevice", "inner");
    // One that does not read is left out.
    fs::create_directories(folder.path / "broken.lattixdevice");

    KELogCapture log;
    const std::vector<KEDeviceInfoRef> devices = KEDeviceLibrary::loadDevicesAtPath(folder.path);
    std::vector<std::string> found;
    for (const auto& device : devices) {
        found.push_back(device->key());
    }
    EXPECT_EQ(found, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(KEDeviceLibrary::loadDevicesAtPath({}).empty());
    EXPECT_TRUE(KEDeviceLibrary::loadDevicesAtPath(folder.path / "none").empty());
}

TEST(KEDeviceLibrary, BuiltInDevicesComeFirstAndDefaultsGoByPlatform) {
    TemporaryFolder builtin;
    TemporaryFolder user;
    bundle(builtin.path / "1.lattixdevice", "Generic");
    bundle(builtin.path / "2.lattixdevice", "iPhone6");
    bundle(builtin.path / "3.lattixdevice", "MotoG");
    bundle(builtin.path / "4.lattixdevice", "MacWindow");
    bundle(user.path / "mine.lattixdevice", "iPhone6", "Mine");
    const KEDeviceLibrary library(builtin.path, user.path);
    EXPECT_EQ(keys(library),
              (std::vector<std::string>{"Generic", "iPhone6", "MotoG", "MacWindow", "iPhone6"}));
    EXPECT_EQ(library.defaultDevice()->displayName(), "iPhone6");

    const struct {
        std::uint64_t platform;
        const char* key;
    } cases[] = {{0, "MotoG"}, {1, "iPhone6"}, {2, "MacWindow"}, {5, "iPhone6"}, {99, "iPhone6"}};
    for (const auto& c : cases) {
        EXPECT_EQ(library.defaultDeviceForPlatform(c.platform)->key(), c.key) << c.platform;
    }
}

TEST(KEDeviceLibrary, AMissingDefaultLogsAndGivesTheFirstDevice) {
    TemporaryFolder builtin;
    bundle(builtin.path / "1.lattixdevice", "Generic");
    const KEDeviceLibrary library(builtin.path, {});
    KELogCapture log;
    EXPECT_EQ(library.defaultDevice()->key(), "Generic");
    EXPECT_EQ(log.count("Couldn't find default device iPhone6"), 1u);
    const KEDeviceLibrary empty({}, {});
    EXPECT_EQ(empty.defaultDeviceForPlatform(0), nullptr);
}

TEST(KEDeviceLibrary, RegisteringReplacesEveryDeviceOfTheKeyAndTells) {
    TemporaryFolder user;
    bundle(user.path / "a.lattixdevice", "same", "First");
    bundle(user.path / "b.lattixdevice", "other");
    bundle(user.path / "c.lattixdevice", "same", "Second");
    KEDeviceLibrary library({}, user.path);
    EXPECT_EQ(keys(library), (std::vector<std::string>{"same", "other", "same"}));
    const auto before = library.devices();

    int told = 0;
    auto token = kelvo::toolbin::NotificationCenter::defaultCenter().addObserver(
        KEDeviceLibraryUpdatedNotification, &library, nullptr, [&](const auto&) { ++told; });
    TemporaryFolder more;
    bundle(more.path / "new.lattixdevice", "same", "Third");
    library.registerDevice(KEDeviceInfo::readBundle(more.path / "new.lattixdevice").value());
    EXPECT_EQ(keys(library), (std::vector<std::string>{"other", "same"}));
    EXPECT_EQ(library.devices()->back()->displayName(), "Third");
    EXPECT_EQ(told, 1);
    // A list handed out before stays as it was.
    EXPECT_EQ(before->size(), 3u);
}

TEST(KEDeviceLibrary, TheEngineBridgesListFollowsRegistrationsFromAnyThread) {
    TemporaryFolder user;
    bundle(user.path / "a.lattixdevice", "phone");
    bundle(user.path / "b.lattixdevice", "tablet");
    KEDeviceLibrary library({}, user.path);
    const KEDeviceList list = library.deviceList();
    const auto listedKeys = [&list] {
        std::vector<std::string> result;
        std::thread([&] {
            for (const KEDeviceDescriptionRef& device : list()) {
                result.push_back(device->key());
            }
        }).join();
        return result;
    };
    EXPECT_EQ(listedKeys(), (std::vector<std::string>{"phone", "tablet"}));
    EXPECT_EQ(list().front(), library.devices()->front());

    TemporaryFolder more;
    bundle(more.path / "new.lattixdevice", "phone", "Newer");
    library.registerDevice(KEDeviceInfo::readBundle(more.path / "new.lattixdevice").value());
    EXPECT_EQ(listedKeys(), (std::vector<std::string>{"tablet", "phone"}));
    EXPECT_EQ(list().back(), library.devices()->back());
}

TEST(KEDeviceLibrary, InstallingCopiesTheBundleAndRegistersIt) {
    TemporaryFolder source;
    TemporaryFolder user;
    KEDeviceLibrary library({}, user.path);
    bundle(source.path / "Mine.lattixdevice", "mine");
    std::ofstream(source.path / "Mine.lattixdevice" / "frame.png") << "png";
    fs::create_symlink("/etc/passwd", source.path / "Mine.lattixdevice" / "link.png");

    KEResult<KEDeviceInfoRef> installed = library.installDevice(source.path / "Mine.lattixdevice", user.path);
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed.value()->key(), "mine");
    EXPECT_TRUE(fs::is_regular_file(user.path / "Mine.lattixdevice" / "frame.png"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(user.path / "Mine.lattixdevice" / "link.png")));
    EXPECT_EQ(keys(library), (std::vector<std::string>{"mine"}));

    // A bundle that does not read is refused: nothing of it reaches the user's folder, and an installed
    // device of the same name stays as it was.
    fs::create_directories(source.path / "Empty.lattixdevice");
    fs::create_directories(source.path / "again" / "Mine.lattixdevice");
    std::ofstream(source.path / "again" / "Mine.lattixdevice" / "info.json") << R"({"key": "mine"})";
    KELogCapture log;
    int told = 0;
    auto token = kelvo::toolbin::NotificationCenter::defaultCenter().addObserver(
        KEDeviceLibraryUpdatedNotification, &library, nullptr, [&](const auto&) { ++told; });
    EXPECT_FALSE(library.installDevice(source.path / "Empty.lattixdevice", user.path));
    EXPECT_FALSE(library.installDevice(source.path / "again" / "Mine.lattixdevice", user.path));
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(user.path)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, (std::vector<std::string>{"Mine.lattixdevice"}));
    EXPECT_TRUE(fs::is_regular_file(user.path / "Mine.lattixdevice" / "frame.png"));
    ASSERT_TRUE(KEDeviceInfo::readBundle(user.path / "Mine.lattixdevice"));
    EXPECT_EQ(told, 0);
    EXPECT_EQ(keys(library), (std::vector<std::string>{"mine"}));
    // Only folders named as bundles install.
    fs::create_directories(source.path / "Plain");
    EXPECT_FALSE(library.installDevice(source.path / "Plain", user.path));
}

// A bundle named with trailing separators, as shell completion writes folders, is a bundle all the same:
// taken out of the items to open, installed under its own name, and named so in the message.
TEST(KEDeviceLibrary, ABundleNamedWithTrailingSeparatorsInstallsUnderItsName) {
    TemporaryFolder source;
    bundle(source.path / "Handed.lattixdevice", "test.trailing", "Trailing Phone");
    QStringList told;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&told] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told.push_back(box->text());
            box->accept();
        }
    });
    answer.start(20);
    for (const char* spelling : {"Handed.lattixdevice", "Handed.lattixdevice/", "Handed.lattixdevice//"}) {
        SCOPED_TRACE(spelling);
        told.clear();
        std::vector<std::string> items{(source.path / spelling).string(), "/a/Other.lattix"};
        const KEDeviceBundleInstalls counts = KEInstallDeviceBundlesAmong(items, nullptr);
        EXPECT_EQ(counts.bundles, 1);
        EXPECT_EQ(counts.installed, 1);
        EXPECT_EQ(items, std::vector<std::string>{"/a/Other.lattix"});
        EXPECT_EQ(told, QStringList{QStringLiteral("Saved Handed.lattixdevice to your devices")});
    }
    const KEResult<fs::path> user = KEDeviceLibrary::findOrCreateUserDeviceDirectory();
    ASSERT_TRUE(user);
    EXPECT_TRUE(KEDeviceInfo::readBundle(user.value() / "Handed.lattixdevice"));
    EXPECT_TRUE(KEDeviceLibrary::sharedLibrary().deviceWithKey("test.trailing"));
}

TEST(KEDeviceLibrary, TheBuiltInDevicesHoldTheDefaultKeys) {
    const KEDeviceLibrary library(kelvo::testing::sourcePath(KELVO_VIEWER_RESOURCES) / "Devices", {});
    for (const char* key : {"iPhone6", "MotoG", "MacWindow"}) {
        EXPECT_NE(library.deviceWithKey(key), nullptr) << key;
    }
}

} // namespace
