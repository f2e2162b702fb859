#include "Resources/KEProspectiveResource.h"

#include "Resources/KEContentTypes.h"
#include "Resources/KEResourceManager.h"

#include <gtest/gtest.h>

namespace {

struct KindRow {
    const char* url;
    std::optional<KEResourceType> kind;
};

TEST(KEProspectiveResource, KindComesFromTheExtensionInTheOrderImageVideoModelSoundData) {
    const KindRow rows[] = {
        {"/in/picture.PNG", KEResourceType::Image}, {"/in/scan.tif", KEResourceType::Image},
        {"/in/clip.mov", KEResourceType::Video},    {"/in/clip.MP4", KEResourceType::Video},
        {"/in/shape.dae", KEResourceType::Model},   {"/in/tone.aif", KEResourceType::Sound},
        {"/in/tone.m4a", KEResourceType::Sound},    {"/in/list.json", KEResourceType::DataFile},
        {"/in/notes.txt", std::nullopt},            {"/in/no-extension", std::nullopt},
    };
    for (const KindRow& row : rows) {
        const KEProspectiveResourceRef resource = KEProspectiveResource::resourceWithURL(row.url, false);
        if (!row.kind) {
            EXPECT_EQ(resource, nullptr) << row.url;
            continue;
        }
        ASSERT_NE(resource, nullptr) << row.url;
        EXPECT_EQ(resource->type(), *row.kind) << row.url;
        EXPECT_EQ(resource->source(), KEProspectiveResourceSource::File);
        EXPECT_EQ(resource->URL(), row.url);
        EXPECT_NE(resource->opaque(), 0u);
    }
}

TEST(KEProspectiveResource, FileResourcesTakeTheScaleOfTheirNameAndDataResourcesTheGivenOne) {
    const KEProspectiveResourceRef file = KEProspectiveResource::resourceWithURL("/in/icon@3x.png", true);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->originScale(), 3.0);
    EXPECT_TRUE(file->liveResource());

    const auto data = std::make_shared<const KEData>(KEData{0x89});
    const KEProspectiveResourceRef memory = KEProspectiveResource::resourceWithData(data, "pasted@2x.json", 1.0);
    EXPECT_EQ(memory->originScale(), 1.0);
    EXPECT_EQ(memory->type(), KEResourceType::Image);
    EXPECT_EQ(memory->source(), KEProspectiveResourceSource::Data);
    EXPECT_EQ(memory->URL(), "pasted@2x.json");
    EXPECT_FALSE(memory->liveResource());
    EXPECT_EQ(memory->data(), data);

    memory->setOpaque(42);
    EXPECT_EQ(memory->opaque(), 42u);
}

TEST(KEProspectiveResource, ScaleInAFileNameIsTheDigitOfTheFirstAtDigitX) {
    const std::pair<const char*, double> rows[] = {
        {"icon@2x.png", 2}, {"icon@3X.jpg", 3}, {"icon@10x.png", 0}, {"icon.png", 0},
        {"a@b@2x.png", 2},  {"@1x", 1},         {"icon.@2x", 0},     {"icon@2x", 2},
    };
    for (const auto& [name, scale] : rows) {
        EXPECT_EQ(KEResourceManager::scaleForImageFilename(name), scale) << name;
    }
}

TEST(KEContentTypes, SniffingReadsTheFirstByte) {
    const std::pair<std::uint8_t, std::optional<std::string_view>> rows[] = {
        {0x25, KEContentTypePDF},  {0x38, KEContentTypePhotoshop}, {0x47, KEContentTypeGIF},
        {0x49, KEContentTypeTIFF}, {0x4D, KEContentTypeTIFF},      {0x89, KEContentTypePNG},
        {0xFF, KEContentTypeJPEG}, {0x42, std::nullopt},
    };
    for (const auto& [byte, type] : rows) {
        const std::optional<std::string> sniffed = KEResourceManager::contentTypeForImageData(KEData{byte, 0, 0});
        EXPECT_EQ(sniffed.has_value(), type.has_value()) << int(byte);
        if (type && sniffed) {
            EXPECT_EQ(*sniffed, *type);
        }
    }
    EXPECT_EQ(KEResourceManager::contentTypeForImageData(KEData{}), std::nullopt);
}

TEST(KEContentTypes, TypesAndExtensionsMapBothWays) {
    EXPECT_EQ(KEResourceManager::extensionForContentType(KEContentTypePNG), "png");
    EXPECT_EQ(KEResourceManager::extensionForContentType(KEContentTypeJPEG), "jpeg");
    EXPECT_EQ(KEResourceManager::extensionForContentType("public.unknown"), std::nullopt);
    EXPECT_EQ(KEContentTypeForExtension("JPG"), std::string(KEContentTypeJPEG));
    EXPECT_EQ(KEContentTypeForExtension("json"), std::string(KEContentTypeJSON));
    EXPECT_EQ(KEContentTypeForExtension("xyz"), std::nullopt);
    EXPECT_EQ(KEPathExtension("/a.b/c"), "");
    EXPECT_EQ(KEPathExtension("/a/clip.MOV"), "MOV");
    EXPECT_EQ(KEDeletingPathExtension("/a/icon@2x.png"), "/a/icon@2x");
}

} // namespace
