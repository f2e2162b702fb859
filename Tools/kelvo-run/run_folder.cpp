#include "run_folder.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::run {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kUniqueLength = 6; // the XXXXXX of mkdtemp

bool isUniquePart(std::string_view text) {
    if (text.size() != kUniqueLength) {
        return false;
    }
    for (const char c : text) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) {
            return false;
        }
    }
    return true;
}

bool hasUniqueSuffix(std::string_view name, std::string_view prefix) {
    return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix &&
           isUniquePart(name.substr(prefix.size()));
}

// The folder itself opened for locking, never through a symbolic link; -1 when it is no folder.
int openFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

fs::path temporaryBase() {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : base;
}

bool isRunFolderName(const std::string& name) {
    return hasUniqueSuffix(name, kRunFolderPrefix) || hasUniqueSuffix(name, kOldDocumentFolderPrefix);
}

KEResult<RunFolder> RunFolder::make(const fs::path& base) {
    std::string pattern = (base / (std::string(kRunFolderPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return KEPosixError(errno, "Could not make a temporary folder from \"" + pattern + "\"");
    }
    const int lock = openFolder(pattern);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        if (lock >= 0) {
            ::close(lock);
        }
        std::error_code ignored;
        fs::remove_all(pattern, ignored);
        return KEPosixError(why, "Could not lock the temporary folder \"" + pattern + "\"");
    }
    return RunFolder(std::move(pattern), lock);
}

RunFolder::RunFolder(RunFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})), lock_(std::exchange(other.lock_, -1)) {}

RunFolder& RunFolder::operator=(RunFolder&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::exchange(other.path_, {});
        lock_ = std::exchange(other.lock_, -1);
    }
    return *this;
}

RunFolder::~RunFolder() {
    release();
}

void RunFolder::release() {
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

std::vector<std::string> removeStaleRunFolders(const fs::path& base, fs::file_time_type startedAt) {
    std::vector<std::string> removed;
    std::error_code error;
    for (fs::directory_iterator entry(base, fs::directory_options::skip_permission_denied, error), end;
         !error && entry != end; entry.increment(error)) {
        if (!isRunFolderName(entry->path().filename().string())) {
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

} // namespace kelvo::run
