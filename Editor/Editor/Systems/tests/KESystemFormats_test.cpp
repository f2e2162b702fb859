#include "Systems/KESystemFormats.h"

#include "Systems/tests/KESystemTestSupport.h"

#include "PatchLibrary/tests/KEPatchLibraryTestSupport.h"
#include "SharedViews/KEUserErrors.h"

#include "Docstore/KDocumentImage.h"
#include "Docstore/tests/docstore_test_support.h"
#include "Outcome/KELog.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>

namespace {

namespace fs = std::filesystem;

using Folder = kelibrarytest::TemporaryFolder;
using kesystemtest::snapshot;

KEImageRef pngImage(std::uint32_t pixels, double scale) {
    auto data = std::make_shared<const KEData>(docstore_testing::makePNG(pixels, pixels));
    return KEImage::imageWithEncodedData(data, pixels / scale, pixels / scale, scale);
}

KEImageRef bitmapImage(int pixels) {
    auto bitmap = std::make_shared<KEImageBitmap>();
    bitmap->width = pixels;
    bitmap->height = pixels;
    bitmap->hasAlpha = true;
    bitmap->pixels.assign(static_cast<std::size_t>(pixels * pixels), 0xFF336699u);
    return KEImage::imageWithBitmap(bitmap, nullptr, pixels / 2.0, pixels / 2.0, 2.0);
}

KEImageRef pdfImage() {
    const std::string pdf = "%PDF-1.4\n%vector only\n";
    return KEImage::imageWithEncodedData(std::make_shared<const KEData>(pdf.begin(), pdf.end()), 40, 40, 1);
}

KESystemMakerModelRef makerModel(KESystemIconsByScale icons) {
    const KESystemInfoModelRef info = KESystemInfoModel::newWithName("Buttons", "Nice buttons", std::nullopt,
                                                                     "1.0", "com.buttons", std::move(icons));
    return KESystemMakerModel::newWithSystemInfo(
        info, {"/work/Buttons.lattix"},
        {KESystemMakerComponentModel::modelWithIdentifier(std::numeric_limits<std::uint64_t>::max(), "Button",
                                                          "/work/my docs/Buttons.lattix", true),
         KESystemMakerComponentModel::modelWithIdentifier(12, "Card", "/work/Cards.kelvo", false)});
}

TEST(KESystemFormats, AMakerWrittenAndReadBackKeepsItsComponentsAndInformation) {
    Folder folder;
    const fs::path maker = folder.path() / "Buttons.lattix-system-maker";
    const KEImageRef small = pngImage(20, 1);
    const KESystemMakerModelRef model = makerModel({{"@1x", small},
                                                    {"@2x", bitmapImage(40)},
                                                    {"-large@1x", pdfImage()},
                                                    {"-large@2x", nullptr},
                                                    {"/../../escape", pngImage(20, 1)}});
    ASSERT_TRUE(KESystemFormats::writeSystemMaker(*model, maker));

    // Exactly the three members; the PNG as it was, the bitmap encoded, nothing for the vector image.
    std::map<std::string, std::string> files = snapshot(maker);
    EXPECT_EQ(files.size(), 5u) << testing::PrintToString(files);
    EXPECT_EQ(files["icons"], "<dir>");
    EXPECT_EQ(files["icons/icon.png"],
              std::string(small->encodedData()->begin(), small->encodedData()->end()));
    ASSERT_TRUE(files.contains("icons/icon@2x.png"));
    EXPECT_EQ(files["icons/icon@2x.png"].substr(1, 3), "PNG");
    EXPECT_FALSE(files.contains("icons/icon-large.png"));
    EXPECT_TRUE(files.contains("info.json"));
    EXPECT_TRUE(files.contains("components.json"));
    EXPECT_FALSE(fs::exists(folder.path() / "escape.png"));

    // Both files are indented, one member per line.
    EXPECT_NE(files["info.json"].find("\n  \"author\": \"\""), std::string::npos) << files["info.json"];
    EXPECT_NE(files["components.json"].find("\n    \"identifier\": 18446744073709551615"), std::string::npos)
        << files["components.json"];

    KEResult<KESystemMakerModelRef> read = KESystemFormats::readSystemMaker(maker);
    ASSERT_TRUE(read) << read.error().message;
    const KESystemMakerModel& back = *read.value();
    EXPECT_TRUE(back.makerDocumentURLs().empty());
    ASSERT_EQ(back.components().size(), 2u);
    for (std::size_t index = 0; index < 2; ++index) {
        EXPECT_TRUE(back.components()[index]->isEqualToComponentModel(model->components()[index].get()))
            << index;
    }
    ASSERT_NE(back.info(), nullptr);
    EXPECT_EQ(back.info()->name(), "Buttons");
    EXPECT_EQ(back.info()->detailedDescription(), "Nice buttons");
    EXPECT_EQ(back.info()->author(), ""); // a missing string comes back empty
    EXPECT_EQ(back.info()->version(), "1.0");
    EXPECT_EQ(back.info()->system(), "com.buttons");
    // Every key stays listed; the ones without a written file come back without an image.
    ASSERT_TRUE(back.info()->iconImagesByScale());
    const KESystemIconsByScale& icons = *back.info()->iconImagesByScale();
    EXPECT_EQ(icons.size(), 5u);
    ASSERT_NE(icons.at("@1x"), nullptr);
    EXPECT_EQ(*icons.at("@1x")->encodedData(), *small->encodedData());
    ASSERT_NE(icons.at("@2x"), nullptr);
    EXPECT_EQ(icons.at("@2x")->width(), 20.0);
    EXPECT_EQ(icons.at("-large@1x"), nullptr);
    EXPECT_EQ(icons.at("-large@2x"), nullptr);
}

TEST(KESystemFormats, ASaveReplacesTheWholeMakerAndAMissingInformationIsWrittenEmpty) {
    Folder folder;
    const fs::path maker = folder.path() / "Buttons.lattix-system-maker";
    folder.write("Buttons.lattix-system-maker/stale.txt", "left from before");
    folder.write("Buttons.lattix-system-maker/icons/icon-large.png", "old icon");
    const KESystemMakerModelRef model = KESystemMakerModel::newWithSystemInfo(nullptr, {}, {});
    ASSERT_TRUE(KESystemFormats::writeSystemMaker(*model, maker));
    const KEData emptyInfo = KESystemFormats::wrapperForObjectRepresentation(
        KESystemInfoModel::make()->dictionaryRepresentation());
    const std::map<std::string, std::string> files = snapshot(maker);
    EXPECT_EQ(files, (std::map<std::string, std::string>{
                         {"components.json", "[]"},
                         {"icons", "<dir>"},
                         {"info.json", std::string(emptyInfo.begin(), emptyInfo.end())},
                     }));
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(KESystemFormats, AFailedSaveLeavesTheOldMakerAsItWas) {
    Folder folder;
    const fs::path maker = folder.path() / "Buttons.lattix-system-maker";
    ASSERT_TRUE(KESystemFormats::writeSystemMaker(*makerModel({{"@1x", pngImage(20, 1)}}), maker));
    const std::map<std::string, std::string> before = snapshot(maker);

    // Files may hold no more than a few bytes while the next save runs: "components.json" cannot be written.
    void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit tight = previous;
    tight.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    const KEResult<void> saved = KESystemFormats::writeSystemMaker(*makerModel({}), maker);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(snapshot(maker), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "the half-written folder is removed";
}

TEST(KESystemFormats, MakersThatCannotBeRead) {
    const KEError notValid = KEUserErrors::systemMakerNotValidErrorWithName("Broken.lattix-system-maker");
    ASSERT_EQ(notValid.domain, "com.orvanta.Kelvo.engine");
    ASSERT_EQ(notValid.code, 0);
    ASSERT_EQ(notValid.message, "Could not load system maker Broken.lattix-system-maker");
    ASSERT_EQ(notValid.recoverySuggestion,
              "The system maker may be corrupt or have an unsupported encoding.");
    struct Case {
        const char* name;
        std::function<void(const Folder&, const fs::path& maker)> prepare;
        std::string domain;
        std::string message; // empty: any
    };
    const std::string deep = std::string(64, '[') + std::string(64, ']');
    const Case cases[] = {
        {"a file, not a folder",
         [](const Folder& f, const fs::path&) { f.write("Broken.lattix-system-maker", "{}"); },
         "com.orvanta.Kelvo.engine", "Lattix System Makers should be bundles"},
        {"no such folder", [](const Folder&, const fs::path&) {}, "com.orvanta.Kelvo.engine",
         "Lattix System Makers should be bundles"},
        {"no components.json",
         [](const Folder& f, const fs::path&) { f.write("Broken.lattix-system-maker/info.json", "{}"); },
         notValid.domain, notValid.message},
        {"not JSON",
         [](const Folder& f, const fs::path&) {
             f.write("Broken.lattix-system-maker/components.json", "[{");
         },
         "json", ""},
        {"not an array",
         [](const Folder& f, const fs::path&) {
             f.write("Broken.lattix-system-maker/components.json", "{}");
         },
         notValid.domain, notValid.message},
        {"an element not an object",
         [](const Folder& f, const fs::path&) {
             f.write("Broken.lattix-system-maker/components.json", "[1]");
         },
         notValid.domain, notValid.message},
        {"an identifier of the wrong kind",
         [](const Folder& f, const fs::path&) {
             f.write("Broken.lattix-system-maker/components.json", R"([{"identifier": "12"}])");
         },
         notValid.domain, notValid.message},
        {"nested too deep",
         [deep](const Folder& f, const fs::path&) {
             f.write("Broken.lattix-system-maker/components.json", deep);
         },
         notValid.domain, notValid.message},
        {"too large",
         [](const Folder& f, const fs::path&) {
             f.write("Broken.lattix-system-maker/components.json",
                     "[" + std::string(KESystemFormats::kMaxComponentsBytes, ' ') + "]");
         },
         notValid.domain, notValid.message},
        {"a link to a file elsewhere",
         [](const Folder& f, const fs::path& maker) {
             const fs::path outside = f.write("outside.json", "[]");
             fs::create_directories(maker);
             fs::create_symlink(outside, maker / "components.json");
         },
         notValid.domain, notValid.message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const fs::path maker = folder.path() / "Broken.lattix-system-maker";
        c.prepare(folder, maker);
        KELogCapture log;
        const KEResult<KESystemMakerModelRef> read = KESystemFormats::readSystemMaker(maker);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().domain, c.domain);
        if (!c.message.empty()) {
            EXPECT_EQ(read.error().message, c.message);
        } else {
            EXPECT_FALSE(read.error().message.empty());
        }
    }
}

TEST(KESystemFormats, AMakerWithoutInformationOpensWithNone) {
    Folder folder;
    folder.write("M.lattix-system-maker/components.json", R"([{"identifier": 3, "export": true}])");
    KELogCapture log;
    KEResult<KESystemMakerModelRef> read =
        KESystemFormats::readSystemMaker(folder.path() / "M.lattix-system-maker");
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value()->info(), nullptr);
    ASSERT_EQ(read.value()->components().size(), 1u);
    EXPECT_EQ(read.value()->exportedComponentCount(), 1u);
    EXPECT_EQ(log.count("Attempted to read missing system"), 1u);
}

TEST(KESystemFormats, Bundles) {
    Folder folder;
    const fs::path bundle = folder.path() / "Buttons.lattix-system";
    fs::create_directories(bundle / "patches");

    // No "info.json": opens with no information.
    KEResult<KESystemModelRef> bare = KESystemFormats::readSystemBundle(bundle);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare.value()->baseURL(), bundle);
    EXPECT_EQ(bare.value()->info(), nullptr);

    // Compact "info.json", as the builder writes it.
    folder.write("Buttons.lattix-system/info.json",
                 KESystemInfoModel::make()->modelWithName("Buttons")->dictionaryRepresentation().dump());
    KEResult<KESystemModelRef> named = KESystemFormats::readSystemBundle(bundle);
    ASSERT_TRUE(named);
    ASSERT_NE(named.value()->info(), nullptr);
    EXPECT_EQ(named.value()->info()->name(), "Buttons");

    folder.write("file.lattix-system", "not a folder");
    for (const fs::path& notAFolder :
         {folder.path() / "file.lattix-system", folder.path() / "missing.lattix-system"}) {
        KEResult<KESystemModelRef> refused = KESystemFormats::readSystemBundle(notAFolder);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "Lattix Systems should be bundles");
    }
}

