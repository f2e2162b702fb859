// The resource manager's state, creation and queue, its registry, and the uploads that register resources
// with the engine.

#include "Resources/KEResourceManager.h"

#include "Resources/KEFileTracker.h"
#include "Resources/KEPreviewCache.h"
#include "Resources/KEResourceDocument.h"
#include "Resources/KEResourceFiles.h"
#include "Resources/KEResourceManagerDataProvider.h"
#include "Resources/KEResourceUploads.h"

#include "EngineBridge/KEEngineBridge.h"
#include "Model/KEStringUtilities.h"

#include "Outcome/KELog.h"

#include "Dispatch/serial_queue.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace dispatch = kelvo::dispatch;

namespace {

// Every manager marks its queue under this one key, so the queue of any manager passes the check.
const char resourceQueueMarkerKey = 0;

std::string lastPathComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// ======== Creation

std::shared_ptr<KEResourceManager> KEResourceManager::create(dispatch::SerialQueue& consistencyQueue,
                                                             KEDeviceDescriptionRef device,
                                                             std::weak_ptr<KEResourceDocument> document) {
    return std::make_shared<KEResourceManager>(Passkey{}, consistencyQueue, std::move(device), std::move(document));
}

KEResourceManagingRef KEResourceManager::makeForDocument(dispatch::SerialQueue& consistencyQueue,
                                                         KEDeviceDescriptionRef device, KEDocument*) {
    return create(consistencyQueue, std::move(device));
}

KEResourceManager::KEResourceManager(Passkey, dispatch::SerialQueue& consistencyQueue, KEDeviceDescriptionRef device,
                                     std::weak_ptr<KEResourceDocument> document)
    : consistencyQueue_(consistencyQueue), document_(std::move(document)),
      dataProvider_(std::make_unique<KEResourceManagerDataProvider>()),
      previewCache_(std::make_unique<KEPreviewCache>()), device_(std::move(device)),
      fileTracker_(std::make_unique<KEFileTracker>()) {
    consistencyQueue_.setSpecific(&resourceQueueMarkerKey, 1);
}

KEResourceManager::~KEResourceManager() = default;

// ======== Accessors

void KEResourceManager::setEngineBridge(const std::shared_ptr<KEEngineBridge>& bridge) {
    std::lock_guard lock(settingsMutex_);
    engineBridge_ = bridge;
}

std::shared_ptr<KEEngineBridge> KEResourceManager::engineBridge() const {
    std::lock_guard lock(settingsMutex_);
    return engineBridge_.lock();
}

std::shared_ptr<KEResourceDocument> KEResourceManager::document() const {
    return document_.lock();
}

std::string KEResourceManager::cacheDirectoryURL() const {
    std::lock_guard lock(settingsMutex_);
    return cacheDirectoryURL_;
}

void KEResourceManager::setCacheDirectoryURL(std::string url) {
    std::lock_guard lock(settingsMutex_);
    cacheDirectoryURL_ = std::move(url);
}

void KEResourceManager::setDevice(KEDeviceDescriptionRef device) {
    std::lock_guard lock(settingsMutex_);
    device_ = std::move(device);
}

KEDeviceDescriptionRef KEResourceManager::device() const {
    std::lock_guard lock(settingsMutex_);
    return device_;
}

double KEResourceManager::deviceScreenScale() const {
    const KEDeviceDescriptionRef current = device();
    if (!current) {
        return 1.0;
    }
    const nlohmann::json description = current->serialized();
    const auto scale = description.find("screenScale");
    if (scale == description.end() || !scale->is_number()) {
        return 1.0;
    }
    const double value = scale->get<double>();
    return std::isfinite(value) && value > 0.0 ? value : 1.0;
}

bool KEResourceManager::isOnResourceQueue() {
    return dispatch::getSpecific(&resourceQueueMarkerKey) == 1;
}

void KEResourceManager::assertResourceQueue() const {
    if (!isOnResourceQueue()) {
        KELog("Called on incorrect queue (Editor/Editor/Resources/KEResourceManager)");
        std::abort();
    }
}

void KEResourceManager::onQueue(std::function<void(KEResourceManager&)> work) {
    // This manager's own queue: the marker alone would also let another manager's queue through.
    if (consistencyQueue_.isCurrent()) {
        work(*this);
        return;
    }
    consistencyQueue_.async([weak = weak_from_this(), work = std::move(work)] {
        if (const auto self = weak.lock()) {
            work(*self);
        }
    });
}

void KEResourceManager::report(const KEError& error) const {
    KELog(error.message + (error.recoverySuggestion.empty() ? "" : " " + error.recoverySuggestion));
    if (const auto owner = document()) {
        owner->reportResourceError(error);
    }
}

// ======== Registry

void KEResourceManager::addResourcesAlreadyInEngine(const std::vector<KEResourceInfoRef>& infos) {
    addResources(infos);
}

void KEResourceManager::addResources(std::vector<KEResourceInfoRef> infos) {
    onQueue([infos = std::move(infos)](KEResourceManager& self) {
        for (const KEResourceInfoRef& info : infos) {
            if (info) {
                self.didAddResource(info);
            }
        }
    });
}

void KEResourceManager::didAddResource(const KEResourceInfoRef& info) {
    assertResourceQueue();
    {
        std::unique_lock lock(registryMutex_);
        resourcesByOpaque_[info->opaque()] = info;
    }
    if (const std::optional<std::string> bookmark = info->URLForType(KEResourceURLType::Bookmark)) {
        if (bookmarkWasMadeHere(*bookmark)) {
            startWatching(info);
        } else {
            holdArrivedLink(info);
        }
    }
}

KEResourceInfoRef KEResourceManager::resourceInfoForOpaque(std::uint64_t opaque) const {
    std::shared_lock lock(registryMutex_);
    const auto entry = resourcesByOpaque_.find(opaque);
    return entry == resourcesByOpaque_.end() ? nullptr : entry->second;
}

std::optional<std::string> KEResourceManager::tooltipForResource(std::uint64_t opaque) const {
    const KEResourceInfoRef info = resourceInfoForOpaque(opaque);
    return info ? info->name() : std::nullopt;
}

std::string KEResourceManager::debugDescription() const {
    std::string text = "<KEResourceManager " + KEAddressText(this) + ">{";
    std::shared_lock lock(registryMutex_);
    for (const auto& [opaque, info] : resourcesByOpaque_) {
        text += "\n    " + std::to_string(opaque) + " = " + info->description() + ";";
    }
    return text + "\n}";
}

std::vector<std::pair<std::string, std::string>> KEResourceManager::fileURLMapForResourceInfo(
    const KEResourceInfo& info) const {
    const std::string folder = cacheDirectoryURL();
    std::vector<std::pair<std::string, std::string>> map;
    for (const KEResourceURLType type :
         {KEResourceURLType::File, KEResourceURLType::Bookmark, KEResourceURLType::Preview}) {
        if (const std::optional<std::string> url = info.URLForType(type)) {
            map.emplace_back(*url, (std::filesystem::path(folder) / lastPathComponent(*url)).string());
        }
    }
    return map;
}

// ======== Uploads

KEResult<void> KEResourceManager::copyIntoCache(const KEResourceInfo& info) {
    if (cacheDirectoryURL().empty()) {
        return KEResourceError("Could not upload " + info.name().value_or("a resource") +
                               ": the document has no cache folder.");
    }
    std::vector<std::string> copied; // removed again when the resource fails, so a retry checks them anew
    const auto fail = [&copied](KEError error) -> KEResult<void> {
        for (const std::string& file : copied) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
        return error;
    };
    for (const auto& [source, destination] : fileURLMapForResourceInfo(info)) {
        if (lastPathComponent(destination).empty() || lastPathComponent(destination) == "." ||
            lastPathComponent(destination) == "..") {
            return fail(KEResourceError("Could not upload " + info.name().value_or("a resource") +
                                        ": its file \"" + source + "\" has no usable name."));
        }
        std::error_code exists;
        if (std::filesystem::exists(std::filesystem::symlink_status(destination, exists))) {
            continue;
        }
        KEResult<void> written;
        std::error_code sourceStatus;
        const auto status = std::filesystem::status(source, sourceStatus);
        if (std::filesystem::is_regular_file(status)) {
            KEResult<KEDataRef> data = KEReadRegularFile(source);
            written = data ? KEWriteFileAtomically(destination, data.value()->data(), data.value()->size(), false)
                           : KEResult<void>(data.error());
        } else if (std::filesystem::exists(status)) {
            // Only regular files become resources: not folders, devices or pipes named by pasted paths.
            written = KEResourceError("\"" + source + "\" is not a regular file.");
        } else {
            std::unique_ptr<KDocumentInputStream> stream = dataProvider_->inputStreamForFileAtPath(source, info);
            written = KEWriteStreamToPath(*stream, destination);
        }
        if (!written) {
            KELog("Failed to copy resource from " + source + " to " + destination + " - error: " +
                  written.error().message);
            return fail(KEResourceError("Could not copy the resource file \"" + source + "\" into the document.",
                                        written.error().message));
        }
        copied.push_back(destination);
    }
    // The files the engine will read must be there, and what came from elsewhere must hold what the info says.
    const std::vector<std::pair<std::string, std::string>> files = fileURLMapForResourceInfo(info);
    if (files.empty() || info.URLForType(KEResourceURLType::File) != files.front().first) {
        return fail(KEResourceError("Could not upload " + info.name().value_or("a resource") + ": it has no file."));
    }
    const std::string& own = files.front().second;
    if (!KEIsRegularFile(own) || ::access(own.c_str(), R_OK) != 0) {
        return fail(KEResourceError("Could not upload " + info.name().value_or("a resource") + ": its cache file \"" +
                                    own + "\" is missing or cannot be read."));
    }
    if (!copied.empty()) {
        if (KEResult<void> content = KECheckResourceContent(info.type(), own); !content) {
            return fail(KEResourceError("Could not upload " + info.name().value_or("a resource") + ": " +
                                            content.error().message,
                                        content.error().recoverySuggestion));
        }
    }
    return {};
}

void KEResourceManager::uploadResourcesToEngine(std::vector<KEResourceInfoRef> infos, UploadCompletion completion) {
    if (infos.empty()) {
        if (completion) {
            completion({});
        }
        return;
    }
    onQueue([infos = std::move(infos), completion = std::move(completion)](KEResourceManager& self) {
        struct Batch {
            std::mutex mutex;
            std::size_t remaining = 0;
            KEResourceUploadBatch result;
        };
        auto batch = std::make_shared<Batch>();
        std::vector<KEResourceInfoRef> usable;
        for (const KEResourceInfoRef& info : infos) {
            if (!info) {
                continue;
            }
            if (KEResult<void> copied = self.copyIntoCache(*info); !copied) {
                self.report(copied.error());
                batch->result.errors.push_back(copied.error());
                continue;
            }
            usable.push_back(info);
        }
        if (usable.empty()) {
            if (completion) {
                completion(std::move(batch->result));
            }
            return;
        }
        batch->remaining = usable.size();
        const std::shared_ptr<KEEngineBridge> bridge = self.engineBridge();
        const std::weak_ptr<KEResourceManager> weak = self.weak_from_this();
        for (const KEResourceInfoRef& info : usable) {
            KEResourceUploads::uploadResourceInfo(
                bridge, info, 0, [batch, weak, completion](KEResult<KEResourceInfoRef> uploaded) {
                    if (!uploaded) {
                        if (const auto self = weak.lock()) {
                            self->report(uploaded.error());
                        }
                    }
                    KEResourceUploadBatch finished;
                    {
                        std::lock_guard lock(batch->mutex);
                        if (uploaded) {
                            batch->result.uploaded.push_back(uploaded.value());
                        } else {
                            batch->result.errors.push_back(uploaded.error());
                        }
                        if (--batch->remaining > 0) {
                            return;
                        }
                        finished = batch->result;
                    }
                    if (const auto self = weak.lock()) {
                        self->addResources(finished.uploaded);
                    }
                    if (completion) {
                        completion(std::move(finished));
                    }
                });
        }
    });
}
