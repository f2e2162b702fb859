#include "SystemModels/KESystemInfoModel.h"
#include "SystemModels/KESystemLookup.h"

#include "PatchLibrary/tests/KEPatchLibraryTestSupport.h"

#include "Docstore/tests/docstore_test_support.h"
#include "Outcome/KELog.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using kelibrarytest::TemporaryFolder;
namespace fs = std::filesystem;

void writeBytes(const fs::path& file, const docstore_testing::Bytes& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A system folder with the four usual icons.
void writeSystemWithIcons(const TemporaryFolder& folder) {
    folder.write("info.json",
                 R"({"name":"Buttons","description":"Nice buttons","author":"Ann","version":"1.0",
        "system":"com.buttons","icons":{"@1x":"icon.png","@2x":"icon@2x.png","-large@1x":"icon-large.png",
        "-large@2x":"icon-large@2x.png"}})");
    writeBytes(folder.path() / "icons" / "icon.png", docstore_testing::makePNG(20, 20));
    writeBytes(folder.path() / "icons" / "icon@2x.png", docstore_testing::makePNG(40, 40));
    writeBytes(folder.path() / "icons" / "icon-large.png", docstore_testing::makePNG(40, 40));
    writeBytes(folder.path() / "icons" / "icon-large@2x.png", docstore_testing::makePNG(80, 80));
}

TEST(KESystemInfoModel, ReadsTheInformationAndItsIcons) {
    TemporaryFolder folder;
    writeSystemWithIcons(folder);
    const KESystemInfoModelRef info = KESystemInfoModel::systemInfoModelForSystemAtURL(folder.path());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name(), "Buttons");
    EXPECT_EQ(info->detailedDescription(), "Nice buttons");
    EXPECT_EQ(info->author(), "Ann");
    EXPECT_EQ(info->version(), "1.0");
    EXPECT_EQ(info->system(), "com.buttons");
    ASSERT_TRUE(info->iconImagesByScale().has_value());
    EXPECT_EQ(info->iconImagesByScale()->size(), 4u);

    const KEImageRef small2 = info->smallImageForScale(2);
    ASSERT_NE(small2, nullptr);
    EXPECT_EQ(small2, info->iconImagesByScale()->at("@2x"));
    EXPECT_EQ(small2->scale(), 2.0);
    EXPECT_EQ(small2->width(), 20.0);
    EXPECT_EQ(info->largeImageForScale(1), info->iconImagesByScale()->at("-large@1x"));
    EXPECT_EQ(info->largeImageForScale(1)->width(), 40.0);
    EXPECT_EQ(info->smallImageForScale(3), nullptr);

    // Images are compared by identity: two reads differ; the same read equals itself.
    const KESystemInfoModelRef again = KESystemInfoModel::systemInfoModelForSystemAtURL(folder.path());
    EXPECT_FALSE(info->isEqualToSystemInfo(again.get()));
    EXPECT_TRUE(info->isEqualToSystemInfo(info.get()));
    EXPECT_FALSE(info->isEqualToSystemInfo(nullptr));
}

TEST(KESystemInfoModel, UnreadableFilesYieldNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> json; // none: no file
        bool logged;
    };
    const Case cases[] = {
        {"missing", std::nullopt, true},
        {"not JSON", "{name: oops", false},
        {"not an object", "[1, 2]", false},
        {"a number for a string", R"({"name": 5})", false},
        {"icons not an object", R"({"name": "x", "icons": ["a"]})", false},
        {"an icon name not a string", R"({"icons": {"@1x": 3}})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        if (c.json) {
            folder.write("info.json", *c.json);
        }
        KELogCapture log;
        EXPECT_EQ(KESystemInfoModel::systemInfoModelForSystemAtURL(folder.path()), nullptr);
        EXPECT_EQ(log.count("Attempted to read missing system"), c.logged ? 1u : 0u);
    }
}

