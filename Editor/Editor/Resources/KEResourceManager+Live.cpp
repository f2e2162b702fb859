// Live resources: files the user chose to keep linked. The manager keeps a bookmark of each and watches it;
// when the file changes, it is read again on the file tracker's thread, checked, and, when its bytes differ
// (or it moved), written under a new opaque and sent to the engine as the replacement of the old resource.
//
// Reports that come while an update of a resource runs are counted: only the report that starts the count
// starts an update, and when more came meanwhile one more pass runs after it, so that updates never overlap
// and the file's last state always arrives. Only images and data files are followed. A file that cannot be
// found, cannot be read or no longer holds content of its kind is reported; the resource keeps its last
// version and the next change of the file tries again.
//
// Only links whose bookmark this program wrote are followed at once. A document (or a paste) can bring a
// bookmark naming any file: such a link is held, its file neither watched nor read, until the user agrees.

#include "Resources/KEResourceManager.h"

#include "Resources/KEContentTypes.h"
#include "Resources/KEDecodedImage.h"
#include "Resources/KEFileTracker.h"
#include "Resources/KEPreviewCache.h"
#include "Resources/KEResourceDocument.h"
#include "Resources/KEResourceFiles.h"
#include "Resources/KEResourceUploads.h"

#include "Model/KEIdentifier.h"

#include "Outcome/KELog.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/serial_queue.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdlib>
#include <utility>

namespace {

std::string lastPathComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void assertNotMain() {
    if (kelvo::dispatch::isMainThread()) {
        KELog("Must not be on main");
        std::abort();
    }
}

} // namespace

// ======== Counts

int KEResourceManager::incrementResourcePendingUpdateCount(const KEResourceInfo& info) {
    assertResourceQueue();
    return ++pendingUpdateCounts_[&info];
}

void KEResourceManager::resetResourcePendingUpdateCount(const KEResourceInfo& info) {
    assertResourceQueue();
    pendingUpdateCounts_.erase(&info);
}

bool KEResourceManager::resourceHasMultiplePendingUpdates(const KEResourceInfo& info) const {
    assertResourceQueue();
    const auto count = pendingUpdateCounts_.find(&info);
    return count != pendingUpdateCounts_.end() && count->second > 1;
}

// ======== Links that arrived

void KEResourceManager::holdArrivedLink(const KEResourceInfoRef& info) {
    assertResourceQueue();
    // The bookmark is the document's own file; what it names is neither opened nor looked for. The user is
    // shown the one file that following would read, and following reads that file alone (the bookmark's
    // other names, and a search of its folder, are for links made here).
    HeldLink link{info->name().value_or("a resource"), {}};
    if (KEResult<KEDataRef> bookmark =
            KEReadRegularFile(*info->URLForType(KEResourceURLType::Bookmark), 1 << 16)) {
        link.file = fileToFollowForBookmarkData(*bookmark.value()).value_or("");
    }
    KELog("Not following the linked file of " + link.resource + " until the user agrees.");
    std::lock_guard lock(linksMutex_);
    linksAwaitingConsent_[info->opaque()] = {info, std::move(link)};
}

std::vector<KEResourceManager::HeldLink> KEResourceManager::linksAwaitingConsent() const {
    std::lock_guard lock(linksMutex_);
    std::vector<HeldLink> links;
    for (const auto& [opaque, held] : linksAwaitingConsent_) {
        links.push_back(held.second);
    }
    return links;
}

void KEResourceManager::followLinksAwaitingConsent() {
    onQueue([](KEResourceManager& self) {
        std::map<std::uint64_t, std::pair<KEResourceInfoRef, HeldLink>> held;
        {
            // Followed from the moment they stop waiting: a save right after the user agreed keeps their
            // bookmarks, though the watches start below.
            std::lock_guard lock(self.linksMutex_);
            held.swap(self.linksAwaitingConsent_);
            for (const auto& [opaque, link] : held) {
                if (const auto bookmark = link.first->URLForType(KEResourceURLType::Bookmark)) {
                    self.followedBookmarkNames_[opaque] = lastPathComponent(*bookmark);
                }
            }
        }
        for (const auto& [opaque, link] : held) {
            if (self.resourceInfoForOpaque(opaque) == link.first) {
                self.startWatching(link.first, link.second.file);
            } else {
                std::lock_guard lock(self.linksMutex_);
                self.followedBookmarkNames_.erase(opaque);
            }
        }
    });
}

std::set<std::string> KEResourceManager::followedBookmarkFileNames() const {
    std::lock_guard lock(linksMutex_);
    std::set<std::string> names;
    for (const auto& [opaque, name] : followedBookmarkNames_) {
        names.insert(name);
    }
    return names;
}

// ======== Watching

