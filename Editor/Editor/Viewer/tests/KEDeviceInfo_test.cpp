// Device descriptions: reading "info.json" (defaults, single-precision scales, image locations), refusing
// wrong or missing members with a logged line naming them, the writer, generic and resized devices.

#include "Viewer/KEDeviceInfo.h"

#include "Outcome/KELog.h"

#include "tree_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json minimal() {
    return json{{"key", "phone"}, {"displayName", "Phone"}, {"screenSize", {375, 667}}, {"screenScale", 2}};
}

KEDeviceInfoRef read(const json& info, const fs::path& bundle = "/bundle",
                     const fs::path& shared = "/shared") {
    KEResult<KEDeviceInfoRef> device = KEDeviceInfo::fromSerializedRepresentation(info, bundle, shared);
    return device ? device.value() : nullptr;
}

class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "device-info-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(KEDeviceInfo, AMinimalDescriptionTakesEveryDefault) {
    const KEDeviceInfoRef device = read(minimal());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->key(), "phone");
    EXPECT_EQ(device->displayName(), "Phone");
    EXPECT_EQ(device->screenSize(), (KESize{375, 667}));
    EXPECT_EQ(device->screenScale(), 2.0);
    EXPECT_EQ(device->deviceInsets(), KEEdgeInsets{});
    EXPECT_EQ(device->shadowOffset(), KESize{});
    EXPECT_EQ(device->deviceImageScale(), 1.0);
    EXPECT_EQ(device->handsImageScale(), 0.0);
    EXPECT_TRUE(device->deviceImages().empty());
    EXPECT_TRUE(device->handsImages().empty());
    EXPECT_EQ(device->platform(), "");
    EXPECT_EQ(device->type(), "");
    EXPECT_FALSE(device->viewerWindowNative());
    EXPECT_FALSE(device->mouseInput());
}

TEST(KEDeviceInfo, ShortArraysReadAsZeroAndLongOnesAreCut) {
    json info = minimal();
    info["screenSize"] = {375};
    info["deviceInsets"] = {10, 20};
    info["shadowOffset"] = {1, 2, 3};
    KELogCapture log;
    // A screen of no height is no screen.
    EXPECT_EQ(read(info), nullptr);
    EXPECT_EQ(log.count("\"screenSize\""), 1u);
    info["screenSize"] = {375, 667, 9};
    const KEDeviceInfoRef device = read(info);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->screenSize(), (KESize{375, 667}));
    EXPECT_EQ(device->deviceInsets(), (KEEdgeInsets{10, 20, 0, 0}));
    EXPECT_EQ(device->shadowOffset(), (KESize{1, 2}));
}

TEST(KEDeviceInfo, InsetsUpToTheScreensOwnSizeAreKept) {
    json info = minimal();
    info["deviceInsets"] = {667, 375, 667, 375};
    const KEDeviceInfoRef device = read(info);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->deviceInsets(), (KEEdgeInsets{667, 375, 667, 375}));
}

TEST(KEDeviceInfo, ScreenAndHandScalesPassThroughSinglePrecision) {
    json info = minimal();
    info["screenScale"] = 2.2;
    info["deviceImageScale"] = 2.2;
    info["handsImageScale"] = 2.625;
    const KEDeviceInfoRef device = read(info);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->screenScale(), 2.200000047683716);
    EXPECT_EQ(device->deviceImageScale(), 2.2);
    EXPECT_EQ(device->handsImageScale(), 2.625);
}

TEST(KEDeviceInfo, TruthValuesTakeBooleansAndNumbers) {
    json info = minimal();
    info["viewerWindowNative"] = 1;
    info["mouseInput"] = true;
    info["handsOnTop"] = 0;
    const KEDeviceInfoRef device = read(info);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->viewerWindowNative());
    EXPECT_TRUE(device->mouseInput());
    EXPECT_FALSE(device->handsOnTop());
}