// An "info.json" that is there but cannot be read is reported for what it is, not as missing.
TEST(KESystemInfoModel, AnInformationFileThatCannotBeReadIsReportedWithItsReason) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"named pipe", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "(not a regular file)"},
        {"folder", [](const fs::path& file) { fs::create_directory(file); }, "(not a regular file)"},
        {"over a megabyte",
         [](const fs::path& file) {
             std::ofstream(file) << "{}";
             fs::resize_file(file, (1u << 20) + 1);
         },
         "it holds more than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        c.make(folder.path() / "info.json");
        KELogCapture log;
        EXPECT_EQ(KESystemInfoModel::systemInfoModelForSystemAtURL(folder.path()), nullptr);
        EXPECT_EQ(log.count("Attempted to read missing system"), 0u);
        EXPECT_EQ(log.count("Could not read the system information"), 1u);
        EXPECT_EQ(log.count(c.reason), 1u);
    }
}

TEST(KESystemInfoModel, IconsThatCannotBeReadKeepTheirKeysWithoutAnImage) {
    TemporaryFolder folder;
    folder.write("info.json",
                 R"({"icons": {"@1x": "icon.png", "@2x": "../../outside.png", "@3x": "bad.png"}})");
    folder.write("icons/bad.png", "not a png");
    const KESystemInfoModelRef info = KESystemInfoModel::systemInfoModelForSystemAtURL(folder.path());
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->iconImagesByScale().has_value());
    EXPECT_EQ(info->iconImagesByScale()->size(), 3u);
    for (const auto& [key, image] : *info->iconImagesByScale()) {
        EXPECT_EQ(image, nullptr) << key;
    }
}

TEST(KESystemInfoModel, OnlyTheFirstSixteenIconsAreRead) {
    TemporaryFolder folder;
    nlohmann::json icons = nlohmann::json::object();
    for (int index = 0; index < 40; ++index) {
        // Keys in the object's (sorted) order: "@10x" ... "@49x"; every one names the same good file.
        icons["@" + std::to_string(10 + index) + "x"] = "icon.png";
    }
    folder.write("info.json", nlohmann::json{{"icons", icons}}.dump());
    writeBytes(folder.path() / "icons" / "icon.png", docstore_testing::makePNG(20, 20));
    const KESystemInfoModelRef info = KESystemInfoModel::systemInfoModelForSystemAtURL(folder.path());
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->iconImagesByScale()->size(), 40u);
    std::size_t withImage = 0;
    for (const auto& [key, image] : *info->iconImagesByScale()) {
        withImage += image != nullptr ? 1 : 0;
    }
    EXPECT_EQ(withImage, 16u);
    EXPECT_NE(info->iconImagesByScale()->at("@25x"), nullptr);
    EXPECT_EQ(info->iconImagesByScale()->at("@26x"), nullptr);
}

TEST(KESystemInfoModel, OnlyANameWritesBackWithEmptyStringsAndNoIcons) {
    TemporaryFolder folder;
    folder.write("info.json", R"({"name": "Only"})");
    const KESystemInfoModelRef info = KESystemInfoModel::systemInfoModelForSystemAtURL(folder.path());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->author(), std::nullopt);
    EXPECT_FALSE(info->iconImagesByScale().has_value());
    const nlohmann::json written = info->dictionaryRepresentation();
    EXPECT_EQ(written, nlohmann::json::parse(
                           R"({"name":"Only","description":"","author":"","version":"","system":""})"));

    // Read back, the empty strings stay empty strings.
    TemporaryFolder copy;
    copy.write("info.json", written.dump());
    const KESystemInfoModelRef reread = KESystemInfoModel::systemInfoModelForSystemAtURL(copy.path());
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->author(), "");
    EXPECT_FALSE(reread->isEqualToSystemInfo(info.get()));
}

