// KDocumentInfoModel: its dictionary form, equality (preview images by identity), the copies with one
// field replaced, what it takes from a parsed "info.json", and reading it from a package folder.

#include "Docstore/KDocumentInfoModel.h"

#include "Outcome/KELog.h"

#include "docstore_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace docstore_testing;

TEST(KDocumentInfoModel, DefaultModel) {
    const KDocumentInfoModelRef model = KDocumentInfoModel::defaultInfoModel();
    EXPECT_EQ(model->name(), "Untitled");
    EXPECT_EQ(model->version(), "1.0");
    EXPECT_EQ(model->detailedDescription(), std::nullopt);
    EXPECT_EQ(model->previewImage(), nullptr);
    EXPECT_EQ(model->dictionaryRepresentation().at("description"), "");
}

TEST(KDocumentInfoModel, PreviewImagesAreComparedByIdentity) {
    const Bytes png = makePNG(2, 2);
    const KDocumentImageRef one = KDocumentImage::imageWithPNGData(png);
    const KDocumentImageRef same = KDocumentImage::imageWithPNGData(png);
    const KDocumentInfoModelRef a = KDocumentInfoModel::newWithName("N", "D", "A", "V", one);
    EXPECT_TRUE(a->isEqualToInfoModel(KDocumentInfoModel::newWithName("N", "D", "A", "V", one).get()));
    EXPECT_FALSE(a->isEqualToInfoModel(KDocumentInfoModel::newWithName("N", "D", "A", "V", same).get()));
    EXPECT_FALSE(
        a->isEqualToInfoModel(KDocumentInfoModel::newWithName("N", "D", "A", std::nullopt, one).get()));
    EXPECT_FALSE(a->isEqualToInfoModel(nullptr));
    EXPECT_TRUE(a->isEqualToInfoModel(a.get()));
}

TEST(KDocumentInfoModel, CopiesReplaceOneFieldAndShareTheImage) {
    const KDocumentInfoModelRef model =
        KDocumentInfoModel::newWithName("N", "D", "A", "V", KDocumentImage::imageWithPNGData(makePNG(1, 1)));
    const KDocumentInfoModelRef renamed = model->modelWithName("Other");
    EXPECT_EQ(renamed->name(), "Other");
    EXPECT_EQ(renamed->previewImage(), model->previewImage());
    EXPECT_EQ(model->name(), "N");
    EXPECT_EQ(model->modelWithDetailedDescription(std::nullopt)->detailedDescription(), std::nullopt);
    EXPECT_EQ(model->modelWithAuthor("B")->author(), "B");
    EXPECT_EQ(model->modelWithVersion("2")->version(), "2");
    EXPECT_EQ(model->modelWithPreviewImage(nullptr)->previewImage(), nullptr);
    EXPECT_EQ(model->modelWithPreviewImage(nullptr)->name(), "N");
}

TEST(KDocumentInfoModel, RepresentationWithOnlyANameWritesEmptyTextsBack) {
    const KDocumentInfoModelRef model =
        KDocumentInfoModel::newWithRepresentation(nlohmann::json::parse(R"({"name": "Only"})"), nullptr);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->author(), std::nullopt);
    EXPECT_EQ(model->detailedDescription(), std::nullopt);
    EXPECT_EQ(model->dictionaryRepresentation(),
              (std::map<std::string, std::string>{
                  {"name", "Only"}, {"description", ""}, {"author", ""}, {"version", ""}}));
    EXPECT_EQ(KDocumentInfoModel::newWithRepresentation(nlohmann::json::parse("\"name\""), nullptr), nullptr);
    EXPECT_EQ(KDocumentInfoModel::newWithRepresentation(nlohmann::json::parse("null"), nullptr), nullptr);
}

TEST(KDocumentInfoModel, DescriptionShowsTheDictionary) {
    const KDocumentInfoModelRef model =
        KDocumentInfoModel::newWithName("Say \"hi\"", std::nullopt, "A", "1", nullptr);
    const std::string description = model->description();
    EXPECT_EQ(description.rfind("<KDocumentInfoModel 0x", 0), 0u) << description;
    EXPECT_NE(description.find(R"({author = "A"; description = ""; name = "Say \"hi\""; version = "1";}>)"),
              std::string::npos)
        << description;
}

TEST(KDocumentInfoModel, ReadFromAPackageFolder) {
    Scratch scratch;
    std::vector<std::string> lines;
    KELogSink previous = KESetLogSink([&](std::string_view line) { lines.emplace_back(line); });

    EXPECT_EQ(KDocumentInfoModel::documentInfoModelForDocumentWithURL(scratch / "No Info.kelvo"), nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"Attempted to read missing document info from URL file://" +
                                              scratch.root().string() + "/No%20Info.kelvo/info.json."});

    writeBytes(scratch / "Bad.kelvo/info.json", bytesOf("{not json"));
    EXPECT_EQ(KDocumentInfoModel::documentInfoModelForDocumentWithURL(scratch / "Bad.kelvo"), nullptr);

    const Bytes png = makePNG(3, 1);
    writeBytes(scratch / "Good.kelvo/info.json", bytesOf(R"({"name": "Good", "version": "3"})"));
    writeBytes(scratch / "Good.kelvo/preview.png", png);
    const KDocumentInfoModelRef good =
        KDocumentInfoModel::documentInfoModelForDocumentWithURL(scratch / "Good.kelvo");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->name(), "Good");
    ASSERT_NE(good->previewImage(), nullptr);
    EXPECT_EQ(good->previewImage()->pngData(), png);

    writeBytes(scratch / "Good.kelvo/preview.png", bytesOf("not a png"));
    const KDocumentInfoModelRef noPreview =
        KDocumentInfoModel::documentInfoModelForDocumentWithURL(scratch / "Good.kelvo");
    ASSERT_NE(noPreview, nullptr);
    EXPECT_EQ(noPreview->previewImage(), nullptr);
    KESetLogSink(std::move(previous));
    EXPECT_EQ(lines.size(), 1u);
}

} // namespace
