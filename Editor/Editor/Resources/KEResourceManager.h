// KEResourceManager: the keeper of one document's resources (images, videos, sounds, 3-D models and data
// files). It knows every resource its engine holds, by opaque; keeps the resources' files in the document's
// cache folder, named "<opaque>.<extension>"; turns dropped, chosen or pasted files into resources; uploads
// them to the engine; watches the files the user linked live and replaces a resource by a new version when
// its file changes; and makes the preview images that views show.
//
// Queue. The serial queue given at creation (for a document, the model controller's sync queue) is the
// manager's one lock for its changes: registrations, live updates and their counts happen on it. Work that
// any thread may ask for runs at once when the caller is on the queue and is dispatched asynchronously
// otherwise; nothing dispatches synchronously onto it. The registry is also read from other threads (infos,
// names, previews): it is locked for that, and its getters never wait for the queue.
//
// Index: registry, queue and uploads (KEResourceManager.cpp); turning files and data into resources
// (KEResourceManager+Import.cpp); live files (KEResourceManager+Live.cpp); cache files, bookmarks and
// previews (KEResourceManager+Cache.cpp).

#pragma once

#include "Resources/KEProspectiveResource.h"
#include "Resources/KEResourceManaging.h"

#include "Model/KEValue.h"

#include "Outcome/KEError.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

class KEFileTracker;
class KEPreviewCache;
class KEResourceDataProvider;
class KEResourceDocument;

// A prospective resource that could not be made into a resource, and why.
struct KEResourceImportFailure {
    KEProspectiveResourceRef resource;
    KEError error;
};

struct KEResolvedResources {
    std::vector<KEResourceInfoRef> infos;
    std::map<std::uint64_t, KEValueRef> values; // by opaque
    std::vector<KEResourceImportFailure> failures;
};

// The infos the engine accepted, under its names (in the order of its replies), and why others were not
// uploaded.
struct KEResourceUploadBatch {
    std::vector<KEResourceInfoRef> uploaded;
    std::vector<KEError> errors;
};

class KEResourceManager final : public KEResourceManaging, public std::enable_shared_from_this<KEResourceManager> {
    struct Passkey {};

  public:
    using ResolveCompletion = std::function<void(KEResolvedResources)>;
    using UploadCompletion = std::function<void(KEResourceUploadBatch)>;
    // converted, data, type identifier, file name.
    using ConvertCallback = std::function<void(bool converted, KEDataRef data, std::optional<std::string> type,
                                               std::optional<std::string> fileName)>;

    // Marks `consistencyQueue` as a resource queue and starts the file tracker's thread. The engine bridge
    // and the cache folder are set afterwards by the creator. `document` is held weakly and may be empty.
    static std::shared_ptr<KEResourceManager> create(kelvo::dispatch::SerialQueue& consistencyQueue,
                                                     KEDeviceDescriptionRef device,
                                                     std::weak_ptr<KEResourceDocument> document = {});
    // A model controller's factory for a manager without a document (the document's pointer is not followed).
    // KEDocument passes a factory of its own, which gives the manager the document as its KEResourceDocument.
    static KEResourceManagingRef makeForDocument(kelvo::dispatch::SerialQueue& consistencyQueue,
                                                 KEDeviceDescriptionRef device, KEDocument* document);

    KEResourceManager(Passkey, kelvo::dispatch::SerialQueue& consistencyQueue, KEDeviceDescriptionRef device,
                      std::weak_ptr<KEResourceDocument> document);
    ~KEResourceManager() override;
    KEResourceManager(const KEResourceManager&) = delete;
    KEResourceManager& operator=(const KEResourceManager&) = delete;

    // ======== Accessors (any thread)

    void setEngineBridge(const std::shared_ptr<KEEngineBridge>& bridge) override;
    std::shared_ptr<KEEngineBridge> engineBridge() const;
    std::shared_ptr<KEResourceDocument> document() const;
    std::string cacheDirectoryURL() const;
    void setCacheDirectoryURL(std::string url);
    // Affects only images made afterwards.
    void setDevice(KEDeviceDescriptionRef device) override;
    KEDeviceDescriptionRef device() const;
    // The device's "screenScale"; 1 without a device or a usable scale.
    double deviceScreenScale() const;

    // True while the calling code runs on a resource manager's queue (any manager's).
    static bool isOnResourceQueue();

    // ======== Registry and uploads