void KEResourceManager::startWatching(const KEResourceInfoRef& info,
                                      const std::optional<std::string>& onlyFile) {
    assertResourceQueue();
    resetResourcePendingUpdateCount(*info);
    {
        std::lock_guard lock(linksMutex_);
        followedBookmarkNames_[info->opaque()] =
            lastPathComponent(*info->URLForType(KEResourceURLType::Bookmark));
    }
    KEResult<KEDataRef> bookmark = KEReadRegularFile(*info->URLForType(KEResourceURLType::Bookmark), 1 << 16);
    if (onlyFile) {
        // The updates and the end of the watch resolve this bookmark, which names the one file and nothing
        // to search for; an empty name finds no file.
        const std::string pinned = nlohmann::json{{"path", *onlyFile}}.dump();
        bookmark = std::make_shared<const KEData>(pinned.begin(), pinned.end());
    }
    const std::optional<std::string> file = bookmark ? fileURLForBookmarkData(*bookmark.value()) : std::nullopt;
    if (!file) {
        report(KEResourceError("The linked file of " + info->name().value_or("a resource") + " cannot be found.",
                               "The resource keeps its last version."));
        return;
    }
    KEResult<KEDataRef> contents = KEReadRegularFile(*file);
    KELiveResourceBookmark record;
    record.bookmarkData = *bookmark.value();
    if (contents) {
        record.md5sum = KEMD5(*contents.value());
    }
    resourceBookmarkByOpaque_[info->opaque()] = std::move(record);
    fileTracker_->startTrackingFileURL(*file, info->opaque(), [weak = weak_from_this(), info](const std::string& url) {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        self->consistencyQueue_.async([weak, info, url] {
            const auto manager = weak.lock();
            if (!manager) {
                return;
            }
            manager->updateLiveResource(info, url, [weak, info, url](KEResourceInfoRef newInfo,
                                                                     KELiveResourceBookmark record) {
                if (const auto owner = weak.lock()) {
                    owner->liveResourceDidUpdate(info, newInfo, url, std::move(record));
                }
            });
        });
    });
}

// ======== Updates

void KEResourceManager::updateLiveResource(const KEResourceInfoRef& info, const std::string& reportedURL,
                                           LiveCompletion completion) {
    assertResourceQueue();
    if (incrementResourcePendingUpdateCount(*info) > 1) {
        return; // an update runs; the count remembers the change
    }
    const auto record = resourceBookmarkByOpaque_.find(info->opaque());
    if (record == resourceBookmarkByOpaque_.end()) {
        return;
    }
    const std::optional<std::string> currentURL = fileURLForBookmarkData(record->second.bookmarkData);
    if (!currentURL) {
        // Still watched: the next change at the reported path (the file coming back) tries again.
        liveUpdateFailed(info, KEResourceError("The linked file of " + info->name().value_or("a resource") +
                                                   " can no longer be found at \"" + reportedURL + "\".",
                                               "The resource keeps its last version."));
        return;
    }
    const bool forced = reportedURL != *currentURL;
    switch (info->type()) {
    case KEResourceType::Image:
        return updateLiveImageResource(info, forced, reportedURL, *currentURL, record->second, std::move(completion));
    case KEResourceType::DataFile:
        return updateLiveDataResource(info, forced, reportedURL, *currentURL, record->second, std::move(completion));
    default:
        KELog("Attempted update live resource of unsupported type: " + info->description());
        return;
    }
}

void KEResourceManager::liveUpdateFailed(const KEResourceInfoRef& info, const KEError& error) {
    assertResourceQueue();
    report(error);
    resetResourcePendingUpdateCount(*info);
}

void KEResourceManager::finishUnchanged(const KEResourceInfoRef& info, const std::string& reportedURL,
                                        LiveCompletion completion) {
    onQueue([info, reportedURL, completion = std::move(completion)](KEResourceManager& self) {
        const bool again = self.resourceHasMultiplePendingUpdates(*info);
        self.resetResourcePendingUpdateCount(*info);
        if (again) {
            self.updateLiveResource(info, reportedURL, completion);
        }
    });
}

