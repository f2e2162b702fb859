#include "Resources/KEResourceManager.h"

#include "KEResourceTestFixture.h"
#include "KEResourceTestMedia.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <QImageReader>

#include <map>
#include <set>
#include <string>

#include "Resources/KEFileTracker.h"

#include <future>
#include <thread>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

// Waits until the manager's file tracker has run what was handed to it (watches started, for one).
class KEResourceManagerTestAccess {
  public:
    static void settleTracker(KEResourceManager& manager) {
        std::promise<void> done;
        manager.fileTracker_->performBlockOnThread([&done] { done.set_value(); });
        done.get_future().wait();
    }
};

namespace {

using kelvo::testing::ResourceManagerFixture;
using kelvo::testing::waitUntil;
using kelvo::testing::writeFile;

// Live files are reported about a second after they change; these tests wait for that.
class LiveResourceTest : public ResourceManagerFixture {
  protected:
    // Imports and uploads the file as a live resource; its registered info.
    KEResourceInfoRef importLive(const std::string& path) {
        const KEResolvedResources resolved = resolve({KEProspectiveResource::resourceWithURL(path, true)});
        EXPECT_EQ(resolved.infos.size(), 1u);
        if (resolved.infos.empty()) {
            return nullptr;
        }
        const KEResourceUploadBatch batch = upload(resolved.infos);
        EXPECT_EQ(batch.uploaded.size(), 1u);
        KEResourceManagerTestAccess::settleTracker(*manager);
        return batch.uploaded.empty() ? nullptr : manager->resourceInfoForOpaque(batch.uploaded[0]->opaque());
    }

    // Waits for the registry to hold a new version in place of `old`.
    KEResourceInfoRef waitForReplacement(const KEResourceInfoRef& old) {
        KEResourceInfoRef replacement;
        waitUntil(
            [&] {
                onQueue([] {});
                if (manager->resourceInfoForOpaque(old->opaque())) {
                    return false;
                }
                replacement = latestVersion();
                return replacement != nullptr;
            },
            15.0);
        onQueue([] {});
        KEResourceManagerTestAccess::settleTracker(*manager); // the new version is watched
        return replacement;
    }

    // The registered info whose opaque is not among those seen so far.
    KEResourceInfoRef latestVersion() {
        const std::string description = manager->debugDescription();
        std::size_t at = 0;
        while ((at = description.find("\n    ", at)) != std::string::npos) {
            at += 5;
            const std::uint64_t opaque = std::stoull(description.substr(at));
            if (seen.insert(opaque).second) {
                return manager->resourceInfoForOpaque(opaque);
            }
        }
        return nullptr;
    }

    std::set<std::uint64_t> seen;
};

TEST_F(LiveResourceTest, AChangedImageIsReuploadedOnceUnderANewOpaque) {
    document->url = folder / "Doc.kelvo";
    writeFile(folder / "art@2x.png", kelvo::testing::makeImageData(10, 10, "png"));
    const KEResourceInfoRef original = importLive(folder / "art@2x.png");
    ASSERT_NE(original, nullptr);
    seen.insert(original->opaque());
    ASSERT_TRUE(original->hasURLForType(KEResourceURLType::Bookmark));

    KELogCapture log;
    writeFile(folder / "art@2x.png", kelvo::testing::makeImageData(12, 6, "png"));
    const KEResourceInfoRef updated = waitForReplacement(original);
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->size(), (KESize{12, 6}));
    EXPECT_EQ(updated->scale(), 2.0);
    EXPECT_EQ(updated->name(), "art@2x.png");
    EXPECT_EQ(updated->URLForType(KEResourceURLType::File), folder / "art@2x.png"); // the linked file itself
    EXPECT_TRUE(updated->hasURLForType(KEResourceURLType::Bookmark));
    EXPECT_EQ(document->changeCount(), 1);
    EXPECT_EQ(log.count("uploaded image <12 6> to id: " + std::to_string(updated->opaque())), 1u);
    // The engine holds the new version; the new preview is there already.
    EXPECT_EQ(engineResource(updated->opaque()).id, updated->opaque());
    ASSERT_NE(manager->previewImageForOpaque(updated->opaque()), nullptr);
    EXPECT_EQ(manager->previewImageForOpaque(updated->opaque())->width(), 12);