    // Registers infos of resources the engine already holds (a document just loaded).
    void addResourcesAlreadyInEngine(const std::vector<KEResourceInfoRef>& infos) override;
    // Copies each info's files into the cache folder where they are not there yet (from the data provider
    // when the file is not on disk), checks them, uploads the infos that are usable with replaced opaque 0
    // and, once the engine has answered every upload, registers the uploaded infos and calls `completion`
    // (optional) on the bridge's callback queue. An empty list completes at once on the calling thread.
    void uploadResourcesToEngine(std::vector<KEResourceInfoRef> infos, UploadCompletion completion);
    KEResourceInfoRef resourceInfoForOpaque(std::uint64_t opaque) const;
    // The registered resource's name; none for an unregistered opaque.
    std::optional<std::string> tooltipForResource(std::uint64_t opaque) const;
    std::string debugDescription() const;
    // For each file the info has (own file, bookmark, preview, in that order): its path and the path of the
    // same file name in the cache folder.
    std::vector<std::pair<std::string, std::string>> fileURLMapForResourceInfo(const KEResourceInfo& info) const;

    // ======== Turning files and data into resources (KEResourceManager+Import.cpp)

    // Puts each resource's files into the cache folder, checks the content and makes its info and value;
    // completes on the main queue. Nothing is uploaded.
    void resolveProspectiveResources(std::vector<KEProspectiveResourceRef> resources, ResolveCompletion completion);
    // TIFF, Photoshop and PDF data become PNG data scaled by targetScale / originScale, on the file tracker's
    // thread; any other data is passed on unchanged at once on the calling thread.
    void convertImageDataIfNecessary(KEDataRef data, double originScale, double targetScale,
                                     std::optional<std::string> type, std::optional<std::string> fileName,
                                     ConvertCallback callback);
    static std::optional<std::string> extensionForContentType(std::string_view type);
    static std::optional<std::string> contentTypeForImageData(const KEData& data);
    static double scaleForImageFilename(const std::string& fileName);

    // ======== Cache files, bookmarks and previews (KEResourceManager+Cache.cpp; any thread)

    // "<cache folder>/<opaque>.<extension>"; none (a programming error, logged) without an extension.
    std::optional<std::string> fileURLForID(std::uint64_t opaque, const std::optional<std::string>& extension) const;
    // Writes atomically; the written file's name, or none.
    std::optional<std::string> writeDataToCacheForID(const KEData& data, std::uint64_t opaque,
                                                     const std::string& extension) const;
    // Copies without replacing an existing file; no extension keeps the source's. The copy's name, or none.
    std::optional<std::string> copyFileURLToCacheForID(const std::string& source, std::uint64_t opaque,
                                                       const std::optional<std::string>& extension) const;
    KEDataRef readDataFromCacheForID(std::uint64_t opaque, const std::string& extension) const;
    // A bookmark of a file the user chose: its path, its path relative to the document's folder and the
    // file's identity, so that it still finds the file after a rename in its folder.
    std::optional<KEData> bookmarkDataForFileURL(const std::string& url) const;
    // The bookmark of that file written into the cache as "<opaque>.bookmark": the written file's name, or
    // none when there is no such file or the write failed.
    std::optional<std::string> writeBookmarkToCacheForID(const std::string& url, std::uint64_t opaque) const;
    // The regular file a bookmark finds; none when it finds none.
    std::optional<std::string> fileURLForBookmarkData(const KEData& bookmark) const;
    // The one file that following a bookmark that arrived would read, decided without looking at the file
    // system: its "relative" path beside the document when it has one and the document has a folder (what
    // fileURLForBookmarkData tries first), else its absolute "path"; none when it names neither.
    std::optional<std::string> fileToFollowForBookmarkData(const KEData& bookmark) const;
    KEImageRef previewImageForOpaque(std::uint64_t opaque) const override;
    // The registered info's own file (for a video, the video itself); none for an unregistered opaque.
    std::optional<std::string> previewURLForVideo(std::uint64_t opaque) const;

    // ======== Links that came with the document (KEResourceManager+Live.cpp)

    // A live link is followed (its file watched, read and taken into the document) only when this program
    // made its bookmark: a file the user linked here, or the new version of a followed link. A link that
    // arrives otherwise (a document read, a paste) is held, untouched, until the user agrees to follow it.
    struct HeldLink {
        std::string resource; // the resource's name
        // The file that following it reads, and the only one (fileToFollowForBookmarkData); empty when the
        // bookmark names none, and then following reads nothing.
        std::string file;
    };
    // The links held, by opaque order (any thread).
    std::vector<HeldLink> linksAwaitingConsent() const;
    // The user agreed: the held links are followed from now on.
    void followLinksAwaitingConsent();
    // The bookmark files of the followed links, by file name (any thread): a save stores no other bookmark.
    std::set<std::string> followedBookmarkFileNames() const;

  private:
    friend class KEResourceManagerTestAccess;

