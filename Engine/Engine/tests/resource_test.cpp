#include "Engine/resource/resource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

ResourceFile fileOf(ResourceFileType type, std::string name, std::string contents = {}) {
    ResourceFile file;
    file.type = type;
    file.cacheFileName = std::move(name);
    file.data.assign(contents.begin(), contents.end());
    file.length = file.data.size();
    return file;
}

TEST(Resource, KnowsItsKindAndHandsOutTheSamePayload) {
    auto image = std::make_shared<ImageResource>(fileOf(ResourceFileType::File, "a.png"), ImageFormatPNG,
                                                 100.5, 20.0, 2.0, ResourceFile{});
    const Resource resource(image, "a");
    EXPECT_TRUE(resource.isImage());
    EXPECT_FALSE(resource.isVideo() || resource.isSound() || resource.isModel() || resource.isDataFile());
    EXPECT_EQ(resource.asImage(), image);
    EXPECT_EQ(resource.asVideo(), nullptr);
    EXPECT_EQ(resource.asDataFile(), nullptr);
    EXPECT_EQ(resource.type(), TypeImage);
    EXPECT_EQ(resource.name(), "a");
    EXPECT_EQ(resource.asImage()->width(), 100.5);
}

TEST(Resource, ImageFromIntegersHasDoubleSizes) {
    const ImageResource image(ResourceFile{}, ImageFormatNone, 0, 0, 1, ResourceFile{});
    EXPECT_EQ(image.width(), 0.0);
    EXPECT_EQ(image.scale(), 1.0);
}

TEST(Resource, FileOfTypeGoesByPosition) {
    const ResourceFile main = fileOf(ResourceFileType::File, "v.mov");
    const ResourceFile preview = fileOf(ResourceFileType::Preview, "v.jpg");
    const Resource video(
        std::make_shared<VideoResource>(main, preview, MediaContainerMOV, 2.0, 1920, 1080, ResourceFile{}),
        "v");
    EXPECT_EQ(video.asVideo()->width(), 1920u);
    EXPECT_EQ(video.resourceFileOfType(ResourceFileType::File), main);
    EXPECT_EQ(video.resourceFileOfType(ResourceFileType::Preview), preview);
    EXPECT_EQ(video.resourceFileOfType(ResourceFileType::Bookmark), ResourceFile{});
    EXPECT_EQ(video.resourceFileOfType(ResourceFileType::None), ResourceFile{});
    EXPECT_EQ(video.resourceFileOfType(static_cast<ResourceFileType>(4)), ResourceFile{});

    const Resource model(std::make_shared<ModelResource>(main), "m");
    EXPECT_EQ(model.resourceFileOfType(ResourceFileType::Bookmark).type, ResourceFileType::None);
    const Resource sound(std::make_shared<SoundResource>(main, MediaContainerMP3, 1.0, ResourceFile{}), "s");
    EXPECT_EQ(sound.resourceFileOfType(ResourceFileType::Preview), ResourceFile{});
}

TEST(Resource, FilesAreIndependentCopies) {
    const Resource model(std::make_shared<ModelResource>(fileOf(ResourceFileType::File, "m.usdz", "abc")),
                         "m");
    ResourceFile copy = model.asModel()->file();
    copy.data.clear();
    EXPECT_EQ(model.asModel()->file().data.size(), 3u);
}

TEST(Resource, DataFileParsesItsJsonOnce) {
    const ResourceFile json = fileOf(ResourceFileType::File, "d.json", R"({"k": 1})");
    const DataFileResource parsed(json, ResourceFile{}, DataFileFormat::Json, 42);
    EXPECT_EQ(parsed.parsed(), Unstructured(Unstructured::Map{{"k", Unstructured(1LL)}}));
    EXPECT_EQ(parsed.size(), 42u);
    EXPECT_EQ(&parsed.parsed(), &parsed.parsed());

    const DataFileResource otherFormat(json, ResourceFile{}, DataFileFormat::None, 0);
    EXPECT_EQ(otherFormat.parsed().type(), Unstructured::Type::UNDEFINED);
    const DataFileResource noBytes(fileOf(ResourceFileType::File, "d.json"), ResourceFile{},
                                   DataFileFormat::Json, 0);
    EXPECT_EQ(noBytes.parsed().type(), Unstructured::Type::UNDEFINED);

    const Resource resource(std::make_shared<DataFileResource>(json, ResourceFile{}, DataFileFormat::Json, 8),
                            "d");
    EXPECT_TRUE(resource.isDataFile());
    EXPECT_EQ(resource.type(), TypeUnstructured);
}

TEST(Resource, ParseDataFileNeverThrows) {
    const std::string bad = "{";
    const std::vector<std::uint8_t> bytes(bad.begin(), bad.end());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(parseDataFile(bytes, DataFileFormat::Json).type(), Unstructured::Type::UNDEFINED);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(parseDataFile({}, DataFileFormat::Json).type(), Unstructured::Type::UNDEFINED);
}

} // namespace
} // namespace kelvo::engine