    // Touching the file without changing its bytes uploads nothing.
    writeFile(folder / "art@2x.png", kelvo::testing::makeImageData(12, 6, "png"));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    onQueue([] {});
    EXPECT_NE(manager->resourceInfoForOpaque(updated->opaque()), nullptr);
    EXPECT_EQ(latestVersion(), nullptr);
    EXPECT_EQ(log.count("uploaded image"), 1u);
}

TEST_F(LiveResourceTest, ARenamedFileIsFollowedEvenWithTheSameBytes) {
    writeFile(folder / "logo.png", kelvo::testing::makeImageData(10, 10, "png"));
    const KEResourceInfoRef original = importLive(folder / "logo.png");
    ASSERT_NE(original, nullptr);
    seen.insert(original->opaque());
    std::filesystem::rename(folder / "logo.png", folder / "logo-renamed.png");
    const KEResourceInfoRef updated = waitForReplacement(original);
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->URLForType(KEResourceURLType::File), folder / "logo-renamed.png");
    EXPECT_EQ(updated->scale(), 1.0); // no scale in the name: 1, not the device's
}

TEST_F(LiveResourceTest, ADataFileThatStopsBeingJSONIsReportedAndKeptThenFollowedAgain) {
    writeFile(folder / "feed.json", R"({"n":1})");
    const KEResourceInfoRef original = importLive(folder / "feed.json");
    ASSERT_NE(original, nullptr);
    seen.insert(original->opaque());

    writeFile(folder / "feed.json", R"({"n":)");
    ASSERT_TRUE(waitUntil([this] { return document->errorCount() > 0; }, 15.0));
    onQueue([] {});
    KEResourceManagerTestAccess::settleTracker(*manager);
    EXPECT_NE(manager->resourceInfoForOpaque(original->opaque()), nullptr);

    writeFile(folder / "feed.json", R"({"n":2})");
    const KEResourceInfoRef updated = waitForReplacement(original);
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->type(), KEResourceType::DataFile);
    EXPECT_EQ(updated->URLForType(KEResourceURLType::File), cache + "/" + std::to_string(updated->opaque()) + ".json");
}

TEST_F(LiveResourceTest, ALinkThatStopsResolvingIsReportedAndRetriedWhenTheFileComesBack) {
    writeFile(folder / "pic.png", kelvo::testing::makeImageData(10, 10, "png"));
    const KEResourceInfoRef original = importLive(folder / "pic.png");
    ASSERT_NE(original, nullptr);
    seen.insert(original->opaque());

    std::filesystem::remove(folder / "pic.png");
    ASSERT_TRUE(waitUntil([this] { return document->errorCount() > 0; }, 15.0));
    onQueue([] {});
    KEResourceManagerTestAccess::settleTracker(*manager);
    EXPECT_NE(manager->resourceInfoForOpaque(original->opaque()), nullptr); // keeps its last version

    writeFile(folder / "pic.png", kelvo::testing::makeImageData(20, 10, "png"));
    const KEResourceInfoRef updated = waitForReplacement(original);
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->size(), (KESize{20, 10}));
}

TEST_F(LiveResourceTest, ALinkMadeHereIsFollowedAndItsBookmarkKept) {
    writeFile(folder / "mine.png", kelvo::testing::makeImageData(10, 10, "png"));
    const KEResourceInfoRef mine = importLive(folder / "mine.png");
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(manager->linksAwaitingConsent().empty());
    EXPECT_EQ(manager->followedBookmarkFileNames(),
              std::set<std::string>{std::to_string(mine->opaque()) + ".bookmark"});
}

