// The private temporary folder of one kelvo-run: an unpacked archive and the engine's resource cache live
// in it, and it goes away with the run. A run killed by a signal cannot remove its folder, so each run
// holds a lock on its own folder while it lives, and the next run removes the folders that nobody holds
// (docstore::LockedFolder, shared with the editor's document folders).

#pragma once

#include "Docstore/private_folder.h"
#include "Outcome/KEError.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::run {

// "kelvo-run-" and six letters or digits, as mkdtemp fills them in.
inline constexpr const char* kRunFolderPrefix = "kelvo-run-";
// What an earlier kelvo-run made for an unpacked archive beside its cache folder.
inline constexpr const char* kOldDocumentFolderPrefix = "kelvo-run-document-";

class RunFolder {
  public:
    // A new folder only this user can enter, in `base`, locked for as long as the object lives; it goes,
    // with everything in it, when the object goes.
    [[nodiscard]] static KEResult<RunFolder> make(const std::filesystem::path& base);

    const std::string& path() const { return folder_.path(); }

  private:
    explicit RunFolder(docstore::LockedFolder folder) : folder_(std::move(folder)) {}

    docstore::LockedFolder folder_;
};

// The system's temporary folder (TMPDIR, else /tmp).
std::filesystem::path temporaryBase();

// Whether `name` is what a run names its folder (either prefix followed by exactly six letters or
// digits).
bool isRunFolderName(const std::string& name);

// Removes from `base` the run folders that runs killed before they could remove theirs: only real
// folders (no symbolic link is followed) named as a run names them, owned by this user, last changed
// before `startedAt` and locked by nobody. Returns the paths removed.
std::vector<std::string> removeStaleRunFolders(const std::filesystem::path& base,
                                               std::filesystem::file_time_type startedAt);

} // namespace kelvo::run
