#include "Resources/KEResourceManager.h"

#include "Resources/KEContentTypes.h"

#include "KEResourceTestFixture.h"
#include "KEResourceTestMedia.h"

#include "Outcome/KELog.h"

#include "Docstore/KDocument.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

namespace {

using kelvo::testing::ResourceManagerFixture;
using kelvo::testing::writeFile;
namespace engine = kelvo::engine;

using ResourceManagerTest = ResourceManagerFixture;

KEResourceInfoRef imageInfo(std::uint64_t opaque, const std::string& path, std::string name = "photo.png") {
    return KEResourceInfo::newWithOpaque(opaque, KEResourceType::Image, 3, {4, 3}, 1, 0, std::move(name),
                                         std::nullopt, {{KEResourceURLType::File, path}});
}

TEST_F(ResourceManagerTest, ResourcesAlreadyInTheEngineAreRegisteredAndNamed) {
    const KEResourceInfoRef info = imageInfo(5, cache + "/5.png", "engine name.png");
    manager->addResourcesAlreadyInEngine({info});
    onQueue([] {});
    EXPECT_EQ(manager->resourceInfoForOpaque(5), info);
    EXPECT_EQ(manager->tooltipForResource(5), "engine name.png");
    EXPECT_EQ(manager->tooltipForResource(6), std::nullopt);
    EXPECT_EQ(manager->resourceInfoForOpaque(6), nullptr);
    EXPECT_NE(manager->debugDescription().find("engine name.png"), std::string::npos);
}

TEST_F(ResourceManagerTest, UploadingAnEmptyListCompletesAtOnce) {
    bool called = false;
    manager->uploadResourcesToEngine({}, [&called](KEResourceUploadBatch batch) {
        called = true;
        EXPECT_TRUE(batch.uploaded.empty());
    });
    EXPECT_TRUE(called);
}

TEST_F(ResourceManagerTest, UploadsRegisterTheInfosUnderTheEngineNamesOnceEveryReplyCame) {
    std::vector<KEResourceInfoRef> infos;
    for (std::uint64_t opaque = 1; opaque <= 3; ++opaque) {
        writeFile(cache + "/" + std::to_string(opaque) + ".png", kelvo::testing::makeImageData(4, 3, "png"));
        infos.push_back(imageInfo(opaque, cache + "/" + std::to_string(opaque) + ".png"));
    }
    const KEResourceUploadBatch batch = upload(infos);
    ASSERT_EQ(batch.uploaded.size(), 3u);
    EXPECT_TRUE(batch.errors.empty());
    std::set<std::string> names;
    for (const KEResourceInfoRef& uploaded : batch.uploaded) {
        names.insert(uploaded->name().value_or(""));
        EXPECT_EQ(manager->resourceInfoForOpaque(uploaded->opaque()), uploaded);
        EXPECT_EQ(engineResource(uploaded->opaque()).id, uploaded->opaque());
    }
    EXPECT_EQ(names.size(), 3u); // one name each, made unique by the engine
}

TEST_F(ResourceManagerTest, FilesFromElsewhereAreCopiedIntoTheCacheFolderUnderTheirNames) {
    std::filesystem::create_directories(folder / "other");
    writeFile(folder / "other/9.png", kelvo::testing::makeImageData(4, 3, "png"));
    const KEResourceUploadBatch batch = upload({imageInfo(9, folder / "other/9.png")});
    ASSERT_EQ(batch.uploaded.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(cache + "/9.png"));
    EXPECT_EQ(engineResource(9).image.file.cacheFileName, "9.png");

    const auto map = manager->fileURLMapForResourceInfo(*imageInfo(9, cache + "/9.png"));
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0].first, map[0].second); // a file already in the cache folder maps to itself
}

TEST_F(ResourceManagerTest, AFileInsideAZippedDocumentIsWrittenFromTheArchive) {
    std::filesystem::create_directories(folder / "pack/resources");
    writeFile(folder / "pack/graph", "_version: 112\n");
    writeFile(folder / "pack/resources/31.png", kelvo::testing::makeImageData(5, 5, "png"));
    const std::string command = "cd '" + (folder / "pack") + "' && zip -qr ../Doc.lattix graph resources";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const KEResourceInfoRef info =
        KEResourceInfo::newWithOpaque(31, KEResourceType::Image, 3, {5, 5}, 1, 0, "31.png",
                                      std::string(KDocumentTypeZipComposition),
                                      {{KEResourceURLType::File, folder / "Doc.lattix/resources/31.png"}});
    const KEResourceUploadBatch batch = upload({info});
    ASSERT_EQ(batch.uploaded.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(cache + "/31.png"), std::filesystem::file_size(folder / "pack/resources/31.png"));
}

