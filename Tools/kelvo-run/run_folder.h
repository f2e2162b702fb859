// The private temporary folder of one kelvo-run: an unpacked archive and the engine's resource cache live
// in it, and it goes away with the run. A run killed by a signal cannot remove its folder, so each run
// holds a lock on its own folder while it lives, and the next run removes the folders that nobody holds.

#pragma once

#include "Outcome/KEError.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kelvo::run {

// "kelvo-run-" and six letters or digits, as mkdtemp fills them in.
inline constexpr const char* kRunFolderPrefix = "kelvo-run-";
// What an earlier kelvo-run made for an unpacked archive beside its cache folder.
inline constexpr const char* kOldDocumentFolderPrefix = "kelvo-run-document-";

class RunFolder {
  public:
    // A new folder only this user can enter, in `base`, locked for as long as the object lives.
    [[nodiscard]] static KEResult<RunFolder> make(const std::filesystem::path& base);

    RunFolder(RunFolder&& other) noexcept;
    RunFolder& operator=(RunFolder&& other) noexcept;
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    // Removes the folder with everything in it, then lets go of the lock.
    ~RunFolder();

    const std::string& path() const { return path_; }

  private:
    RunFolder(std::string path, int lock) : path_(std::move(path)), lock_(lock) {}
    void release();

    std::string path_;
    int lock_ = -1; // the folder itself, opened and locked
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
