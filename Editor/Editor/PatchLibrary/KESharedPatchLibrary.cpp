#include "PatchLibrary/KESharedPatchLibrary.h"

#include "Model/KELocalization.h"
#include "Model/KEPatchModel.h"

#include "Dispatch/serial_queue.h"
#include "Docstore/KDocument.h"
#include "Outcome/KELog.h"
#include "Preferences/preferences.h"
#include "SystemModels/KESystemInfoModel.h"
#include "Toolbin/notification_center.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace fs = std::filesystem;
using kelvo::preferences::KEPreferences;

namespace {

constexpr std::size_t kMaxFileNameBytes = 200;

std::string loginName() {
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name != nullptr) {
        return entry->pw_name;
    }
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "user";
}

// The length of the UTF-8 sequence at `i` when it is a white-space or line-break character, else 0.
std::size_t whitespaceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
    };
    const unsigned char c = byte(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
        return 1;
    }
    if (c == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) {
        return 2; // next line, no-break space
    }
    if (c == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) {
        return 3; // ogham space mark
    }
    if (c == 0xE2 && byte(1) == 0x80 &&
        ((byte(2) >= 0x80 && byte(2) <= 0x8A) || byte(2) == 0xA8 || byte(2) == 0xA9 || byte(2) == 0xAF)) {
        return 3; // en quad to hair space, line and paragraph separators, narrow no-break space
    }
    if (c == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) {
        return 3; // medium mathematical space
    }
    if (c == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) {
        return 3; // ideographic space
    }
    return 0;
}

fs::path userDataFolderFromEnvironment() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return data;
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "/") / ".local" / "share";
}

// The folder of the shared library this code is in.
fs::path libraryFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&libraryFolder), &info) != 0 && info.dli_fname != nullptr) {
        std::error_code error;
        const fs::path path = fs::canonical(info.dli_fname, error);
        if (!error) {
            return path.parent_path();
        }
    }
    return fs::current_path();
}

} // namespace

std::string KEStringByRemovingWhitespace(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = whitespaceLength(text, i)) {
            i += length;
        } else {
            result += text[i++];
        }
    }
    return result;
}

std::optional<std::string> KESafeFileName(std::string_view name) {
    std::string safe;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        safe += (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) ? '-' : c;
    }
    // No leading dot: neither "." nor ".." nor a hidden file.
    const std::size_t start = safe.find_first_not_of(". \t");
    safe = start == std::string::npos ? std::string() : safe.substr(start);
    while (!safe.empty() && (safe.back() == ' ' || safe.back() == '\t')) {
        safe.pop_back();
    }
    if (safe.size() > kMaxFileNameBytes) {
        // The name is cut before its extension, which says what the file is; at a character boundary.
        constexpr std::size_t kMaxExtensionBytes = 16;
        const std::size_t dot = safe.rfind('.');
        const std::string extension =
            dot != std::string::npos && dot > 0 && safe.size() - dot <= kMaxExtensionBytes ? safe.substr(dot) : "";
        std::size_t cut = kMaxFileNameBytes - extension.size();
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        safe.resize(cut);
        safe += extension;
    }
    if (safe.empty()) {
        return std::nullopt;
    }
    return safe;
}

KESharedPatchLibrary& KESharedPatchLibrary::sharedLibrary() {
    static KESharedPatchLibrary* const instance = new KESharedPatchLibrary(defaultFolders());
    return *instance;
}

KESharedPatchLibrary::Folders KESharedPatchLibrary::defaultFolders() {
    return {libraryFolder().parent_path() / "share" / "lattix-loft" / "Patches",
            userDataFolderFromEnvironment()};
}

KESharedPatchLibrary::KESharedPatchLibrary(Folders folders)
    : folders_(std::move(folders)),
      workQueue_(std::make_unique<kelvo::dispatch::SerialQueue>("com.orvanta.Kelvo.SharedPatches")) {}

KESharedPatchLibrary::~KESharedPatchLibrary() = default;

std::optional<fs::path> KESharedPatchLibrary::resourceFolder(std::string_view name) const {
    std::error_code error;
    const fs::path folder = folders_.resourcePatchesFolder / name;
    if (!fs::is_directory(folder, error)) {
        return std::nullopt;
    }
    return folder;
}

std::optional<fs::path> KESharedPatchLibrary::corePatchDirectory() const {
    return resourceFolder("Lattix");
}

std::optional<fs::path> KESharedPatchLibrary::iosPatchDirectory() const {
    return resourceFolder("iOS." + std::string(KESystemDocumentFileExtension));
}

std::optional<fs::path> KESharedPatchLibrary::materialPatchDirectory() const {
    return resourceFolder("Android." + std::string(KESystemDocumentFileExtension));
}

KEPatchLibrarySourceRef KESharedPatchLibrary::builtinSource() {
    std::call_once(builtinOnce_, [this] {
        builtinSource_ = KEPatchLibrarySource::sourceWithName(
            KELocalizedString("Lattix"), corePatchDirectory(), KEPatchLibrarySourceType::Builtin);
    });
    return builtinSource_;
}

KEPatchLibrarySourceRef KESharedPatchLibrary::userSource() {
    std::lock_guard lock(userSourceMutex_);
    if (!userSource_) {
        KEResult<fs::path> folder = findOrCreateUserPatchDirectory();
        if (folder.ok()) {
            userSource_ = KEPatchLibrarySource::sourceWithName(KELocalizedString("Local"), folder.value(),
                                                               KEPatchLibrarySourceType::Local);
        }
    }
    return userSource_;
}

