#include "Docstore/package_files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::docstore {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyChunk = std::size_t{1} << 16;

// The folder as the caller named it, opened for walking below it.
KEResult<FileDescriptor> openFolder(const fs::path& folder, int extraFlags) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags);
    if (descriptor < 0) {
        return KEPosixError(errno, "Could not open the folder " + quotedPath(folder));
    }
    return FileDescriptor(descriptor);
}

// The folder `component` below the open folder `parent`, not through a symbolic link; made first when
// `create` is set.
KEResult<FileDescriptor> openSubfolder(int parent, const std::string& component, bool create,
                                       const fs::path& shownPath) {
    if (create && ::mkdirat(parent, component.c_str(), 0777) != 0 && errno != EEXIST) {
        return KEPosixError(errno, "Could not make the folder " + quotedPath(shownPath));
    }
    const int descriptor =
        ::openat(parent, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno == ELOOP ? ENOTDIR : errno;
        return KEPosixError(error, "Could not open the folder " + quotedPath(shownPath));
    }
    return FileDescriptor(descriptor);
}

// The folder holding the member's file, walked (and, when `create` is set, made) component by component.
KEResult<FileDescriptor> openMemberFolder(int root, const fs::path& rootPath,
                                          const std::vector<std::string>& components, bool create) {
    FileDescriptor current(::dup(root));
    if (!current.valid()) {
        return KEPosixError(errno, "Could not open the folder " + quotedPath(rootPath));
    }
    fs::path shown = rootPath;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        shown /= components[i];
        KEResult<FileDescriptor> next = openSubfolder(current.get(), components[i], create, shown);
        if (!next) {
            return next.error();
        }
        current = std::move(next).value();
    }
    return current;
}

// The regular file `name` in the open folder `folder` (or relative to the working folder), not through a
// symbolic link at its last component.
KEResult<FileDescriptor> openRegularFileAt(int folder, const std::string& name, const fs::path& shown) {
    // Not blocking on a FIFO; the flag is cleared once the file is known to be regular.
    FileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) {
        const int error = errno;
        if (error == ELOOP) {
            return KEPosixError(error, "Could not open " + quotedPath(shown) + " (a symbolic link)");
        }
        return KEPosixError(error, "Could not open " + quotedPath(shown));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return KEPosixError(errno, "Could not read " + quotedPath(shown));
    }
    if (!S_ISREG(status.st_mode)) {
        return KEPosixError(S_ISDIR(status.st_mode) ? EISDIR : EINVAL,
                            "Could not read " + quotedPath(shown) + " (not a regular file)");
    }
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return file;
}

} // namespace

FileDescriptor::~FileDescriptor() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = other.release();
    }
    return *this;
}

bool isPlainMemberPath(std::string_view member) {
    if (member.empty() || member.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = member.find('/', start);
        const std::string_view component =
            member.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (component.empty() || component == "." || component == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

std::vector<std::string> memberComponents(std::string_view member) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = member.find('/', start);
        if (slash == std::string_view::npos) {
            components.emplace_back(member.substr(start));
            return components;
        }
        components.emplace_back(member.substr(start, slash - start));
        start = slash + 1;
    }
}

KEResult<FileDescriptor> openMemberFile(const fs::path& folder, std::string_view member) {
    const fs::path shown = folder / member;
    if (!isPlainMemberPath(member)) {
        return KEPosixError(ENOENT, "Could not open " + quotedPath(shown) + " (not a member path)");
    }
    KEResult<FileDescriptor> root = openFolder(folder, 0);
    if (!root) {
        return root.error();
    }
    const std::vector<std::string> components = memberComponents(member);
    KEResult<FileDescriptor> parent = openMemberFolder(root.value().get(), folder, components, false);
    if (!parent) {
        return parent.error();
    }
    return openRegularFileAt(parent.value().get(), components.back(), shown);
}

KEResult<FileDescriptor> openRegularFile(const fs::path& file) {
    return openRegularFileAt(AT_FDCWD, file.string(), file);
}

KEResult<std::size_t> readSome(int descriptor, std::uint8_t* buffer, std::size_t length,
                               const std::string& description) {
    while (true) {
        const ssize_t count = ::read(descriptor, buffer, length);
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR) {
            return KEPosixError(errno, "Could not read " + description);
        }
    }
}

