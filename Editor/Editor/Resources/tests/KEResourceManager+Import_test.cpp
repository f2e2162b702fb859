#include "Resources/KEResourceManager.h"

#include "KEResourceTestFixture.h"
#include "KEResourceTestMedia.h"

#include "Outcome/KELog.h"

#include "Base/type_names.h"
#include "Base/unstructured.h"

#include <QImage>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using kelvo::testing::DeviceWithScale;
using kelvo::testing::ResourceManagerFixture;
using kelvo::testing::writeFile;
namespace engine = kelvo::engine;

using ImportTest = ResourceManagerFixture;

KEProspectiveResourceRef fileResource(const std::string& path, bool live = false) {
    KEProspectiveResourceRef resource = KEProspectiveResource::resourceWithURL(path, live);
    EXPECT_NE(resource, nullptr) << path;
    return resource;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ImportTest, ResolvingNothingCompletesOnTheMainQueueWithNothing) {
    const KEResolvedResources resolved = resolve({});
    EXPECT_TRUE(resolved.infos.empty());
    EXPECT_TRUE(resolved.values.empty());
    EXPECT_TRUE(resolved.failures.empty());
}

TEST_F(ImportTest, APNGMadeForItsScaleIsCopiedAsItIs) {
    manager->setDevice(std::make_shared<DeviceWithScale>(3.0));
    writeFile(folder / "icon@2x.png", kelvo::testing::makeImageData(30, 20, "png"));
    const KEProspectiveResourceRef resource = fileResource(folder / "icon@2x.png");
    const KEResolvedResources resolved = resolve({resource});
    ASSERT_EQ(resolved.infos.size(), 1u);
    const KEResourceInfo& info = *resolved.infos[0];
    EXPECT_EQ(info.opaque(), resource->opaque());
    EXPECT_EQ(info.type(), KEResourceType::Image);
    EXPECT_EQ(info.scale(), 2.0);
    EXPECT_EQ(info.containerType(), engine::ImageFormatPNG);
    EXPECT_EQ(info.size(), (KESize{30, 20}));
    EXPECT_EQ(info.name(), "icon@2x.png");
    const std::string own = cache + "/" + std::to_string(resource->opaque()) + ".png";
    EXPECT_EQ(info.URLForType(KEResourceURLType::File), own);
    EXPECT_EQ(fileBytes(own), fileBytes(folder / "icon@2x.png"));
    EXPECT_FALSE(info.hasURLForType(KEResourceURLType::Bookmark));
    const KEValueRef value = resolved.values.at(resource->opaque());
    EXPECT_EQ(value->opaqueValue(), resource->opaque());
    ASSERT_NE(value->imageValue(), nullptr);
    EXPECT_NE(value->imageValue()->bitmap(), nullptr);
}

TEST_F(ImportTest, ATIFFIsConvertedToAPNGAtTheDevicesScale) {
    writeFile(folder / "scan.tiff", kelvo::testing::makeImageData(100, 50, "tiff"));
    KELogCapture log;
    const KEProspectiveResourceRef resource = KEProspectiveResource::resourceWithURL(folder / "scan.tiff", false);
    const KEResolvedResources resolved = resolve({resource});
    ASSERT_EQ(resolved.infos.size(), 1u);
    const KEResourceInfo& info = *resolved.infos[0];
    EXPECT_EQ(info.size(), (KESize{100, 50})); // made for the device's scale 2 already (no scale in the name)
    EXPECT_EQ(info.name(), "scan.png");
    EXPECT_EQ(info.scale(), 2.0);
    EXPECT_EQ(info.containerType(), engine::ImageFormatPNG);
    EXPECT_EQ(log.count("Converted image from public.tiff to public.png."), 1u);

    writeFile(folder / "scan@1x.tif", kelvo::testing::makeImageData(100, 50, "tiff"));
    const KEResolvedResources scaled = resolve({fileResource(folder / "scan@1x.tif")});
    ASSERT_EQ(scaled.infos.size(), 1u);
    EXPECT_EQ(scaled.infos[0]->size(), (KESize{200, 100}));
    EXPECT_EQ(scaled.infos[0]->name(), "scan@1x.png");
    const QImage written(QString::fromStdString(*scaled.infos[0]->URLForType(KEResourceURLType::File)));
    EXPECT_EQ(written.size(), QSize(200, 100));
}

