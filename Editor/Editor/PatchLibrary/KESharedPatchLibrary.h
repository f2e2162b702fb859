// KESharedPatchLibrary: the process-wide knowledge of where library patches come from: the program's own
// patch folders (the builtin "Lattix" folder and the system bundles "iOS" and "Material"), the user's patch
// folder under the XDG data folder, and the folders the user added in the preferences. It also saves patch
// documents into the user's folder or anywhere else, and derives the default prototype of an exported
// patch.
//
// Work runs on one private serial queue: the source list is built there while the caller waits (so
// currentSources must not be called from it), invalidation is queued there, and saves run there with their
// completions. The builtin source is one object for the whole process: the loader recognises it by
// identity.

#pragma once

#include "PatchLibrary/KEPatchLibrarySource.h"

#include "Outcome/KEError.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::dispatch {
class SerialQueue;
}
class KDocument;
class KEPatchModel;

inline constexpr const char* KESharedPatchesUpdatedNotification = "com.orvanta.Kelvo.SharedPatchesUpdated";
inline constexpr const char* KESharedPatchLibraryErrorDomain = "com.orvanta.Kelvo.SharedPatches";

enum KESharedPatchLibraryErrorCode : std::int64_t {
    // A save into the user's folder would replace a file that is there already.
    KESharedPatchLibraryErrorFileExists = 1,
    // A document without a usable file name.
    KESharedPatchLibraryErrorNoFileName = 2,
};

class KESharedPatchLibrary {
  public:
    struct Folders {
        // The program's "Patches" resource folder, holding "Lattix", "iOS.lattix-system" and
        // "Android.lattix-system".
        std::filesystem::path resourcePatchesFolder;
        // The user's data folder, under which "Kelvo/Patches" is the user's patch folder.
        std::filesystem::path userDataFolder;
    };

    using SaveCompletion = std::function<void(std::optional<KEError>)>;

    // The process-wide instance: resources in "share/lattix-loft/Patches" beside the folder of the editor
    // library, the user's folder under $XDG_DATA_HOME (or ~/.local/share).
    static KESharedPatchLibrary& sharedLibrary();
    static Folders defaultFolders();

    explicit KESharedPatchLibrary(Folders folders);
    ~KESharedPatchLibrary();
    KESharedPatchLibrary(const KESharedPatchLibrary&) = delete;
    KESharedPatchLibrary& operator=(const KESharedPatchLibrary&) = delete;

    // The same object on every call.
    KEPatchLibrarySourceRef builtinSource();
    // The local source, or none while the user's folder cannot be found or created.
    KEPatchLibrarySourceRef userSource();
    // Type-1 sources first, then the others, each part by name (case-sensitive); cached until invalidated.
    std::shared_ptr<const std::vector<KEPatchLibrarySourceRef>> currentSources();
    void invalidateCurrentSources();

    KEResult<std::filesystem::path> findOrCreateUserPatchDirectory();
    // The resource folders; none when missing.
    std::optional<std::filesystem::path> corePatchDirectory() const;
    std::optional<std::filesystem::path> iosPatchDirectory() const;
    std::optional<std::filesystem::path> materialPatchDirectory() const;

    // Add or remove a folder of the preference additionalPatchSources; both invalidate the sources.
    void addSourceWithBaseURL(const std::filesystem::path& folder);
    void removeSourceWithBaseURL(const std::filesystem::path& folder);

    // Saves into the user's folder under the document's file name made safe; a file already there is not
    // replaced (KESharedPatchLibraryErrorFileExists): the caller asks the user, then saves with savePatch.
    void savePatchToUserLibrary(std::shared_ptr<KDocument> document, SaveCompletion completion);
    // Writes the document at `url` (replacing what is there); none writes nothing and reports no error.
    void savePatch(std::shared_ptr<KDocument> document, std::optional<std::filesystem::path> url,
                   SaveCompletion completion);

    void notePatchesUpdated() const;

    // "local.<login name>.<the patch's name without white space or line breaks>".
    static std::string defaultPrototypeForPatch(const KEPatchModel& patch);

    kelvo::dispatch::SerialQueue& workQueue() const { return *workQueue_; }

  private:
    std::optional<std::filesystem::path> resourceFolder(std::string_view name) const;
    std::vector<KEPatchLibrarySourceRef> buildSources();

    Folders folders_;
    std::once_flag builtinOnce_;
    KEPatchLibrarySourceRef builtinSource_;
    std::mutex userSourceMutex_;
    KEPatchLibrarySourceRef userSource_;
    // Work queue only.
    std::shared_ptr<const std::vector<KEPatchLibrarySourceRef>> currentSources_;
    // Last, so it is destroyed first: its thread ends before the state its work touches goes.
    std::unique_ptr<kelvo::dispatch::SerialQueue> workQueue_;
};

// `name` fit to be one file name: path separators and control characters replaced by "-", leading dots and
// surrounding white space removed, at most 200 bytes (a longer name is cut before its extension); none when
// nothing usable remains.
std::optional<std::string> KESafeFileName(std::string_view name);

// `text` without any white space or line-break character (Unicode space separators included).
std::string KEStringByRemovingWhitespace(std::string_view text);