KEResult<Bytes> readWhole(int descriptor, std::size_t maxBytes, const KEError& tooLarge,
                          const std::string& description) {
    struct stat status {};
    std::size_t expected = 0;
    if (::fstat(descriptor, &status) == 0 && status.st_size > 0) {
        expected = std::min(static_cast<std::size_t>(status.st_size), maxBytes);
    }
    // One byte more than allowed is enough to tell a file that is too large.
    Bytes bytes(expected + 1);
    std::size_t filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxBytes) {
                return tooLarge;
            }
            bytes.resize(std::min(std::max(bytes.size() * 2, kCopyChunk), maxBytes + 1));
        }
        KEResult<std::size_t> count =
            readSome(descriptor, bytes.data() + filled, bytes.size() - filled, description);
        if (!count) {
            return count.error();
        }
        if (count.value() == 0) {
            break;
        }
        filled += count.value();
    }
    if (filled > maxBytes) {
        return tooLarge;
    }
    bytes.resize(filled);
    return bytes;
}

KEResult<Bytes> readMemberFile(const fs::path& folder, std::string_view member, std::size_t maxBytes,
                               const KEError& tooLarge) {
    KEResult<FileDescriptor> file = openMemberFile(folder, member);
    if (!file) {
        return file.error();
    }
    return readWhole(file.value().get(), maxBytes, tooLarge, quotedPath(folder / member));
}

KEResult<std::set<std::string>> listMemberFiles(const fs::path& folder, std::size_t maxMembers,
                                                std::size_t maxDepth, const KEError& tooMany,
                                                const KEError& tooDeep) {
    KEResult<FileDescriptor> root = openFolder(folder, 0);
    if (!root) {
        return root.error();
    }
    // Folders still to list, by their member path prefix ("" or "a/b/") and depth. Each is opened from the
    // root when its turn comes, so that no more than one listing holds a descriptor.
    std::vector<std::pair<std::string, std::size_t>> pending{{std::string(), 0}};
    std::set<std::string> members;
    std::size_t entries = 0;
    while (!pending.empty()) {
        const auto [prefix, depth] = std::move(pending.back());
        pending.pop_back();
        KEResult<FileDescriptor> current =
            openMemberFolder(root.value().get(), folder, memberComponents(prefix), false);
        if (!current) {
            return current.error();
        }
        const int listed = ::dup(current.value().get());
        DIR* directory = listed < 0 ? nullptr : ::fdopendir(listed);
        if (directory == nullptr) {
            const int error = errno;
            if (listed >= 0) {
                ::close(listed);
            }
            return KEPosixError(error, "Could not list " + quotedPath(folder / prefix));
        }
        std::optional<KEError> failure;
        while (const dirent* entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            struct stat status {};
            if (name == "." || name == ".." ||
                ::fstatat(current.value().get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
                continue;
            }
            if (++entries > maxMembers) {
                failure = tooMany;
                break;
            }
            if (S_ISREG(status.st_mode)) {
                members.insert(prefix + name);
            } else if (depth + 1 > maxDepth) {
                failure = tooDeep;
                break;
            } else {
                pending.emplace_back(prefix + name + "/", depth + 1);
            }
        }
        ::closedir(directory);
        if (failure) {
            return *failure;
        }
    }
    return members;
}

KEResult<void> writeAll(int descriptor, std::span<const std::uint8_t> bytes, const std::string& description) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return KEPosixError(errno, "Could not write " + description);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return {};
}

KEResult<FolderWriter> FolderWriter::open(const fs::path& folder) {
    KEResult<FileDescriptor> root = openFolder(folder, O_NOFOLLOW);
    if (!root) {
        return root.error();
    }
    return FolderWriter(folder, std::move(root).value());
}