TEST_F(ResourceManagerTest, UnusableFilesFailTheirResourceWithAReportedErrorAndRegisterNothing) {
    writeFile(folder / "fake.png", "not an image at all");
    writeFile(cache + "/good.png", kelvo::testing::makeImageData(2, 2, "png"));
    std::filesystem::create_directories(folder / "a-folder.png");
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    const std::vector<KEResourceInfoRef> infos = {
        imageInfo(1, cache + "/missing.png"),     // no cache file and nowhere to copy it from
        imageInfo(2, folder / "fake.png"),        // copied, but not an image
        imageInfo(3, folder / "a-folder.png"),    // not a regular file
        imageInfo(4, folder / "pipe.png"),        // not a regular file
        imageInfo(5, folder / "nowhere/x.png"),   // the copy fails
        imageInfo(6, cache + "/good.png"),
    };
    KELogCapture log;
    const KEResourceUploadBatch batch = upload(infos);
    ASSERT_EQ(batch.uploaded.size(), 1u);
    EXPECT_EQ(batch.uploaded[0]->opaque(), 6u);
    EXPECT_EQ(batch.errors.size(), 5u);
    EXPECT_EQ(document->errorCount(), 5u);
    for (std::uint64_t opaque = 1; opaque <= 5; ++opaque) {
        EXPECT_EQ(manager->resourceInfoForOpaque(opaque), nullptr) << opaque;
        EXPECT_EQ(engineResource(opaque).id, 0u) << opaque;
    }
    EXPECT_GE(log.count("Failed to copy resource from"), 1u);
}

TEST_F(ResourceManagerTest, EveryManagersQueuePassesTheQueueCheckAndOtherThreadsDoNot) {
    kelvo::dispatch::SerialQueue otherQueue("other");
    const auto other = KEResourceManager::create(otherQueue, nullptr);
    bool onFirst = false;
    bool onSecond = false;
    queue.sync([&onFirst] { onFirst = KEResourceManager::isOnResourceQueue(); });
    otherQueue.sync([&onSecond] { onSecond = KEResourceManager::isOnResourceQueue(); });
    EXPECT_TRUE(onFirst);
    EXPECT_TRUE(onSecond);
    EXPECT_FALSE(KEResourceManager::isOnResourceQueue());
}

TEST_F(ResourceManagerTest, GettersAnswerWhileTheQueueIsBusy) {
    manager->addResourcesAlreadyInEngine({imageInfo(8, cache + "/8.png")});
    onQueue([] {});
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    queue.async([released] { released.wait(); });
    // From the main thread and from the busy queue's point of view: no getter waits for the queue.
    EXPECT_NE(manager->resourceInfoForOpaque(8), nullptr);
    EXPECT_EQ(manager->previewURLForVideo(8), cache + "/8.png");
    EXPECT_EQ(manager->previewImageForOpaque(8), nullptr); // no file: no preview, and no wait
    release.set_value();
    onQueue([] {});
}

// ======== Cache files

TEST_F(ResourceManagerTest, CacheFilesAreNamedByOpaqueAndExtension) {
    EXPECT_EQ(manager->fileURLForID(42, "png"), cache + "/42.png");
    EXPECT_EQ(manager->fileURLForID(42, "preview.png"), cache + "/42.preview.png");
    EXPECT_EQ(manager->fileURLForID(42, ""), cache + "/42.");
    KELogCapture log;
    EXPECT_EQ(manager->fileURLForID(42, std::nullopt), std::nullopt);
    EXPECT_EQ(log.count("Cannot reference cached file without an extension."), 1u);
}

TEST_F(ResourceManagerTest, CopiesKeepTheSourceExtensionAndNeverReplaceAFile) {
    writeFile(folder / "Clip.MOV", "movie");
    KELogCapture log;
    EXPECT_EQ(manager->copyFileURLToCacheForID(folder / "Clip.MOV", 42, std::nullopt), "42.MOV");
    EXPECT_EQ(log.count("Copying " + (folder / "Clip.MOV") + " to " + cache + "/42.MOV: 1"), 1u);
    EXPECT_EQ(manager->copyFileURLToCacheForID(folder / "Clip.MOV", 42, std::nullopt), std::nullopt);
    EXPECT_EQ(log.count(cache + "/42.MOV: 0"), 1u);

    EXPECT_EQ(manager->writeDataToCacheForID(KEData{1, 2, 3}, 43, "bookmark"), "43.bookmark");
    ASSERT_NE(manager->readDataFromCacheForID(43, "bookmark"), nullptr);
    EXPECT_EQ(*manager->readDataFromCacheForID(43, "bookmark"), (KEData{1, 2, 3}));
    EXPECT_EQ(manager->readDataFromCacheForID(44, "bookmark"), nullptr);
    EXPECT_EQ(log.count("Writing data to " + cache + "/43.bookmark: 1"), 1u);
}

