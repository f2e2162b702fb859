#include "Resources/KEResourceUploads.h"

#include "Resources/KEContentTypes.h"

#include "KEResourceTestFixture.h"
#include "KEResourceTestMedia.h"

#include "Model/KEIdentifier.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using kelvo::testing::ResourceManagerFixture;
namespace engine = kelvo::engine;

using UploadsTest = ResourceManagerFixture;

template <class T> struct Answer {
    std::shared_ptr<std::promise<KEResult<T>>> promise = std::make_shared<std::promise<KEResult<T>>>();
    std::function<void(KEResult<T>)> completion() {
        return [promise = promise](KEResult<T> result) { promise->set_value(std::move(result)); };
    }
    KEResult<T> get() {
        std::future<KEResult<T>> future = promise->get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return future.get();
    }
};

TEST_F(UploadsTest, AnImageReachesTheEngineWithItsFilesAndIsLogged) {
    kelvo::testing::writeFile(cache + "/42.png", kelvo::testing::makeImageData(4, 3, "png"));
    KELogCapture log;
    Answer<KEUploadedResource> answer;
    KEResourceUploads::uploadImage(bridge,
                                   {42, "42.png", std::nullopt, std::string(KEContentTypePNG), {1024.4, 768.6}, 2.0,
                                    "photo.png", 0},
                                   answer.completion());
    KEResult<KEUploadedResource> uploaded = answer.get();
    ASSERT_TRUE(uploaded.ok());
    EXPECT_EQ(uploaded.value().opaque, 42u);
    EXPECT_EQ(uploaded.value().name, "photo.png");
    EXPECT_EQ(log.count("uploaded image <1024 769> to id: 42"), 1u);

    const engine::WireEditorGetResourceResponse held = engineResource(42);
    EXPECT_EQ(held.id, 42u);
    EXPECT_EQ(held.type, engine::WireResourceType::Image);
    EXPECT_EQ(held.image.format, engine::ImageFormatPNG);
    EXPECT_EQ(held.image.file.cacheFileName, "42.png");
    EXPECT_EQ(held.image.bookmark.type, engine::ResourceFileType::None);
}

TEST_F(UploadsTest, VideoSizesAreTruncatedAndContainersComeFromTheExtension) {
    const std::pair<const char*, engine::MediaContainer> rows[] = {{"MP4", engine::MediaContainerMP4},
                                                                   {"mkv", engine::MediaContainerNone}};
    std::uint64_t opaque = 100;
    for (const auto& [type, container] : rows) {
        Answer<KEUploadedResource> answer;
        KEResourceUploads::uploadVideo(bridge,
                                       {++opaque, "clip.mp4", std::nullopt, "clip.preview.png", type,
                                        {1919.9, 1080.2}, 3.5, "clip", 0},
                                       answer.completion());
        ASSERT_TRUE(answer.get().ok());
        const engine::WireEditorGetResourceResponse held = engineResource(opaque);
        EXPECT_EQ(held.type, engine::WireResourceType::Video);
        EXPECT_EQ(held.video.width, 1919u);
        EXPECT_EQ(held.video.height, 1080u);
        EXPECT_EQ(held.video.container, container) << type;
        EXPECT_EQ(held.video.preview.type, engine::ResourceFileType::Preview);
        EXPECT_EQ(held.video.bookmark.type, engine::ResourceFileType::None);
    }
}

TEST_F(UploadsTest, NewResourcesGetUniqueNamesAndReplacementsKeepTheirs) {
    std::vector<std::optional<std::string>> names;
    for (const std::uint64_t replacing : {0ull, 0ull, 7ull}) {
        Answer<KEUploadedResource> answer;
        KEResourceUploads::uploadSound(bridge, {KEIdentifierCreate(), "tone.wav", std::nullopt, "wav", 1.0, "tone", replacing},
                                       answer.completion());
        KEResult<KEUploadedResource> uploaded = answer.get();
        ASSERT_TRUE(uploaded.ok());
        names.push_back(uploaded.value().name);
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(names[2], "tone");
}

TEST_F(UploadsTest, InfosTravelAsTheirKindWithTheirFileNames) {
    const KEResourceInfoRef data = KEResourceInfo::newWithOpaque(
        77, KEResourceType::DataFile, 0, {}, 0, 0, "list.txt", std::nullopt,
        {{KEResourceURLType::File, "/elsewhere/77.txt"}, {KEResourceURLType::Bookmark, "/elsewhere/77.bookmark"}});
    Answer<KEResourceInfoRef> answer;
    KEResourceUploads::uploadResourceInfo(bridge, data, 0, answer.completion());
    KEResult<KEResourceInfoRef> uploaded = answer.get();
    ASSERT_TRUE(uploaded.ok());
    EXPECT_EQ(uploaded.value()->opaque(), 77u);
    EXPECT_EQ(uploaded.value()->name(), "list.txt");

    const KEResourceInfoRef model =
        KEResourceInfo::newWithOpaque(78, KEResourceType::Model, 0, {}, 0, 0, "shape.dae", std::nullopt,
                                      {{KEResourceURLType::File, "/elsewhere/78.dae"}});
    Answer<KEResourceInfoRef> modelAnswer;
    KEResourceUploads::uploadResourceInfo(bridge, model, 0, modelAnswer.completion());
    ASSERT_TRUE(modelAnswer.get().ok());
    const engine::WireEditorGetResourceResponse held = engineResource(78);
    EXPECT_EQ(held.type, engine::WireResourceType::Model);
    EXPECT_EQ(held.model.file.cacheFileName, "78.dae");
}

TEST_F(UploadsTest, AMissingOwnFileFailsAtOnceAndSendsNothing) {
    bool called = false;
    KEResourceUploads::uploadImage(bridge, {5, std::nullopt, std::nullopt, "public.png", {}, 1, "x", 0},
                                   [&called](KEResult<KEUploadedResource> result) {
                                       called = true;
                                       EXPECT_FALSE(result.ok());
                                   });
    EXPECT_TRUE(called);
    const KEResourceInfoRef info =
        KEResourceInfo::newWithOpaque(6, KEResourceType::Image, 3, {}, 1, 0, "x", std::nullopt, {});
    called = false;
    KEResourceUploads::uploadResourceInfo(bridge, info, 0, [&called](KEResult<KEResourceInfoRef> result) {
        called = true;
        EXPECT_FALSE(result.ok());
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(engineResource(5).id, 0u);
    EXPECT_EQ(engineResource(6).id, 0u);
}

TEST_F(UploadsTest, ADroppedUploadCompletesWithAnError) {
    // The engine queue is held so that both uploads are still waiting for their answers when dropped.
    bridge->engineQueue().async([] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); });
    Answer<KEUploadedResource> invalidated;
    KEResourceUploads::uploadModel(bridge, {9, "9.dae", "shape"}, invalidated.completion());
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // the request waits on the engine queue
    bridge->invalidate();
    Answer<KEUploadedResource> released;
    KEResourceUploads::uploadModel(bridge, {10, "10.dae", "shape"}, released.completion());
    bridge.reset();
    for (Answer<KEUploadedResource>* answer : {&invalidated, &released}) {
        KEResult<KEUploadedResource> result = answer->get();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().domain, engineErrorDomain);
    }
}

TEST_F(UploadsTest, WithoutABridgeTheUploadCompletesWithAnError) {
    Answer<KEUploadedResource> answer;
    KEResourceUploads::uploadModel(nullptr, {11, "11.dae", "shape"}, answer.completion());
    EXPECT_FALSE(answer.get().ok());
}

} // namespace