// A bookmark this program did not write (a stranger's document, a paste) names a file the user never chose:
// the file is neither watched nor read until the user agrees.
TEST_F(LiveResourceTest, ALinkThatArrivesIsHeldUntilTheUserAgrees) {
    const std::filesystem::path package = std::filesystem::path(folder / "package");
    std::filesystem::create_directories(package);
    writeFile(folder / "secret.png", kelvo::testing::makeImageData(10, 10, "png"));
    writeFile(package / "photo.png", kelvo::testing::makeImageData(4, 4, "png"));
    writeFile(package / "photo.png.bookmark", nlohmann::json{{"path", folder / "secret.png"}}.dump());
    const KEResourceUploadBatch batch = upload({KEResourceInfo::newWithOpaque(
        77, KEResourceType::Image, 0, {4, 4}, 1, 0, "photo.png", std::nullopt,
        {{KEResourceURLType::File, (package / "photo.png").string()},
         {KEResourceURLType::Bookmark, (package / "photo.png.bookmark").string()}})});
    ASSERT_EQ(batch.uploaded.size(), 1u);
    KEResourceManagerTestAccess::settleTracker(*manager);
    const KEResourceInfoRef held = manager->resourceInfoForOpaque(batch.uploaded[0]->opaque());
    ASSERT_NE(held, nullptr);
    seen.insert(held->opaque());
    const std::vector<KEResourceManager::HeldLink> links = manager->linksAwaitingConsent();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].resource, "photo.png");
    EXPECT_EQ(links[0].file, folder / "secret.png");
    EXPECT_TRUE(manager->followedBookmarkFileNames().empty());

    writeFile(folder / "secret.png", kelvo::testing::makeImageData(12, 6, "png"));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    onQueue([] {});
    EXPECT_EQ(latestVersion(), nullptr);
    EXPECT_EQ(document->changeCount(), 0);
    EXPECT_EQ(document->errorCount(), 0u);

    manager->followLinksAwaitingConsent();
    onQueue([] {});
    KEResourceManagerTestAccess::settleTracker(*manager);
    EXPECT_TRUE(manager->linksAwaitingConsent().empty());
    EXPECT_EQ(manager->followedBookmarkFileNames().size(), 1u);
    writeFile(folder / "secret.png", kelvo::testing::makeImageData(20, 10, "png"));
    const KEResourceInfoRef updated = waitForReplacement(held);
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->size(), (KESize{20, 10}));
    // The new version's bookmark was written here.
    EXPECT_EQ(manager->followedBookmarkFileNames(),
              std::set<std::string>{std::to_string(updated->opaque()) + ".bookmark"});
}