void KEResourceManager::updateLiveImageResource(const KEResourceInfoRef& info, bool forceUpdate,
                                                const std::string& reportedURL, const std::string& currentURL,
                                                const KELiveResourceBookmark& record, LiveCompletion completion) {
    fileTracker_->performBlockOnThread([weak = weak_from_this(), info, forceUpdate, reportedURL, currentURL,
                                        hash = record.md5sum, completion = std::move(completion)] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        KEResult<KEDataRef> read = KEReadRegularFile(currentURL);
        if (!read) {
            self->onQueue([info, error = read.error()](KEResourceManager& manager) {
                manager.liveUpdateFailed(info, KEResourceError("The linked file of " + info->name().value_or("a resource") +
                                                                   " could not be read.",
                                                               error.message));
            });
            return;
        }
        self->convertImageDataIfNecessary(
            read.value(), 1.0, 1.0, std::nullopt, lastPathComponent(currentURL),
            [weak, info, forceUpdate, reportedURL, currentURL, hash,
             completion](bool, KEDataRef data, std::optional<std::string> type, std::optional<std::string> name) {
                assertNotMain();
                const auto self = weak.lock();
                if (!self) {
                    return;
                }
                const std::array<std::uint8_t, 16> digest = KEMD5(*data);
                if (!forceUpdate && digest == hash) {
                    return self->finishUnchanged(info, reportedURL, completion);
                }
                const KEImageRef image = KEImageWithData(data, type.value_or(""));
                const std::optional<std::string> extension =
                    type ? KEResourceManager::extensionForContentType(*type) : std::nullopt;
                if (!image || !extension) {
                    // An image the reader refuses for its size is still an image: say so, not that it is
                    // none.
                    const bool tooLarge =
                        extension && KEImageDataIsTooLargeToDecode(*data, type.value_or(""));
                    self->onQueue([info, tooLarge](KEResourceManager& manager) {
                        const std::string linked =
                            "The linked file of " + info->name().value_or("a resource");
                        manager.liveUpdateFailed(
                            info, KEResourceError(linked + (tooLarge ? " is too large an image to be read."
                                                                     : " is no longer a PNG or JPEG image."),
                                                  "The resource keeps its last version."));
                    });
                    return;
                }
                const std::string fileName = name.value_or(lastPathComponent(currentURL));
                const double nameScale = KEResourceManager::scaleForImageFilename(fileName);
                const double scale = nameScale == 0.0 ? 1.0 : nameScale;
                const std::uint64_t opaque = KEIdentifierCreate();
                const std::optional<std::string> imageName = self->writeDataToCacheForID(*data, opaque, *extension);
                const std::optional<KEData> bookmark = self->bookmarkDataForFileURL(currentURL);
                const std::optional<std::string> bookmarkName =
                    bookmark ? self->writeBookmarkDataToCacheForID(*bookmark, opaque) : std::nullopt;
                if (!imageName || !bookmarkName) {
                    self->onQueue([info](KEResourceManager& manager) {
                        manager.liveUpdateFailed(info, KEResourceError("The new version of " +
                                                                       info->name().value_or("a resource") +
                                                                       " could not be written into the document."));
                    });
                    return;
                }
                const KESize size{image->width(), image->height()};
                self->onQueue([info, opaque, imageName, bookmarkName, type = *type, size, scale, fileName, currentURL,
                               bookmarkData = *bookmark, digest, image, completion](KEResourceManager& manager) {
                    KEImageUpload upload{opaque, imageName, bookmarkName, type, size, scale, fileName, info->opaque()};
                    KEResourceUploads::uploadImage(
                        manager.engineBridge(), std::move(upload),
                        [weak = manager.weak_from_this(), info, opaque, size, scale, fileName, currentURL, bookmarkData,
                         digest, image, completion](KEResult<KEUploadedResource> uploaded) {
                            const auto self = weak.lock();
                            if (!self) {
                                return;
                            }
                            self->onQueue([=](KEResourceManager& manager) {
                                if (!uploaded) {
                                    return manager.liveUpdateFailed(info, uploaded.error());
                                }
                                KEResourceInfoRef newInfo = KEResourceInfo::newWithOpaque(
                                    opaque, KEResourceType::Image, info->containerType(), size, scale, 0.0, fileName,
                                    std::nullopt,
                                    {{KEResourceURLType::File, currentURL},
                                     {KEResourceURLType::Bookmark, *manager.fileURLForID(opaque, "bookmark")}});
                                manager.previewCache_->set(opaque, image);
                                completion(std::move(newInfo), KELiveResourceBookmark{bookmarkData, digest});
                            });
                        });
                });
            });
    });
}