TEST_F(ImportTest, ImagesOfOtherFormatsOrWithoutAUsableExtensionFail) {
    writeFile(folder / "PHOTO.JPG", kelvo::testing::makeImageData(8, 8, "jpeg"));
    const auto data = [](const char* format) {
        return std::make_shared<const KEData>(kelvo::testing::makeImageData(8, 8, format));
    };
    const KEProspectiveResourceRef jpeg = fileResource(folder / "PHOTO.JPG");
    const KEProspectiveResourceRef noExtension = KEProspectiveResource::resourceWithData(data("png"), "Pasted", 1);
    KELogCapture log;
    const KEResolvedResources resolved =
        resolve({jpeg, KEProspectiveResource::resourceWithData(data("gif"), "anim.gif", 1),
                 KEProspectiveResource::resourceWithData(data("png"), "png-inside.bmp", 1), noExtension});
    ASSERT_EQ(resolved.infos.size(), 1u);
    EXPECT_EQ(resolved.infos[0]->opaque(), jpeg->opaque());
    EXPECT_EQ(resolved.infos[0]->containerType(), engine::ImageFormatJPEG);
    EXPECT_EQ(resolved.failures.size(), 3u);
    EXPECT_EQ(log.count("Failed to create a resource reference from"), 3u);
    EXPECT_TRUE(std::filesystem::exists(cache + "/" + std::to_string(noExtension->opaque()) + "."));
    EXPECT_EQ(document->errorCount(), 3u);
}

TEST_F(ImportTest, AVideoGetsItsDurationSizeAndAPreviewFrame) {
    ASSERT_TRUE(kelvo::testing::writeVideo(folder / "clip.mp4", 64, 48, 1.0));
    ASSERT_TRUE(kelvo::testing::writeVideo(folder / "turned.mov", 64, 48, 1.0, 25, 90));
    const KEProspectiveResourceRef clip = fileResource(folder / "clip.mp4", true);
    const KEProspectiveResourceRef turned = fileResource(folder / "turned.mov");
    const KEResolvedResources resolved = resolve({clip, turned});
    ASSERT_EQ(resolved.infos.size(), 2u);
    for (const KEResourceInfoRef& info : resolved.infos) {
        const bool isClip = info->opaque() == clip->opaque();
        EXPECT_EQ(info->type(), KEResourceType::Video);
        EXPECT_EQ(info->containerType(), isClip ? engine::MediaContainerMP4 : engine::MediaContainerMOV);
        EXPECT_EQ(info->size(), isClip ? (KESize{64, 48}) : (KESize{48, 64}));
        EXPECT_NEAR(info->duration(), 1.0, 0.1);
        EXPECT_EQ(info->scale(), 2.0);
        EXPECT_EQ(info->hasURLForType(KEResourceURLType::Bookmark), isClip);
        ASSERT_TRUE(info->hasURLForType(KEResourceURLType::Preview));
        const QImage preview(QString::fromStdString(*info->URLForType(KEResourceURLType::Preview)));
        EXPECT_EQ(preview.width(), isClip ? 64 : 48);
        const KEValueRef value = resolved.values.at(info->opaque());
        ASSERT_NE(value->imageValue(), nullptr);
        EXPECT_EQ(value->imageValue()->height(), isClip ? 48 : 64);
    }
}