// Each wrong or missing member refuses the whole description and names itself in the log.
TEST(KEDeviceInfo, WrongOrMissingMembersAreRefusedWithTheirName) {
    struct Case {
        const char* member;
        json value; // null: removed
    };
    const Case cases[] = {
        {"key", nullptr},
        {"key", 7},
        {"key", ""},
        {"displayName", nullptr},
        {"displayName", json::array()},
        {"screenSize", nullptr},
        {"screenSize", "375x667"},
        {"screenSize", {375, "667"}},
        {"screenSize", {-1, 667}},
        {"screenSize", {100000, 667}},
        {"screenScale", nullptr},
        {"screenScale", "2"},
        {"screenScale", 0},
        {"screenScale", 100},
        {"deviceInsets", 4},
        // Insets of the 375 by 667 screen: at least 0, top and bottom at most its height, left and right at
        // most its width.
        {"deviceInsets", {-1, 0, 0, 0}},
        {"deviceInsets", {668, 0, 0, 0}},
        {"deviceInsets", {0, 376, 0, 0}},
        {"deviceInsets", {0, 0, 1e9, 0}},
        {"deviceInsets", {0, 0, 0, 1e300}},
        {"shadowOffset", json::object()},
        {"deviceImageScale", true},
        {"deviceImageScale", -1},
        {"deviceImageOffset", "0,0"},
        {"handsImageScale", "2"},
        {"handsImageOffset", 1},
        {"handsOnTop", "yes"},
        {"viewerWindowNative", json::array()},
        {"mouseInput", "true"},
        {"platform", 1},
        {"type", json::object()},
        {"deviceImages", json::array({"a.png"})},
        {"handsImages", "a.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " = " + c.value.dump());
        json info = minimal();
        if (c.value.is_null()) {
            info.erase(c.member);
        } else {
            info[c.member] = c.value;
        }
        KELogCapture log;
        KEResult<KEDeviceInfoRef> device = KEDeviceInfo::fromSerializedRepresentation(info, "/b", "/s");
        EXPECT_FALSE(device);
        EXPECT_EQ(log.count(std::string("\"") + c.member + "\""), 1u);
        EXPECT_EQ(log.count("refused"), 1u);
    }
}

TEST(KEDeviceInfo, HandImagesResolveInTheBundleOrTheSharedFolder) {
    json info = minimal();
    info["handsImageScale"] = 2;
    info["handsImages"] = {"a.png", 3, "x-shared-image/any/b.png", "../outside.png", "/etc/passwd"};
    KELogCapture log;
    const KEDeviceInfoRef device = read(info, "/bundle", "/shared");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->handsImages(), (std::vector<fs::path>{"/bundle/a.png", "/shared/b.png"}));
    EXPECT_EQ(log.count("\"handsImages\""), 3u);

    const KEDeviceInfoRef unshared = read(info, "/bundle", "");
    ASSERT_NE(unshared, nullptr);
    EXPECT_EQ(unshared->handsImages(), (std::vector<fs::path>{"/bundle/a.png"}));
}

TEST(KEDeviceInfo, ColoursWithoutAnImageAreLeftOut) {
    json info = minimal();
    info["deviceImages"] = {{"White", "white.png"}, {"Black", 7}};
    const KEDeviceInfoRef device = read(info);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->deviceImages().size(), 1u);
    EXPECT_EQ(device->deviceImages().at("White"), fs::path("/bundle/white.png"));
}

TEST(KEDeviceInfo, TheFrameImageFallsBackToWhiteThenToAnyColour) {
    json info = minimal();
    info["deviceImages"] = {{"Black", "black.png"}, {"White", "white.png"}};
    const KEDeviceInfoRef device = read(info);
    EXPECT_EQ(device->deviceImageForColor("Black"), fs::path("/bundle/black.png"));
    EXPECT_EQ(device->deviceImageForColor("Gold"), fs::path("/bundle/white.png"));
    info["deviceImages"] = {{"Black", "black.png"}};
    EXPECT_EQ(read(info)->deviceImageForColor("Gold"), fs::path("/bundle/black.png"));
    EXPECT_EQ(read(minimal())->deviceImageForColor("Gold"), std::nullopt);
}

TEST(KEDeviceInfo, EqualityGoesByKey) {
    json other = minimal();
    other["screenSize"] = {320, 480};
    const KEDeviceInfoRef a = read(minimal());
    const KEDeviceInfoRef b = read(other);
    EXPECT_TRUE(KEDeviceInfoEqual(a, b));
    EXPECT_FALSE(KEDeviceInfoEqual(a, nullptr));
    EXPECT_FALSE(KEDeviceInfoEqual(nullptr, a));
    other["key"] = "tablet";
    EXPECT_FALSE(KEDeviceInfoEqual(a, read(other)));
}