void KEResourceManager::updateLiveDataResource(const KEResourceInfoRef& info, bool forceUpdate,
                                               const std::string& reportedURL, const std::string& currentURL,
                                               const KELiveResourceBookmark& record, LiveCompletion completion) {
    fileTracker_->performBlockOnThread([weak = weak_from_this(), info, forceUpdate, reportedURL, currentURL,
                                        hash = record.md5sum, completion = std::move(completion)] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        KEResult<KEDataRef> read = KEReadRegularFile(currentURL);
        assertNotMain();
        if (!read) {
            self->onQueue([info, error = read.error()](KEResourceManager& manager) {
                manager.liveUpdateFailed(info, KEResourceError("The linked file of " + info->name().value_or("a resource") +
                                                                   " could not be read.",
                                                               error.message));
            });
            return;
        }
        const std::array<std::uint8_t, 16> digest = KEMD5(*read.value());
        if (!forceUpdate && digest == hash) {
            return self->finishUnchanged(info, reportedURL, completion);
        }
        // Checked on every update: the engine would otherwise replace good data by data it cannot parse.
        if (KEResult<void> parsed = KECheckJSON(*read.value()); !parsed) {
            KELog("JSON parse error: " + parsed.error().message);
            self->onQueue([info, parsed](KEResourceManager& manager) {
                manager.liveUpdateFailed(info, KEResourceError("The linked file of " +
                                                                   info->name().value_or("a resource") +
                                                                   " is no longer valid JSON.",
                                                               parsed.error().message));
            });
            return;
        }
        const std::uint64_t opaque = KEIdentifierCreate();
        const std::optional<std::string> dataName =
            self->writeDataToCacheForID(*read.value(), opaque, KEPathExtension(currentURL));
        const std::optional<KEData> bookmark = self->bookmarkDataForFileURL(currentURL);
        const std::optional<std::string> bookmarkName =
            bookmark ? self->writeBookmarkDataToCacheForID(*bookmark, opaque) : std::nullopt;
        if (!dataName || !bookmarkName) {
            self->onQueue([info](KEResourceManager& manager) {
                manager.liveUpdateFailed(info, KEResourceError("The new version of " + info->name().value_or("a resource") +
                                                               " could not be written into the document."));
            });
            return;
        }
        self->onQueue([info, opaque, currentURL, bookmarkData = *bookmark, digest,
                       completion](KEResourceManager& manager) {
            KEResourceInfoRef newInfo = KEResourceInfo::newWithOpaque(
                opaque, KEResourceType::DataFile, info->containerType(), KESize{}, 0.0, 0.0,
                lastPathComponent(currentURL), std::nullopt,
                {{KEResourceURLType::File, *manager.fileURLForID(opaque, KEPathExtension(currentURL))},
                 {KEResourceURLType::Bookmark, *manager.fileURLForID(opaque, "bookmark")}});
            KEResourceUploads::uploadResourceInfo(
                manager.engineBridge(), newInfo, info->opaque(),
                [weak = manager.weak_from_this(), info, newInfo, bookmarkData, digest,
                 completion](KEResult<KEResourceInfoRef> uploaded) {
                    if (const auto self = weak.lock()) {
                        self->onQueue([=](KEResourceManager& manager) {
                            if (!uploaded) {
                                return manager.liveUpdateFailed(info, uploaded.error());
                            }
                            completion(newInfo, KELiveResourceBookmark{bookmarkData, digest});
                        });
                    }
                });
        });
    });
}

// ======== Finishing

void KEResourceManager::willRemoveResource(const KEResourceInfoRef& info) {
    assertResourceQueue();
    if (!info->hasURLForType(KEResourceURLType::Bookmark)) {
        return;
    }
    {
        std::lock_guard lock(linksMutex_);
        followedBookmarkNames_.erase(info->opaque());
        linksAwaitingConsent_.erase(info->opaque());
    }
    if (const auto record = resourceBookmarkByOpaque_.find(info->opaque()); record != resourceBookmarkByOpaque_.end()) {
        if (const std::optional<std::string> url = fileURLForBookmarkData(record->second.bookmarkData)) {
            fileTracker_->stopTrackingFileURL(*url, info->opaque());
        }
        resourceBookmarkByOpaque_.erase(record);
    }
    {
        std::unique_lock lock(registryMutex_);
        resourcesByOpaque_.erase(info->opaque());
    }
    previewCache_->remove(info->opaque());
    resetResourcePendingUpdateCount(*info);
}

void KEResourceManager::liveResourceDidUpdate(const KEResourceInfoRef& oldInfo, const KEResourceInfoRef& newInfo,
                                              const std::string& watchedURL, KELiveResourceBookmark record) {
    assertResourceQueue();
    const bool again = resourceHasMultiplePendingUpdates(*oldInfo);
    // The path watched for the old version, which differs from where its bookmark now leads after a move.
    fileTracker_->stopTrackingFileURL(watchedURL, oldInfo->opaque());
    willRemoveResource(oldInfo);
    didAddResource(newInfo);
    resourceBookmarkByOpaque_[newInfo->opaque()] = std::move(record);
    if (const auto owner = document()) {
        owner->resourcesDidChange();
    }
    if (again) {
        resetResourcePendingUpdateCount(*newInfo);
        updateLiveResource(newInfo, watchedURL, [weak = weak_from_this(), newInfo, watchedURL](
                                                    KEResourceInfoRef next, KELiveResourceBookmark nextRecord) {
            if (const auto self = weak.lock()) {
                self->liveResourceDidUpdate(newInfo, next, watchedURL, std::move(nextRecord));
            }
        });
    }
}