    struct ImportResult; // one resource's outcome on the way to resolveProspectiveResources' completion
    using ProcessCompletion = std::function<void(KEResult<std::pair<KEResourceInfoRef, KEValueRef>>)>;

    void assertResourceQueue() const;
    // On the queue: at once when already on it, otherwise asynchronously.
    void onQueue(std::function<void(KEResourceManager&)> work);
    void addResources(std::vector<KEResourceInfoRef> infos);
    void didAddResource(const KEResourceInfoRef& info);
    KEResult<void> copyIntoCache(const KEResourceInfo& info);
    void report(const KEError& error) const;

    // Import.
    void processProspectiveResource(const KEProspectiveResourceRef& resource, ProcessCompletion completion);
    void processImage(const KEProspectiveResourceRef& resource, ProcessCompletion completion);
    void processVideo(const KEProspectiveResourceRef& resource, ProcessCompletion completion);
    void processSound(const KEProspectiveResourceRef& resource, ProcessCompletion completion);
    void processModel(const KEProspectiveResourceRef& resource, ProcessCompletion completion);
    void processData(const KEProspectiveResourceRef& resource, ProcessCompletion completion);

    // Live files (queue only unless noted).
    using LiveCompletion = std::function<void(KEResourceInfoRef newInfo, KELiveResourceBookmark record)>;
    // With `onlyFile`, the link is followed to that file alone, whatever else its bookmark names.
    void startWatching(const KEResourceInfoRef& info,
                       const std::optional<std::string>& onlyFile = std::nullopt);
    int incrementResourcePendingUpdateCount(const KEResourceInfo& info);
    void resetResourcePendingUpdateCount(const KEResourceInfo& info);
    bool resourceHasMultiplePendingUpdates(const KEResourceInfo& info) const;
    void updateLiveResource(const KEResourceInfoRef& info, const std::string& reportedURL, LiveCompletion completion);
    void updateLiveImageResource(const KEResourceInfoRef& info, bool forceUpdate, const std::string& reportedURL,
                                 const std::string& currentURL, const KELiveResourceBookmark& record,
                                 LiveCompletion completion);
    void updateLiveDataResource(const KEResourceInfoRef& info, bool forceUpdate, const std::string& reportedURL,
                                const std::string& currentURL, const KELiveResourceBookmark& record,
                                LiveCompletion completion);
    // An update that ended without a new version: the count returns to none, and the update runs again when
    // more reports came meanwhile.
    void finishUnchanged(const KEResourceInfoRef& info, const std::string& reportedURL, LiveCompletion completion);
    void liveResourceDidUpdate(const KEResourceInfoRef& oldInfo, const KEResourceInfoRef& newInfo,
                               const std::string& watchedURL, KELiveResourceBookmark record);
    void willRemoveResource(const KEResourceInfoRef& info);
    // Writes bookmark data into the cache as "<opaque>.bookmark" and notes it as made here; the file's name.
    std::optional<std::string> writeBookmarkDataToCacheForID(const KEData& bookmark,
                                                             std::uint64_t opaque) const;
    // Whether this program wrote the bookmark file at `path` (any manager, any thread).
    static bool bookmarkWasMadeHere(const std::string& path);
    void holdArrivedLink(const KEResourceInfoRef& info);
    void liveUpdateFailed(const KEResourceInfoRef& info, const KEError& error);

    kelvo::dispatch::SerialQueue& consistencyQueue_;
    std::weak_ptr<KEResourceDocument> document_;
    std::unique_ptr<KEResourceDataProvider> dataProvider_;
    std::unique_ptr<KEPreviewCache> previewCache_;

    // The registry: written on the queue, read from any thread under the lock.
    mutable std::shared_mutex registryMutex_;
    std::map<std::uint64_t, KEResourceInfoRef> resourcesByOpaque_;

    // Settings, read from any thread.
    mutable std::mutex settingsMutex_;
    std::weak_ptr<KEEngineBridge> engineBridge_;
    std::string cacheDirectoryURL_;
    KEDeviceDescriptionRef device_;

    // Written on the queue, read from any thread under the lock.
    mutable std::mutex linksMutex_;
    std::map<std::uint64_t, std::pair<KEResourceInfoRef, HeldLink>> linksAwaitingConsent_; // by opaque
    std::map<std::uint64_t, std::string> followedBookmarkNames_;                           // by opaque

    // Queue only.
    std::map<std::uint64_t, KELiveResourceBookmark> resourceBookmarkByOpaque_;
    std::map<const KEResourceInfo*, int> pendingUpdateCounts_; // by identity; the infos are not kept alive

    // Last: its thread runs blocks that use the members above, and it ends first.
    std::unique_ptr<KEFileTracker> fileTracker_;
};
