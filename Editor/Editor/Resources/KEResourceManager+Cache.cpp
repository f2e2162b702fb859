// The resource manager's cache files, bookmarks and previews. Naming, reading, writing and copying touch no
// state but the cache folder and may run on any thread; previews are read from any thread and stored
// through the manager's queue.

#include "Resources/KEResourceManager.h"

#include "Docstore/package_files.h"

#include "Resources/KEContentTypes.h"
#include "Resources/KEDecodedImage.h"
#include "Resources/KEPreviewCache.h"
#include "Resources/KEResourceDocument.h"
#include "Resources/KEResourceFiles.h"

#include "Outcome/KELog.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/serial_queue.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Bookmarks of the files users link: at most this many entries of the file's folder are looked through
// for a renamed file.
constexpr int kMaxFolderEntriesSearched = 10000;

void noteIfNotMain(const char* operation) {
    if (!kelvo::dispatch::isMainThread()) {
        KELog(std::string(operation) + " Called on incorrect queue");
    }
}

// The bookmark files this program wrote, by path: the links they hold are the user's own and are followed
// without asking. Never destroyed: managers on any thread ask until the end.
struct MadeBookmarks {
    std::mutex mutex;
    std::set<std::string> paths;
};

MadeBookmarks& madeBookmarks() {
    static auto* const made = new MadeBookmarks;
    return *made;
}

std::optional<std::string> documentFolder(const std::shared_ptr<KEResourceDocument>& document) {
    if (!document) {
        return std::nullopt;
    }
    const std::optional<std::string> url = document->fileURL();
    if (!url || url->empty()) {
        return std::nullopt;
    }
    return fs::path(*url).lexically_normal().parent_path().string();
}

} // namespace

std::optional<std::string> KEResourceManager::fileURLForID(std::uint64_t opaque,
                                                           const std::optional<std::string>& extension) const {
    if (!KEAssert(extension.has_value(), "Cannot reference cached file without an extension.")) {
        return std::nullopt;
    }
    return (fs::path(cacheDirectoryURL()) / (std::to_string(opaque) + "." + *extension)).string();
}

std::optional<std::string> KEResourceManager::writeDataToCacheForID(const KEData& data, std::uint64_t opaque,
                                                                    const std::string& extension) const {
    const std::optional<std::string> url = fileURLForID(opaque, extension);
    if (!url) {
        return std::nullopt;
    }
    const bool written = !cacheDirectoryURL().empty() && KEWriteFileAtomically(*url, data.data(), data.size(), true);
    KELog("Writing data to " + *url + ": " + (written ? "1" : "0"));
    return written ? std::optional<std::string>(fs::path(*url).filename().string()) : std::nullopt;
}

std::optional<std::string> KEResourceManager::copyFileURLToCacheForID(const std::string& source, std::uint64_t opaque,
                                                                      const std::optional<std::string>& extension) const {
    const std::optional<std::string> url =
        fileURLForID(opaque, extension ? *extension : KEPathExtension(fs::path(source).filename().string()));
    if (!url) {
        return std::nullopt;
    }
    bool copied = false;
    if (!cacheDirectoryURL().empty()) {
        KEResult<KEDataRef> data = KEReadRegularFile(source);
        copied = data && KEWriteFileAtomically(*url, data.value()->data(), data.value()->size(), false);
    }
    KELog("Copying " + source + " to " + *url + ": " + (copied ? "1" : "0"));
    return copied ? std::optional<std::string>(fs::path(*url).filename().string()) : std::nullopt;
}

KEDataRef KEResourceManager::readDataFromCacheForID(std::uint64_t opaque, const std::string& extension) const {
    const std::optional<std::string> url = fileURLForID(opaque, extension);
    if (!url || cacheDirectoryURL().empty()) {
        return nullptr;
    }
    KEResult<KEDataRef> data = KEReadRegularFile(*url);
    return data ? data.value() : nullptr;
}

