#include "Docstore/private_folder.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::docstore {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kUniqueLength = 6; // the XXXXXX of mkdtemp

// The folder itself opened for locking, never through a symbolic link; -1 when it is no folder.
int openFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

bool isLockedFolderName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kUniqueLength || name.substr(0, prefix.size()) != prefix) {
        return false;
    }
    const std::string_view unique = name.substr(prefix.size());
    return std::all_of(unique.begin(), unique.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

KEResult<LockedFolder> LockedFolder::make(const fs::path& base, std::string_view prefix) {
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return KEPosixError(errno, "Could not make a private folder from \"" + pattern + "\"");
    }
    const int lock = openFolder(pattern);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        if (lock >= 0) {
            ::close(lock);
        }
        std::error_code ignored;
        fs::remove_all(pattern, ignored);
        return KEPosixError(why, "Could not lock the private folder \"" + pattern + "\"");
    }
    return LockedFolder(std::move(pattern), lock);
}

LockedFolder::LockedFolder(LockedFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})), lock_(std::exchange(other.lock_, -1)) {}

LockedFolder& LockedFolder::operator=(LockedFolder&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::exchange(other.path_, {});
        lock_ = std::exchange(other.lock_, -1);
    }
    return *this;
}

LockedFolder::~LockedFolder() {
    release();
}

void LockedFolder::release() {
    if (!path_.empty()) {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        path_.clear();
    }
    if (lock_ >= 0) {
        ::close(lock_);
        lock_ = -1;
    }
}

std::vector<std::string> removeStaleLockedFolders(const fs::path& base,
                                                  const std::vector<std::string_view>& prefixes,
                                                  fs::file_time_type startedAt) {
    std::vector<std::string> removed;
    std::error_code error;
    for (fs::directory_iterator entry(base, fs::directory_options::skip_permission_denied, error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (std::none_of(prefixes.begin(), prefixes.end(),
                         [&](std::string_view prefix) { return isLockedFolderName(name, prefix); })) {
            continue;
        }
        const std::string path = entry->path().string();
        const int folder = openFolder(path);
        if (folder < 0) {
            continue; // a link, a file, or gone meanwhile
        }
        struct stat status {};
        std::error_code timeError;
        const fs::file_time_type changed = fs::last_write_time(entry->path(), timeError);
        const bool stale = ::fstat(folder, &status) == 0 && status.st_uid == ::geteuid() && !timeError &&
                           changed < startedAt && ::flock(folder, LOCK_EX | LOCK_NB) == 0;
        if (stale) {
            std::error_code removeError;
            fs::remove_all(entry->path(), removeError);
            if (!removeError) {
                removed.push_back(path);
            }
        }
        ::close(folder);
    }
    return removed;
}

} // namespace kelvo::docstore
