// The file-system side of the document containers: a package's members are files below its folder, and
// their names come from documents, archives and callers, so every access here is confined to the folder by
// whole path components and never follows a symbolic link below it. Writers build a package in a
// temporary sibling of its destination and move it into place only once it is complete.

#pragma once

#include "Outcome/KEError.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::docstore {

using Bytes = std::vector<std::uint8_t>;

// The most bytes one member may hold when it is read whole or unpacked.
inline constexpr std::uint64_t kMaxMemberBytes = 307'200'000;

// Whether `member` is a relative path of plain components joined by single "/": not empty, no leading or
// trailing "/", no empty, "." or ".." component and no NUL.
bool isPlainMemberPath(std::string_view member);

// The member's folder components and its file name.
std::vector<std::string> memberComponents(std::string_view member);

// An open file descriptor, closed with the object.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return descriptor_; }
    bool valid() const { return descriptor_ >= 0; }
    int release() { return std::exchange(descriptor_, -1); }

  private:
    int descriptor_ = -1;
};

// Opens the regular file `member` (a plain member path) below `folder`. The folder itself is taken as
// the caller names it; nothing below it may be a symbolic link.
KEResult<FileDescriptor> openMemberFile(const std::filesystem::path& folder, std::string_view member);

// The rest of the open file, refused when it holds more than `maxBytes` (the error is `tooLarge`).
KEResult<Bytes> readWhole(int descriptor, std::size_t maxBytes, const KEError& tooLarge,
                          const std::string& description);

// Opens the regular file at `file`, not through a symbolic link at its last component.
KEResult<FileDescriptor> openRegularFile(const std::filesystem::path& file);

// The whole regular file `member` below `folder` (openMemberFile, then readWhole).
KEResult<Bytes> readMemberFile(const std::filesystem::path& folder, std::string_view member,
                               std::size_t maxBytes, const KEError& tooLarge);

// Reads up to `length` bytes; 0 at the end.
KEResult<std::size_t> readSome(int descriptor, std::uint8_t* buffer, std::size_t length,
                               const std::string& description);

// The member path of every regular file below `folder`, "/" between components; symbolic links and
// other special files are not members and are passed over. At most `maxMembers` files and folders and
// `maxDepth` levels of folders: more fails with `tooMany` or `tooDeep`.
KEResult<std::set<std::string>> listMemberFiles(const std::filesystem::path& folder, std::size_t maxMembers,
                                                std::size_t maxDepth, const KEError& tooMany,
                                                const KEError& tooDeep);

// Writes members below a folder it holds open. Member paths must be plain; folders are made as needed.
class FolderWriter {
  public:
    // Opens `folder`, which must be a folder and not a symbolic link.
    static KEResult<FolderWriter> open(const std::filesystem::path& folder);

    // Makes the member's folders and creates (or truncates) its file, ready to be written.
    KEResult<FileDescriptor> createFile(std::string_view member);
    KEResult<void> writeFile(std::string_view member, std::span<const std::uint8_t> bytes);
    // Copies the rest of the open file `source` into the member.
    KEResult<void> copyFile(std::string_view member, int source);

    const std::filesystem::path& folder() const { return folder_; }

  private:
    FolderWriter(std::filesystem::path folder, FileDescriptor root)
        : folder_(std::move(folder)), root_(std::move(root)) {}

    std::filesystem::path folder_;
    FileDescriptor root_;
};

// Writes all of `bytes` to the open file.
KEResult<void> writeAll(int descriptor, std::span<const std::uint8_t> bytes, const std::string& description);

// A new, empty folder or (when `folder` is false) a new, empty file beside `destination`, named after it
// with a random suffix and a leading dot, private to the user (0700 or 0600) until it is moved into place.
KEResult<std::filesystem::path> makeTemporarySibling(const std::filesystem::path& destination, bool folder);

// A save's workspace: a new hidden folder beside `destination`, named as makeTemporarySibling names it and
// locked (flock) while the object lives, so that a later save or start can tell the leftovers of a killed
// save (removeStaleTemporarySiblings) from a save still running. A package is built as the folder itself;
// a file inside it (file()), with whatever temporaries its writer makes beside it. The folder goes with the
// object.
class LockedTemporarySibling {
  public:
    [[nodiscard]] static KEResult<LockedTemporarySibling> make(const std::filesystem::path& destination);

    LockedTemporarySibling(LockedTemporarySibling&& other) noexcept = default;
    LockedTemporarySibling& operator=(LockedTemporarySibling&& other) = delete;
    LockedTemporarySibling(const LockedTemporarySibling&) = delete;
    LockedTemporarySibling& operator=(const LockedTemporarySibling&) = delete;
    ~LockedTemporarySibling();

    const std::filesystem::path& folder() const { return folder_; }
    // Where a document that is one file is built.
    std::filesystem::path file() const { return folder_ / "document"; }

  private:
    LockedTemporarySibling(std::filesystem::path folder, FileDescriptor lock)
        : folder_(std::move(folder)), lock_(std::move(lock)) {}

    std::filesystem::path folder_;
    FileDescriptor lock_;
};

// Removes the hidden temporaries that saves of `destination` killed midway left beside it: the items named
// as makeTemporarySibling names them (and the temporaries an archive writer made beside those), owned by
// this user, that no running save holds. Returns the paths removed.
std::vector<std::filesystem::path> removeStaleTemporarySiblings(const std::filesystem::path& destination);
// The same for every document in `folder`.
std::vector<std::filesystem::path> removeStaleTemporariesIn(const std::filesystem::path& folder);

// Flushes the file, or the folder with everything in it (no symbolic link followed), to the disk.
KEResult<void> syncTree(const std::filesystem::path& path);

// Told each path the moves below flush, in order (tests); none: nobody is told.
void setSyncObserverForTesting(std::function<void(const std::filesystem::path&)> observer);

// Moves the complete `temporary` to `destination`, replacing what is there in one step: a reader sees the
// old or the new document, never part of one. What it replaced is removed. The new item gets the mode (and,
// where allowed, the owner and group) of the one it replaces; a destination that is read-only (no write
// permission bit, or not writable by the user) is not replaced: the error (EACCES) says so. The temporary is
// flushed to the disk before it moves, and the folder that holds the destination after, so that a power loss
// leaves the old document or the new one, whole.
KEResult<void> replaceWithTemporary(const std::filesystem::path& temporary,
                                    const std::filesystem::path& destination);

// Moves `temporary` to `destination`, which must not exist, giving it the mode the creation mask makes;
// flushed as replaceWithTemporary flushes.
KEResult<void> moveTemporaryToNew(const std::filesystem::path& temporary,
                                  const std::filesystem::path& destination);

// Removes a file or a folder with everything in it (a symbolic link itself, never what it points to);
// errors are ignored, as for temporary folders nothing else depends on.
void removeTree(const std::filesystem::path& path);

// The path in double quotes, for messages.
std::string quotedPath(const std::filesystem::path& path);

// "file:///a%20b/info.json": a file URL of the absolute path, for messages.
std::string fileURLString(const std::filesystem::path& path);

// The one file that following a bookmark of a linked file would read, decided from the bookmark's text alone
// (a JSON object) without looking at the file system: its "relative" path joined to the document's folder
// when it has one and the document has a folder, else its "path" when that is absolute; none when it names
// neither. Both come lexically normal. A bookmark is a stranger's text: what it names is shown to the user
// before anything is read.
std::optional<std::string> bookmarkFileToFollow(std::span<const std::uint8_t> bookmark,
                                                const std::optional<std::string>& documentFolder);

} // namespace kelvo::docstore