std::optional<KEData> KEResourceManager::bookmarkDataForFileURL(const std::string& url) const {
    noteIfNotMain("bookmarkDataForFileURL:");
    std::error_code error;
    const fs::path file = fs::absolute(fs::path(url), error).lexically_normal();
    struct stat status {};
    if (error || ::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    nlohmann::json bookmark = {{"path", file.string()},
                               {"device", static_cast<std::uint64_t>(status.st_dev)},
                               {"inode", static_cast<std::uint64_t>(status.st_ino)}};
    if (const std::optional<std::string> folder = documentFolder(document())) {
        bookmark["relative"] = file.lexically_relative(*folder).string();
    }
    const std::string text = bookmark.dump();
    return KEData(text.begin(), text.end());
}

std::optional<std::string> KEResourceManager::writeBookmarkToCacheForID(const std::string& url,
                                                                       std::uint64_t opaque) const {
    const std::optional<KEData> bookmark = bookmarkDataForFileURL(url);
    return bookmark ? writeBookmarkDataToCacheForID(*bookmark, opaque) : std::nullopt;
}

std::optional<std::string> KEResourceManager::writeBookmarkDataToCacheForID(const KEData& bookmark,
                                                                            std::uint64_t opaque) const {
    std::optional<std::string> name = writeDataToCacheForID(bookmark, opaque, "bookmark");
    if (name) {
        MadeBookmarks& made = madeBookmarks();
        std::lock_guard lock(made.mutex);
        made.paths.insert(fs::path(*fileURLForID(opaque, "bookmark")).lexically_normal().string());
    }
    return name;
}

bool KEResourceManager::bookmarkWasMadeHere(const std::string& path) {
    MadeBookmarks& made = madeBookmarks();
    std::lock_guard lock(made.mutex);
    return made.paths.contains(fs::path(path).lexically_normal().string());
}

std::optional<std::string> KEResourceManager::fileURLForBookmarkData(const KEData& bookmarkData) const {
    noteIfNotMain("_fileURLForBookmarkData:");
    const nlohmann::json bookmark = nlohmann::json::parse(bookmarkData.begin(), bookmarkData.end(), nullptr, false);
    if (!bookmark.is_object() || !bookmark.contains("path") || !bookmark["path"].is_string()) {
        return std::nullopt;
    }
    const fs::path path = fs::path(bookmark["path"].get<std::string>()).lexically_normal();
    std::vector<fs::path> candidates;
    if (const std::optional<std::string> folder = documentFolder(document());
        folder && bookmark.contains("relative") && bookmark["relative"].is_string()) {
        candidates.push_back((fs::path(*folder) / bookmark["relative"].get<std::string>()).lexically_normal());
    }
    if (path.is_absolute()) {
        candidates.push_back(path);
    }
    for (const fs::path& candidate : candidates) {
        if (KEIsRegularFile(candidate.string())) {
            return candidate.string();
        }
    }
    // Renamed in its folder: the same file (device and inode) under another name.
    if (!path.is_absolute() || !bookmark.contains("inode") || !bookmark["inode"].is_number_unsigned() ||
        !bookmark.contains("device") || !bookmark["device"].is_number_unsigned()) {
        return std::nullopt;
    }
    const auto inode = bookmark["inode"].get<std::uint64_t>();
    const auto device = bookmark["device"].get<std::uint64_t>();
    std::error_code error;
    int searched = 0;
    for (fs::directory_iterator entry(path.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        if (++searched > kMaxFolderEntriesSearched) {
            break;
        }
        struct stat status {};
        if (::stat(entry->path().c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            static_cast<std::uint64_t>(status.st_ino) == inode && static_cast<std::uint64_t>(status.st_dev) == device) {
            return entry->path().string();
        }
    }
    return std::nullopt;
}

std::optional<std::string> KEResourceManager::fileToFollowForBookmarkData(const KEData& bookmarkData) const {
    return kelvo::docstore::bookmarkFileToFollow(bookmarkData, documentFolder(document()));
}

KEImageRef KEResourceManager::previewImageForOpaque(std::uint64_t opaque) const {
    if (std::optional<KEImageRef> cached = previewCache_->get(opaque)) {
        return *std::move(cached);
    }
    const KEResourceInfoRef info = resourceInfoForOpaque(opaque);
    if (!info) {
        return nullptr;
    }
    std::optional<std::string> file;
    if (info->type() == KEResourceType::Image) {
        file = info->URLForType(KEResourceURLType::File);
    } else if (info->type() == KEResourceType::Video) {
        file = info->URLForType(KEResourceURLType::Preview);
    }
    if (!file) {
        return nullptr;
    }
    // A file that is not there may come later and is looked for again.
    KEResult<KEDataRef> data = KEReadRegularFile(*file);
    if (!data) {
        return nullptr;
    }
    // Kept even when it does not decode: observed values ask for their preview on every update, and each
    // try would read and decode the file again (and the decoder log its complaint again).
    const std::optional<std::string> type = contentTypeForImageData(*data.value());
    KEImageRef image = KEPreviewImageWithData(data.value(), type.value_or(""));
    if (consistencyQueue_.isCurrent()) {
        previewCache_->set(info->opaque(), image);
    } else {
        consistencyQueue_.async([weak = weak_from_this(), key = info->opaque(), image] {
            if (const auto self = weak.lock()) {
                self->previewCache_->set(key, image);
            }
        });
    }
    return image;
}

std::optional<std::string> KEResourceManager::previewURLForVideo(std::uint64_t opaque) const {
    const KEResourceInfoRef info = resourceInfoForOpaque(opaque);
    return info ? info->URLForType(KEResourceURLType::File) : std::nullopt;
}