TEST(KESystemFormats, IconKeysThatWouldLeaveTheIconFolderAreNotWritable) {
    const struct {
        std::string key;
        bool writable;
    } cases[] = {
        {"@1x", true}, {"-large@2x", true}, {"@1.5x", true}, {"", true},
        {"/x", false}, {"/../../x", false}, {"a/b", false},  {std::string(300, 'a'), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KESystemFormats::isWritableIconKey(c.key), c.writable) << c.key;
    }
}

TEST(KESystemFormats, IconPNGData) {
    const KEImageRef png = pngImage(20, 1);
    EXPECT_EQ(KESystemFormats::pngDataForIcon(*png), *png->encodedData());
    const std::optional<KEData> encoded = KESystemFormats::pngDataForIcon(*bitmapImage(8));
    ASSERT_TRUE(encoded);
    EXPECT_NE(KDocumentImage::imageWithPNGData(*encoded), nullptr);
    EXPECT_EQ(KESystemFormats::pngDataForIcon(*pdfImage()), std::nullopt);
    const std::string garbage = "\x89PNG but not really";
    EXPECT_EQ(KESystemFormats::pngDataForIcon(*KEImage::imageWithEncodedData(
                  std::make_shared<const KEData>(garbage.begin(), garbage.end()), 1, 1, 1)),
              std::nullopt);
}

} // namespace