KEResult<FileDescriptor> FolderWriter::createFile(std::string_view member) {
    const fs::path shown = folder_ / member;
    if (!isPlainMemberPath(member)) {
        return KEPosixError(EINVAL, "Could not write " + quotedPath(shown) + " (not a member path)");
    }
    const std::vector<std::string> components = memberComponents(member);
    KEResult<FileDescriptor> parent = openMemberFolder(root_.get(), folder_, components, true);
    if (!parent) {
        return parent.error();
    }
    FileDescriptor file(::openat(parent.value().get(), components.back().c_str(),
                                 O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.valid()) {
        return KEPosixError(errno, "Could not write " + quotedPath(shown));
    }
    return file;
}

KEResult<void> FolderWriter::writeFile(std::string_view member, std::span<const std::uint8_t> bytes) {
    KEResult<FileDescriptor> file = createFile(member);
    if (!file) {
        return file.error();
    }
    return writeAll(file.value().get(), bytes, quotedPath(folder_ / member));
}

KEResult<void> FolderWriter::copyFile(std::string_view member, int source) {
    KEResult<FileDescriptor> file = createFile(member);
    if (!file) {
        return file.error();
    }
    const std::string description = quotedPath(folder_ / member);
    std::vector<std::uint8_t> buffer(kCopyChunk);
    while (true) {
        KEResult<std::size_t> count =
            readSome(source, buffer.data(), buffer.size(), "the copy of " + description);
        if (!count) {
            return count.error();
        }
        if (count.value() == 0) {
            return {};
        }
        if (KEResult<void> written =
                writeAll(file.value().get(), {buffer.data(), count.value()}, description);
            !written) {
            return written;
        }
    }
}

namespace {

// The process's file-creation mask, read without changing it (umask() would, for a moment, for every
// thread).
mode_t creationMask() {
    FILE* status = std::fopen("/proc/self/status", "re");
    unsigned mask = 022;
    if (status != nullptr) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                break;
            }
        }
        std::fclose(status);
    }
    return static_cast<mode_t>(mask & 0777);
}

// The mode a new file or folder would have been made with.
void giveUsualMode(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) {
        return;
    }
    const mode_t usual = (S_ISDIR(status.st_mode) ? 0777 : 0666) & ~creationMask();
    ::chmod(path.c_str(), usual);
}

} // namespace

namespace {

constexpr std::size_t kTemporarySuffixLength = 12;
constexpr std::size_t kArchiveWriterSuffixLength = 6; // the XXXXXX of the archive writer's own temporaries

std::string randomTemporaryName(const fs::path& destination) {
    static thread_local std::random_device device;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    std::string name = ".";
    name.append(destination.filename().string()).append(".");
    for (std::size_t i = 0; i < kTemporarySuffixLength; ++i) {
        name += "0123456789abcdef"[digit(device)];
    }
    return name;
}

// The document a hidden temporary named `name` was made for (makeTemporarySibling's names, with or without
// an archive writer's suffix); none for any other name.
std::optional<std::string> documentOfTemporary(std::string_view name) {
    if (name.size() < 2 || name.front() != '.') {
        return std::nullopt;
    }
    name.remove_prefix(1);
    const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    const auto isAlnum = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    const auto endsWithSuffix = [&](std::string_view text, std::size_t length, auto&& accepts) {
        return text.size() > length + 1 && text[text.size() - length - 1] == '.' &&
               std::all_of(text.end() - static_cast<std::ptrdiff_t>(length), text.end(), accepts);
    };
    if (!endsWithSuffix(name, kTemporarySuffixLength, isHex)) {
        if (!endsWithSuffix(name, kArchiveWriterSuffixLength, isAlnum)) {
            return std::nullopt;
        }
        name.remove_suffix(kArchiveWriterSuffixLength + 1);
        if (!endsWithSuffix(name, kTemporarySuffixLength, isHex)) {
            return std::nullopt;
        }
    }
    name.remove_suffix(kTemporarySuffixLength + 1);
    return std::string(name);
}

std::mutex& syncObserverMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const fs::path&)>& syncObserver() {
    static std::function<void(const fs::path&)> observer;
    return observer;
}

KEResult<void> syncDescriptor(int descriptor, const fs::path& path) {
    // A file system that cannot flush (EINVAL) has nothing more to write.
    if (::fsync(descriptor) != 0 && errno != EINVAL && errno != ENOTSUP) {
        return KEPosixError(errno, "Could not write " + quotedPath(path) + " to the disk");
    }
    std::lock_guard lock(syncObserverMutex());
    if (syncObserver()) {
        syncObserver()(path);
    }
    return {};
}

// Flushes what `descriptor` (open on `path`) is: a regular file, or a folder after everything in it.
KEResult<void> syncOpened(FileDescriptor descriptor, const fs::path& path) {
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) {
        return KEPosixError(errno, "Could not write " + quotedPath(path) + " to the disk");
    }
    if (S_ISDIR(status.st_mode)) {
        const int listing = ::dup(descriptor.get());
        DIR* folder = listing < 0 ? nullptr : ::fdopendir(listing);
        if (folder == nullptr) {
            if (listing >= 0) {
                ::close(listing);
            }
            return KEPosixError(errno, "Could not write " + quotedPath(path) + " to the disk");
        }
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(folder)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") {
                names.emplace_back(name);
            }
        }
        ::closedir(folder);
        for (const std::string& name : names) {
            // Links and special files are no part of a document; O_NONBLOCK keeps a named pipe from blocking.
            const int child =
                ::openat(descriptor.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (child < 0) {
                continue;
            }
            if (KEResult<void> synced = syncOpened(FileDescriptor(child), path / name); !synced) {
                return synced;
            }
        }
    } else if (!S_ISREG(status.st_mode)) {
        return {};
    }
    return syncDescriptor(descriptor.get(), path);
}