KEResult<fs::path> KESharedPatchLibrary::findOrCreateUserPatchDirectory() {
    const fs::path folder = folders_.userDataFolder / "Kelvo" / "Patches";
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder, error)) {
        return KEError{KEPosixErrorDomain, error ? error.value() : ENOTDIR,
                       "Could not create the patch folder " + folder.string(), error ? error.message() : ""};
    }
    return folder;
}

std::vector<KEPatchLibrarySourceRef> KESharedPatchLibrary::buildSources() {
    std::vector<KEPatchLibrarySourceRef> sources = {
        builtinSource(),
        KEPatchLibrarySource::sourceWithName(KELocalizedString("iOS"), iosPatchDirectory(),
                                             KEPatchLibrarySourceType::Builtin),
        KEPatchLibrarySource::sourceWithName(KELocalizedString("Material"), materialPatchDirectory(),
                                             KEPatchLibrarySourceType::Builtin),
    };
    if (KEPatchLibrarySourceRef local = userSource()) {
        sources.push_back(std::move(local));
    }
    for (const std::string& path : KEPreferences::additionalPatchSources()) {
        const fs::path folder(path);
        const std::string name =
            folder.has_filename() ? folder.filename().string() : folder.parent_path().filename().string();
        sources.push_back(
            KEPatchLibrarySource::sourceWithName(name, folder, KEPatchLibrarySourceType::Additional));
    }
    std::stable_sort(sources.begin(), sources.end(),
                     [](const KEPatchLibrarySourceRef& a, const KEPatchLibrarySourceRef& b) {
                         const bool aBuiltin = a->type() == KEPatchLibrarySourceType::Builtin;
                         const bool bBuiltin = b->type() == KEPatchLibrarySourceType::Builtin;
                         if (aBuiltin != bBuiltin) {
                             return aBuiltin;
                         }
                         return a->localizedName() < b->localizedName();
                     });
    return sources;
}

std::shared_ptr<const std::vector<KEPatchLibrarySourceRef>> KESharedPatchLibrary::currentSources() {
    std::shared_ptr<const std::vector<KEPatchLibrarySourceRef>> sources;
    workQueue_->sync([&] {
        if (!currentSources_) {
            currentSources_ = std::make_shared<const std::vector<KEPatchLibrarySourceRef>>(buildSources());
        }
        sources = currentSources_;
    });
    return sources;
}

void KESharedPatchLibrary::invalidateCurrentSources() {
    workQueue_->async([this] { currentSources_.reset(); });
}

void KESharedPatchLibrary::addSourceWithBaseURL(const fs::path& folder) {
    std::vector<std::string> paths = KEPreferences::additionalPatchSources();
    if (std::find(paths.begin(), paths.end(), folder.string()) != paths.end()) {
        return;
    }
    paths.push_back(folder.string());
    KEPreferences::setAdditionalPatchSources(paths);
    invalidateCurrentSources();
}

void KESharedPatchLibrary::removeSourceWithBaseURL(const fs::path& folder) {
    std::vector<std::string> paths = KEPreferences::additionalPatchSources();
    std::erase(paths, folder.string());
    KEPreferences::setAdditionalPatchSources(paths);
    invalidateCurrentSources();
}

void KESharedPatchLibrary::savePatchToUserLibrary(std::shared_ptr<KDocument> document,
                                                  SaveCompletion completion) {
    workQueue_->async([this, document = std::move(document), completion = std::move(completion)]() mutable {
        KEResult<fs::path> folder = findOrCreateUserPatchDirectory();
        if (!folder.ok()) {
            completion(folder.error());
            return;
        }
        const std::optional<std::string> fileName = KESafeFileName(document->preferredFilename());
        if (!fileName) {
            completion(KEError{KESharedPatchLibraryErrorDomain, KESharedPatchLibraryErrorNoFileName,
                               KELocalizedString("The patch has no name to save it under."), ""});
            return;
        }
        const fs::path target = folder.value() / *fileName;
        std::error_code error;
        if (fs::symlink_status(target, error).type() != fs::file_type::not_found) {
            completion(KEError{KESharedPatchLibraryErrorDomain, KESharedPatchLibraryErrorFileExists,
                               KELocalizedString("A patch with this name already exists."), target.string()});
            return;
        }
        savePatch(std::move(document), target, std::move(completion));
    });
}

void KESharedPatchLibrary::savePatch(std::shared_ptr<KDocument> document, std::optional<fs::path> url,
                                     SaveCompletion completion) {
    workQueue_->async(
        [document = std::move(document), url = std::move(url), completion = std::move(completion)] {
            if (!url) {
                completion(std::nullopt);
                return;
            }
            KELog("save " + document->preferredFilename() + " to: " + url->string());
            KEResult<void> written = document->writeToURL(*url);
            completion(written.ok() ? std::nullopt : std::optional<KEError>(written.error()));
        });
}

void KESharedPatchLibrary::notePatchesUpdated() const {
    kelvo::toolbin::NotificationCenter::defaultCenter().post(KESharedPatchesUpdatedNotification, this);
}

std::string KESharedPatchLibrary::defaultPrototypeForPatch(const KEPatchModel& patch) {
    return "local." + loginName() + "." + KEStringByRemovingWhitespace(patch.name());
}