TEST(KESystemInfoModel, WritingNamesEveryIconFileAndReadsBack) {
    TemporaryFolder folder;
    writeSystemWithIcons(folder);
    const KESystemInfoModelRef info = KESystemInfoModel::systemInfoModelForSystemAtURL(folder.path());
    ASSERT_NE(info, nullptr);
    const nlohmann::json written = info->dictionaryRepresentation();
    EXPECT_EQ(written.at("icons"), nlohmann::json::parse(R"({"@1x":"icon.png","@2x":"icon@2x.png",
        "-large@1x":"icon-large.png","-large@2x":"icon-large@2x.png"})"));
    // Pretty or compact, the same reader reads it.
    folder.write("info.json", written.dump(2));
    const KESystemInfoModelRef reread = KESystemInfoModel::systemInfoModelForSystemAtURL(folder.path());
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->name(), "Buttons");
    EXPECT_NE(reread->largeImageForScale(2), nullptr);
    EXPECT_EQ(KESystemInfoModel::make()->dictionaryRepresentation().at("icons"), nlohmann::json::object());
}

TEST(KESystemInfoModel, ScaleKeysAndIconFileNames) {
    EXPECT_EQ(KESystemInfoModel::smallIconKeyForScale(1), "@1x");
    EXPECT_EQ(KESystemInfoModel::smallIconKeyForScale(2), "@2x");
    EXPECT_EQ(KESystemInfoModel::smallIconKeyForScale(1.5), "@1.5x");
    EXPECT_EQ(KESystemInfoModel::largeIconKeyForScale(2), "-large@2x");
    const std::pair<const char*, const char*> names[] = {
        {"@1x", "icon.png"},
        {"@2x", "icon@2x.png"},
        {"-large@1x", "icon-large.png"},
        {"-large@2x", "icon-large@2x.png"},
        {"@1.5x", "icon@1.5x.png"},
    };
    for (const auto& [key, file] : names) {
        EXPECT_EQ(KESystemInfoModel::imageFileNameForScaleKey(key), file) << key;
    }
}

TEST(KESystemInfoModel, ChangedCopiesKeepEveryOtherField) {
    const KESystemInfoModelRef base =
        KESystemInfoModel::newWithName("N", "D", "A", "V", "S", KESystemIconsByScale{});
    const KESystemInfoModelRef named = base->modelWithName("M");
    EXPECT_EQ(named->name(), "M");
    EXPECT_EQ(named->detailedDescription(), "D");
    EXPECT_TRUE(base->modelWithName("N")->isEqualToSystemInfo(base.get()));
    EXPECT_EQ(base->modelWithDescription("E")->detailedDescription(), "E");
    EXPECT_EQ(base->modelWithAuthor(std::nullopt)->author(), std::nullopt);
    EXPECT_EQ(base->modelWithVersion("2")->version(), "2");
    EXPECT_EQ(base->modelWithSystem("T")->system(), "T");
    EXPECT_FALSE(base->modelWithIconsByScale(std::nullopt)->iconImagesByScale().has_value());
    EXPECT_FALSE(base->modelWithIconsByScale(std::nullopt)->isEqualToSystemInfo(base.get()));
}

TEST(KESystemLookup, AnswersForTheSystemsPrototypesOnly) {
    TemporaryFolder folder;
    writeSystemWithIcons(folder);
    const KESystemInfoModelRef buttons = KESystemInfoModel::systemInfoModelForSystemAtURL(folder.path());
    ASSERT_NE(buttons, nullptr);
    const KESystemLookupRef lookup =
        KESystemLookup::lookupWithSystemInfoModelsByPrototype({{"com.buttons.Primary", buttons}});
    EXPECT_EQ(lookup->componentCategoryForPrototype("com.buttons.Primary"), "Buttons");
    EXPECT_EQ(lookup->componentCategoryForPrototype("builtin.math.add"), std::nullopt);
    EXPECT_EQ(lookup->systemIconForPrototype("com.buttons.Primary", 2, true),
              buttons->iconImagesByScale()->at("-large@2x"));
    EXPECT_EQ(lookup->systemIconForPrototype("com.buttons.Primary", 1, false),
              buttons->iconImagesByScale()->at("@1x"));
    EXPECT_EQ(lookup->systemIconForPrototype("com.buttons.Primary", 3, false), nullptr);
    EXPECT_EQ(lookup->systemIconForPrototype("builtin.math.add", 1, false), nullptr);
}

} // namespace