// A held link is shown by the one file that following it reads, and following reads that file alone: a
// bookmark's "relative" path beside the document is what is shown when it has one (not its "path"), and
// neither its other name nor a file of the same inode in the named folder is read.
TEST_F(LiveResourceTest, AHeldLinkShowsTheFileThatFollowingReadsAndReadsNoOther) {
    const std::filesystem::path root = std::filesystem::path(folder / "package").parent_path();
    const std::filesystem::path package = root / "package";
    std::filesystem::create_directories(package);
    std::filesystem::create_directories(root / "outside");
    std::filesystem::create_directories(root / "named");
    document->url = (root / "Doc.lattix").string();
    writeFile(root / "outside" / "secret.png", kelvo::testing::makeImageData(10, 10, "png"));
    writeFile(root / "named" / "renamed.png", kelvo::testing::makeImageData(10, 10, "png"));
    struct stat renamed {};
    ASSERT_EQ(::stat((root / "named" / "renamed.png").string().c_str(), &renamed), 0);
    writeFile(package / "photo.png", kelvo::testing::makeImageData(4, 4, "png"));
    writeFile(package / "photo.png.bookmark",
              nlohmann::json{{"path", "/nonexistent/secret.png"}, {"relative", "outside/secret.png"}}.dump());
    writeFile(package / "other.png", kelvo::testing::makeImageData(4, 4, "png"));
    // Names a file that is gone, and the inode of another in its folder.
    writeFile(package / "other.png.bookmark",
              nlohmann::json{{"path", (root / "named" / "gone.png").string()},
                             {"inode", static_cast<std::uint64_t>(renamed.st_ino)},
                             {"device", static_cast<std::uint64_t>(renamed.st_dev)}}
                  .dump());
    const auto held = [&](std::uint64_t opaque, const char* name) {
        return KEResourceInfo::newWithOpaque(
            opaque, KEResourceType::Image, 0, {4, 4}, 1, 0, name, std::nullopt,
            {{KEResourceURLType::File, (package / name).string()},
             {KEResourceURLType::Bookmark, (package / (std::string(name) + ".bookmark")).string()}});
    };
    const KEResourceUploadBatch batch = upload({held(78, "photo.png"), held(79, "other.png")});
    ASSERT_EQ(batch.uploaded.size(), 2u);
    KEResourceManagerTestAccess::settleTracker(*manager);
    KEResourceInfoRef photo;
    for (const KEResourceInfoRef& info : batch.uploaded) {
        seen.insert(info->opaque());
        if (info->name() == "photo.png") {
            photo = manager->resourceInfoForOpaque(info->opaque());
        }
    }
    ASSERT_NE(photo, nullptr);
    std::map<std::string, std::string> shown;
    for (const KEResourceManager::HeldLink& link : manager->linksAwaitingConsent()) {
        shown[link.resource] = link.file;
    }
    EXPECT_EQ(shown,
              (std::map<std::string, std::string>{{"photo.png", (root / "outside" / "secret.png").string()},
                                                  {"other.png", (root / "named" / "gone.png").string()}}));

    manager->followLinksAwaitingConsent();
    onQueue([] {});
    KEResourceManagerTestAccess::settleTracker(*manager);
    // The shown file is followed; the other link's file is not there, and the renamed one is not read.
    ASSERT_TRUE(waitUntil([this] { return document->errorCount() > 0; }, 15.0));
    EXPECT_NE(
        document->reportedErrors().front().message.find("The linked file of other.png cannot be found."),
        std::string::npos)
        << document->reportedErrors().front().message;
    writeFile(root / "named" / "renamed.png", kelvo::testing::makeImageData(30, 10, "png"));
    writeFile(root / "outside" / "secret.png", kelvo::testing::makeImageData(20, 10, "png"));
    const KEResourceInfoRef updated = waitForReplacement(photo);
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->size(), (KESize{20, 10}));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    onQueue([] {});
    EXPECT_EQ(latestVersion(), nullptr) << "a file that was not shown was read";
}

// The image reader's allocation limit refuses the new version: it is reported as too large, not as no
// image at all, and the resource keeps its last version.
TEST_F(LiveResourceTest, AnImageTooLargeForTheReaderIsReportedAsTooLarge) {
    writeFile(folder / "big.png", kelvo::testing::makeImageData(10, 10, "png"));
    const KEResourceInfoRef original = importLive(folder / "big.png");
    ASSERT_NE(original, nullptr);
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1); // megabytes: a 1024 x 512 image decodes into two
    writeFile(folder / "big.png", kelvo::testing::makeImageData(1024, 512, "png"));
    const bool reported = waitUntil([this] { return document->errorCount() > 0; }, 15.0);
    QImageReader::setAllocationLimit(limit);
    ASSERT_TRUE(reported);
    const KEError error = document->reportedErrors().front();
    EXPECT_NE(error.message.find("big.png is too large an image to be read."), std::string::npos)
        << error.message;
    onQueue([] {});
    EXPECT_NE(manager->resourceInfoForOpaque(original->opaque()), nullptr);
}

} // namespace
