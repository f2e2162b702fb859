// Private temporary folders that outlive a crash: a program that unpacks documents (the editor, kelvo-run)
// keeps each one's unpacked archive and caches in a folder only the user can enter. A process killed by a
// signal cannot remove its folders, so each folder is locked (flock on the folder itself) while its owner
// lives, and a later start removes the folders of its names that nobody holds.

#pragma once

#include "Outcome/KEError.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::docstore {

class LockedFolder {
  public:
    // A new folder (mode 0700) in `base`, named `prefix` and six letters or digits (mkdtemp), locked for as
    // long as the object lives.
    [[nodiscard]] static KEResult<LockedFolder> make(const std::filesystem::path& base,
                                                     std::string_view prefix);

    LockedFolder() = default;
    LockedFolder(LockedFolder&& other) noexcept;
    LockedFolder& operator=(LockedFolder&& other) noexcept;
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
    // Removes the folder with everything in it, then lets go of the lock.
    ~LockedFolder();

    const std::string& path() const { return path_; }
    // Removes the folder now (see the destructor); afterwards the object holds nothing.
    void release();

  private:
    LockedFolder(std::string path, int lock) : path_(std::move(path)), lock_(lock) {}

    std::string path_;
    int lock_ = -1; // the folder itself, opened and locked
};

// Whether `name` is `prefix` followed by exactly six letters or digits, as mkdtemp fills them in.
bool isLockedFolderName(std::string_view name, std::string_view prefix);

// Removes from `base` the folders that owners killed before they could remove theirs: only real folders
// (no symbolic link is followed) named after one of `prefixes` (isLockedFolderName), owned by this user,
// last changed before `startedAt` and locked by nobody. Returns the paths removed.
std::vector<std::string> removeStaleLockedFolders(const std::filesystem::path& base,
                                                  const std::vector<std::string_view>& prefixes,
                                                  std::filesystem::file_time_type startedAt);

} // namespace kelvo::docstore