// Flushes the folder that holds `path`, so that a name just moved there stays.
KEResult<void> syncParent(const fs::path& path) {
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int descriptor = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return KEPosixError(errno, "Could not write " + quotedPath(path) + " to the disk");
    }
    const FileDescriptor folder(descriptor);
    return syncDescriptor(folder.get(), parent);
}

std::vector<fs::path> removeStaleTemporaries(const fs::path& folder,
                                             const std::optional<std::string>& document) {
    std::vector<fs::path> removed;
    std::error_code error;
    for (fs::directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && entry != end; entry.increment(error)) {
        const std::optional<std::string> owner = documentOfTemporary(entry->path().filename().string());
        if (!owner || (document && *owner != *document)) {
            continue;
        }
        const int descriptor = ::open(entry->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) {
            continue; // a link, or gone meanwhile
        }
        const FileDescriptor item(descriptor);
        struct stat status {};
        // A running save holds its workspace locked. (One made at this very moment is not locked yet: its
        // save then fails, and says so.)
        const bool stale = ::fstat(item.get(), &status) == 0 && status.st_uid == ::geteuid() &&
                           (S_ISDIR(status.st_mode) || S_ISREG(status.st_mode)) &&
                           ::flock(item.get(), LOCK_EX | LOCK_NB) == 0;
        if (stale) {
            std::error_code removeError;
            fs::remove_all(entry->path(), removeError);
            if (!removeError) {
                removed.push_back(entry->path());
            }
        }
    }
    return removed;
}

} // namespace

KEResult<fs::path> makeTemporarySibling(const fs::path& destination, bool folder) {
    const fs::path parent = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = parent / randomTemporaryName(destination);
        // Private until complete: the document it becomes may be private too (see finalMode).
        if (folder) {
            if (::mkdir(candidate.c_str(), 0700) == 0) {
                return candidate;
            }
        } else {
            const int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (descriptor >= 0) {
                ::close(descriptor);
                return candidate;
            }
        }
        if (errno != EEXIST) {
            return KEPosixError(errno, "Could not make a temporary file beside " + quotedPath(destination));
        }
    }
    return KEPosixError(EEXIST, "Could not make a temporary file beside " + quotedPath(destination));
}

KEResult<LockedTemporarySibling> LockedTemporarySibling::make(const fs::path& destination) {
    KEResult<fs::path> folder = makeTemporarySibling(destination, true);
    if (!folder) {
        return folder.error();
    }
    const int descriptor = ::open(folder.value().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    FileDescriptor lock(descriptor);
    if (descriptor < 0 || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        removeTree(folder.value());
        return KEPosixError(why, "Could not make a temporary file beside " + quotedPath(destination));
    }
    return LockedTemporarySibling(std::move(folder).value(), std::move(lock));
}

LockedTemporarySibling::~LockedTemporarySibling() {
    if (lock_.valid()) {
        removeTree(folder_);
    }
}

std::vector<fs::path> removeStaleTemporarySiblings(const fs::path& destination) {
    struct stat status {};
    // Without the document, what is beside it may be the only copy of it (a move aside cut short).
    if (destination.filename().empty() || ::lstat(destination.c_str(), &status) != 0) {
        return {};
    }
    return removeStaleTemporaries(destination.has_parent_path() ? destination.parent_path() : fs::path("."),
                                  destination.filename().string());
}

std::vector<fs::path> removeStaleTemporariesIn(const fs::path& folder) {
    return removeStaleTemporaries(folder, std::nullopt);
}

KEResult<void> syncTree(const fs::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return KEPosixError(errno, "Could not write " + quotedPath(path) + " to the disk");
    }
    return syncOpened(FileDescriptor(descriptor), path);
}

void setSyncObserverForTesting(std::function<void(const fs::path&)> observer) {
    std::lock_guard lock(syncObserverMutex());
    syncObserver() = std::move(observer);
}