TEST_F(ResourceManagerTest, BookmarksFindTheFileAfterARenameInItsFolderAndOnlyRegularFiles) {
    document->url = folder / "Doc.kelvo";
    writeFile(folder / "linked.json", "{}");
    const std::optional<KEData> bookmark = manager->bookmarkDataForFileURL(folder / "linked.json");
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(manager->fileURLForBookmarkData(*bookmark), folder / "linked.json");
    std::filesystem::rename(folder / "linked.json", folder / "renamed.json");
    EXPECT_EQ(manager->fileURLForBookmarkData(*bookmark), folder / "renamed.json");
    std::filesystem::remove(folder / "renamed.json");
    EXPECT_EQ(manager->fileURLForBookmarkData(*bookmark), std::nullopt);

    std::filesystem::create_directories(folder / "dir");
    EXPECT_EQ(manager->bookmarkDataForFileURL(folder / "dir"), std::nullopt);
    const std::string toDevice = R"({"path":"/dev/zero"})";
    EXPECT_EQ(manager->fileURLForBookmarkData(KEData(toDevice.begin(), toDevice.end())), std::nullopt);
    EXPECT_EQ(manager->fileURLForBookmarkData(KEData{'x'}), std::nullopt);
}

// ======== Previews

TEST_F(ResourceManagerTest, PreviewsComeFromImagesAndVideoPreviewFilesOnly) {
    writeFile(cache + "/1.png", kelvo::testing::makeImageData(6, 4, "png"));
    writeFile(cache + "/2.preview.png", kelvo::testing::makeImageData(8, 2, "png"));
    writeFile(cache + "/2.mp4", "not looked at");
    writeFile(cache + "/3.wav", "sound");
    const auto info = [](std::uint64_t opaque, KEResourceType type, KEResourceInfo::URLsForType urls) {
        return KEResourceInfo::newWithOpaque(opaque, type, 0, {}, 1, 0, "r", std::nullopt, std::move(urls));
    };
    manager->addResourcesAlreadyInEngine({
        info(1, KEResourceType::Image, {{KEResourceURLType::File, cache + "/1.png"}}),
        info(2, KEResourceType::Video,
             {{KEResourceURLType::File, cache + "/2.mp4"}, {KEResourceURLType::Preview, cache + "/2.preview.png"}}),
        info(3, KEResourceType::Sound, {{KEResourceURLType::File, cache + "/3.wav"}}),
        info(4, KEResourceType::Video, {{KEResourceURLType::File, cache + "/2.mp4"}}),
        info(5, KEResourceType::DataFile, {{KEResourceURLType::File, cache + "/1.png"}}),
    });
    onQueue([] {});
    const KEImageRef image = manager->previewImageForOpaque(1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 6);
    const KEImageRef video = manager->previewImageForOpaque(2);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width(), 8);
    EXPECT_EQ(manager->previewImageForOpaque(3), nullptr);
    EXPECT_EQ(manager->previewImageForOpaque(4), nullptr); // a video without a preview file
    EXPECT_EQ(manager->previewImageForOpaque(5), nullptr);
    EXPECT_EQ(manager->previewImageForOpaque(99), nullptr);

    onQueue([] {}); // the decoded previews are stored through the queue
    EXPECT_EQ(manager->previewImageForOpaque(1), image);
}

TEST_F(ResourceManagerTest, ConcurrentRequestsForOnePreviewBothGetAnImage) {
    writeFile(cache + "/1.png", kelvo::testing::makeImageData(6, 4, "png"));
    manager->addResourcesAlreadyInEngine({imageInfo(1, cache + "/1.png")});
    onQueue([] {});
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    queue.async([released] { released.wait(); }); // the stores wait behind this
    const KEImageRef first = manager->previewImageForOpaque(1);
    const KEImageRef second = manager->previewImageForOpaque(1);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    release.set_value();
    onQueue([] {});
    const KEImageRef cached = manager->previewImageForOpaque(1);
    EXPECT_TRUE(cached == first || cached == second);
    EXPECT_EQ(manager->previewImageForOpaque(1), cached);
}

} // namespace