TEST_F(ImportTest, VideosAndSoundsMustProbeAsTheirKindWithADuration) {
    writeFile(folder / "fake.mp4", "no video here");
    writeFile(folder / "fake.wav", "no sound here");
    ASSERT_TRUE(kelvo::testing::writeSound(folder / "tone.wav", 0.5));
    ASSERT_TRUE(kelvo::testing::writeSound(folder / "silent.wav", 0.0));
    const KEProspectiveResourceRef tone = fileResource(folder / "tone.wav", true);
    KELogCapture log;
    const KEResolvedResources resolved = resolve({fileResource(folder / "fake.mp4"), fileResource(folder / "fake.wav"),
                                                  tone, fileResource(folder / "silent.wav")});
    ASSERT_EQ(resolved.infos.size(), 1u);
    const KEResourceInfo& sound = *resolved.infos[0];
    EXPECT_EQ(sound.opaque(), tone->opaque());
    EXPECT_EQ(sound.containerType(), engine::MediaContainerWAV);
    EXPECT_NEAR(sound.duration(), 0.5, 0.01);
    EXPECT_FALSE(sound.hasURLForType(KEResourceURLType::Bookmark)); // sounds are never live
    EXPECT_EQ(resolved.values.at(tone->opaque())->opaqueValue(), tone->opaque());
    EXPECT_EQ(resolved.failures.size(), 3u);
}

TEST_F(ImportTest, DataFilesMustBeJSONAndModelsAreCopied) {
    writeFile(folder / "list.json", R"({"items":[1,2,3]})");
    writeFile(folder / "broken.json", R"({"items":[1,2)");
    writeFile(folder / "shape.dae", "<COLLADA/>");
    const KEProspectiveResourceRef list = fileResource(folder / "list.json", true);
    const KEProspectiveResourceRef shape = fileResource(folder / "shape.dae", true);
    KELogCapture log;
    const KEResolvedResources resolved = resolve({list, fileResource(folder / "broken.json"), shape});
    ASSERT_EQ(resolved.infos.size(), 2u);
    EXPECT_EQ(log.count("JSON parse error: "), 1u);
    const KEResourceInfoRef data = resolved.infos[0]->opaque() == list->opaque() ? resolved.infos[0] : resolved.infos[1];
    const KEResourceInfoRef model = resolved.infos[0]->opaque() == list->opaque() ? resolved.infos[1] : resolved.infos[0];
    EXPECT_EQ(data->type(), KEResourceType::DataFile);
    EXPECT_TRUE(data->hasURLForType(KEResourceURLType::Bookmark));
    EXPECT_EQ(data->name(), "list.json");
    EXPECT_EQ(model->type(), KEResourceType::Model);
    EXPECT_FALSE(model->hasURLForType(KEResourceURLType::Bookmark));
    EXPECT_EQ(fileBytes(*model->URLForType(KEResourceURLType::File)), "<COLLADA/>");
    const KEValueRef dataValue = resolved.values.at(list->opaque());
    EXPECT_EQ(dataValue->type(), KEValueType::Unstructured);
}

TEST_F(ImportTest, ResolvedResourcesUploadAndReachTheEngine) {
    writeFile(folder / "photo.png", kelvo::testing::makeImageData(16, 8, "png"));
    writeFile(folder / "list.json", "[1, 2]");
    ASSERT_TRUE(kelvo::testing::writeVideo(folder / "clip.mp4", 32, 32, 0.5));
    ASSERT_TRUE(kelvo::testing::writeSound(folder / "tone.wav", 0.25));
    const KEResolvedResources resolved =
        resolve({fileResource(folder / "photo.png"), fileResource(folder / "list.json"),
                 fileResource(folder / "clip.mp4"), fileResource(folder / "tone.wav")});
    ASSERT_EQ(resolved.infos.size(), 4u);
    const KEResourceUploadBatch batch = upload(resolved.infos);
    ASSERT_EQ(batch.uploaded.size(), 4u);
    for (const KEResourceInfoRef& info : resolved.infos) {
        EXPECT_NE(manager->resourceInfoForOpaque(info->opaque()), nullptr);
        if (info->type() != KEResourceType::DataFile) { // the engine answers no data files
            EXPECT_EQ(engineResource(info->opaque()).id, info->opaque()) << info->description();
        }
    }
}

} // namespace