KEResult<void> replaceWithTemporary(const fs::path& temporary, const fs::path& destination) {
    struct stat old {};
    if (::lstat(destination.c_str(), &old) == 0 && !S_ISLNK(old.st_mode)) {
        // A document the user made read-only is not replaced behind their back (root passes access(), so
        // the mode decides too).
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(destination.c_str(), W_OK) != 0) {
            return KEError{KEPosixErrorDomain,
                           EACCES,
                           quotedPath(destination) +
                               " is read-only, so it was not replaced. Save under another name, or make it "
                               "writable first.",
                           {}};
        }
        // The new document keeps the old one's permissions, and its owner where that is allowed.
        ::chmod(temporary.c_str(), old.st_mode & 07777);
        if (::lchown(temporary.c_str(), old.st_uid, old.st_gid) != 0) {
            ::lchown(temporary.c_str(), static_cast<uid_t>(-1), old.st_gid);
        }
    } else {
        giveUsualMode(temporary);
    }
    // On the disk before its name is: a power loss after the move must not leave a named, empty document.
    if (KEResult<void> synced = syncTree(temporary); !synced) {
        return synced;
    }
    struct stat status {};
    if (::lstat(temporary.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        // A file replaces whatever file is there in one rename.
        if (::rename(temporary.c_str(), destination.c_str()) != 0) {
            return KEPosixError(errno, "Could not save " + quotedPath(destination));
        }
        return syncParent(destination);
    }
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) == 0) {
        removeTree(temporary);
        return syncParent(destination);
    }
    if (errno == ENOENT) {
        if (::rename(temporary.c_str(), destination.c_str()) != 0) {
            return KEPosixError(errno, "Could not save " + quotedPath(destination));
        }
        return syncParent(destination);
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return KEPosixError(errno, "Could not save " + quotedPath(destination));
    }
    // A file system without exchange: the old package steps aside first and comes back on failure.
    KEResult<fs::path> aside = makeTemporarySibling(destination, false);
    if (!aside) {
        return aside.error();
    }
    ::unlink(aside.value().c_str());
    if (::rename(destination.c_str(), aside.value().c_str()) != 0) {
        return KEPosixError(errno, "Could not save " + quotedPath(destination));
    }
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        const int error = errno;
        ::rename(aside.value().c_str(), destination.c_str());
        return KEPosixError(error, "Could not save " + quotedPath(destination));
    }
    removeTree(aside.value());
    return syncParent(destination);
}

KEResult<void> moveTemporaryToNew(const fs::path& temporary, const fs::path& destination) {
    giveUsualMode(temporary);
    if (KEResult<void> synced = syncTree(temporary); !synced) {
        return synced;
    }
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
        return syncParent(destination);
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return KEPosixError(errno, "Could not write " + quotedPath(destination));
    }
    struct stat status {};
    if (::lstat(destination.c_str(), &status) == 0) {
        return KEPosixError(EEXIST, "Could not write " + quotedPath(destination));
    }
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        return KEPosixError(errno, "Could not write " + quotedPath(destination));
    }
    return syncParent(destination);
}

void removeTree(const fs::path& path) {
    std::error_code error;
    fs::remove_all(path, error);
}

std::string quotedPath(const fs::path& path) {
    // Appended rather than concatenated: g++ 12 warns falsely (-Wrestrict) on "\"" + text in optimised
    // builds.
    std::string quoted = "\"";
    quoted.append(path.string()).append("\"");
    return quoted;
}

std::string fileURLString(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    const std::string text = (error ? path : absolute).string();
    std::string url = "file://";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '/' || byte == '-' || byte == '_' ||
                           byte == '.' || byte == '~';
        if (plain) {
            url += c;
        } else {
            url += '%';
            url += "0123456789ABCDEF"[byte >> 4];
            url += "0123456789ABCDEF"[byte & 15];
        }
    }
    return url;
}

std::optional<std::string> bookmarkFileToFollow(std::span<const std::uint8_t> bookmarkData,
                                                const std::optional<std::string>& documentFolder) {
    const nlohmann::json bookmark = nlohmann::json::parse(bookmarkData.begin(), bookmarkData.end(), nullptr, false);
    if (!bookmark.is_object()) {
        return std::nullopt;
    }
    if (const auto relative = bookmark.find("relative");
        documentFolder && relative != bookmark.end() && relative->is_string()) {
        return (std::filesystem::path(*documentFolder) / relative->get<std::string>()).lexically_normal().string();
    }
    if (const auto path = bookmark.find("path"); path != bookmark.end() && path->is_string()) {
        const std::filesystem::path absolute = std::filesystem::path(path->get<std::string>()).lexically_normal();
        if (absolute.is_absolute()) {
            return absolute.string();
        }
    }
    return std::nullopt;
}

} // namespace kelvo::docstore