TEST(KEDeviceInfo, TheWriterEmitsSixteenMembersWithHandFileNames) {
    json info = minimal();
    info["handsImageScale"] = 2;
    info["handsImages"] = {"hands/left.png", "x-shared-image/right.png"};
    info["deviceImages"] = {{"White", "white.png"}};
    const json written = read(info)->serialized();
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys.size(), 16u);
    EXPECT_FALSE(written.contains("deviceImages"));
    EXPECT_EQ(written["handsImages"], json::array({"left.png", "right.png"}));
    EXPECT_EQ(written["screenSize"], json::array({375.0, 667.0}));
    EXPECT_EQ(read(minimal())->serialized()["handsImages"], json::array());
}

TEST(KEDeviceInfo, GenericAndResizedDevices) {
    const KEDeviceInfoRef generic = KEDeviceInfo::genericDeviceWithName("patch-preview", 2, {320, 480});
    EXPECT_EQ(generic->key(), "generic.device.patch-preview");
    EXPECT_EQ(generic->displayName(), "patch-preview");
    EXPECT_EQ(generic->platform(), "agnostic");
    EXPECT_EQ(generic->screenScale(), 2.0);
    EXPECT_EQ(generic->screenSize(), (KESize{320, 480}));

    json info = minimal();
    info["viewerWindowNative"] = true;
    info["deviceImages"] = {{"White", "white.png"}};
    const KEDeviceInfoRef base = read(info);
    const KEDeviceInfoRef resized = base->withResizedViewer({800, 500});
    EXPECT_EQ(resized->screenSize(), (KESize{800, 500}));
    EXPECT_TRUE(resized->deviceImages().empty());
    EXPECT_TRUE(KEDeviceInfoEqual(resized, base));
    // The working device follows the viewer only for a device whose screen is the viewer window.
    EXPECT_EQ(KEWorkingDevice(base, {640, 480})->screenSize(), (KESize{640, 480}));
    const KEDeviceInfoRef phone = read(minimal());
    EXPECT_EQ(KEWorkingDevice(phone, {640, 480}), phone);
}

TEST(KEDeviceInfo, BundlesOnDisk) {
    TemporaryFolder folder;
    const fs::path good = folder.path / "Good.lattixdevice";
    write(good / "info.json", minimal().dump());
    KEResult<KEDeviceInfoRef> device = KEDeviceInfo::readBundle(good);
    ASSERT_TRUE(device);
    EXPECT_EQ(device.value()->key(), "phone");

    struct Case {
        const char* name;
        const char* text; // none: no info.json
        const char* logged;
    };
    const Case cases[] = {
        {"Missing.lattixdevice", nullptr, "\"info.json\" is missing"},
        {"Array.lattixdevice", "[1, 2]", "does not hold an object"},
        {"Broken.lattixdevice", "{\"key\": ", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path bundle = folder.path / c.name;
        fs::create_directories(bundle);
        if (c.text != nullptr) {
            write(bundle / "info.json", c.text);
        }
        KELogCapture log;
        EXPECT_FALSE(KEDeviceInfo::readBundle(bundle));
        EXPECT_EQ(log.count(c.logged), 1u);
    }
}

TEST(KEDeviceInfo, DescriptionsOfAnotherKindAreReadFromTheirDictionary) {
    class Plain final : public KEDeviceDescription {
      public:
        std::string key() const override { return "plain"; }
        json serialized() const override {
            return json{{"key", "plain"}, {"screenSize", {320, 480}}, {"screenScale", 2}};
        }
    };
    const KEDeviceInfoRef device = KEDeviceInfo::fromDescription(std::make_shared<Plain>());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->key(), "plain");
    EXPECT_EQ(device->screenSize(), (KESize{320, 480}));
    const KEDeviceInfoRef same = read(minimal());
    EXPECT_EQ(KEDeviceInfo::fromDescription(same), same);
}

TEST(KEDeviceInfo, TheBuiltInDevicesAllRead) {
    const fs::path devices = kelvo::testing::sourcePath(KELVO_VIEWER_RESOURCES) / "Devices";
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(devices)) {
        SCOPED_TRACE(entry.path().string());
        KEResult<KEDeviceInfoRef> device = KEDeviceInfo::readBundle(entry.path());
        ASSERT_TRUE(device);
        for (const auto& [colour, file] : device.value()->deviceImages()) {
            EXPECT_TRUE(fs::is_regular_file(file)) << colour;
        }
        for (const fs::path& file : device.value()->handsImages()) {
            EXPECT_TRUE(fs::is_regular_file(file)) << file;
        }
        ++count;
    }
    EXPECT_GE(count, 5u);
}

} // namespace
