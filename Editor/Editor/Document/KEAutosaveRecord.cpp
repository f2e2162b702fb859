#include "Document/KEAutosaveRecord.h"

#include "Docstore/KZipDocument.h"
#include "Outcome/KELog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordExtension = ".json";
// The extensions an autosave has, one for each type a document autosaves as.
constexpr const char* kAutosaveExtensions[] = {".lattix", ".kelvo", ".canvas-kelvo"};
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

nlohmann::json jsonOfInfo(const KEAutosaveInfo& info) {
    nlohmann::json json{{"fileType", info.fileType}, {"name", info.name}};
    if (info.file) {
        json["file"] = info.file->string();
    }
    if (info.stamp) {
        json["modified"] = info.stamp->modifiedNanoseconds;
        json["size"] = info.stamp->size;
    }
    return json;
}

// What a record says; a record that cannot be read (cut short by the crash) says nothing, and its autosave
// comes back as an untitled document.
KEAutosaveInfo infoOfRecord(int descriptor) {
    std::string text(kMaxRecordBytes, '\0');
    const ssize_t count = ::pread(descriptor, text.data(), text.size(), 0);
    text.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    KEAutosaveInfo info;
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return info;
    }
    if (const auto file = json.find("file"); file != json.end() && file->is_string() && !file->empty()) {
        info.file = fs::path(file->get<std::string>());
    }
    if (const auto type = json.find("fileType"); type != json.end() && type->is_string()) {
        info.fileType = type->get<std::string>();
    }
    if (const auto name = json.find("name"); name != json.end() && name->is_string()) {
        info.name = name->get<std::string>();
    }
    const auto modified = json.find("modified");
    const auto size = json.find("size");
    if (modified != json.end() && modified->is_number_integer() && size != json.end() &&
        size->is_number_unsigned()) {
        info.stamp = KEFileStamp{modified->get<std::int64_t>(), size->get<std::uint64_t>()};
    }
    return info;
}

bool changedBefore(const fs::path& path, fs::file_time_type startedAt) {
    std::error_code error;
    const fs::file_time_type changed = fs::last_write_time(path, error);
    return !error && changed < startedAt;
}

// Whether `name` is what a document names its autosave: a UUID in its text form (8-4-4-4-12 hex digits).
bool isAutosaveName(std::string_view name) {
    if (name.size() != 36) {
        return false;
    }
    for (std::size_t at = 0; at < name.size(); ++at) {
        const char c = name[at];
        const bool dash = at == 8 || at == 13 || at == 18 || at == 23;
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// The record's name when `name` is a record or an autosave; empty for anything else.
std::string autosaveNameOf(const std::string& name) {
    if (name.empty() || name.front() == '.') {
        return {};
    }
    const auto stem = [&name](std::string_view extension) {
        return name.size() > extension.size() && name.ends_with(extension)
                   ? name.substr(0, name.size() - extension.size())
                   : std::string();
    };
    if (std::string record = stem(kRecordExtension); isAutosaveName(record)) {
        return record;
    }
    for (const char* extension : kAutosaveExtensions) {
        if (std::string autosave = stem(extension); isAutosaveName(autosave)) {
            return autosave;
        }
    }
    return {};
}

// Why the autosave `path` (named as autosaves are) does not read as one; none when it does: an archive is
// a regular file that opens as a composition archive, a package a real folder with a graph.
std::optional<std::string> notAnAutosave(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return "it cannot be read";
    }
    if (path.extension() == ".lattix") {
        if (!S_ISREG(status.st_mode)) {
            return "it is not a regular file";
        }
        if (!KZipDocument::openWithContentsOfURL(path)) {
            return "it is not a composition archive";
        }
        return std::nullopt;
    }
    struct stat graph {};
    if (!S_ISDIR(status.st_mode) || ::lstat((path / "graph").c_str(), &graph) != 0 ||
        !S_ISREG(graph.st_mode)) {
        return "it is not a composition package";
    }
    return std::nullopt;
}

void logPassedOver(const fs::path& path, std::string_view why) {
    KELog(KELogLevel::warning, "Passed over in the autosave folder, not an autosave: \"" +
                                   path.filename().string() + "\" (" + std::string(why) + ")");
}

} // namespace

std::optional<KEFileStamp> KEFileStamp::of(const fs::path& document) {
    struct stat status {};
    if (::stat(document.c_str(), &status) != 0) {
        return std::nullopt;
    }
    if (S_ISDIR(status.st_mode) && ::stat((document / "graph").c_str(), &status) != 0) {
        return std::nullopt;
    }
    return KEFileStamp{nanoseconds(status.st_mtim), static_cast<std::uint64_t>(status.st_size)};
}

KEResult<KEAutosaveRecord> KEAutosaveRecord::create(const fs::path& folder, const std::string& name) {
    const fs::path path = folder / (name + kRecordExtension);
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    kelvo::docstore::FileDescriptor lock(descriptor);
    if (descriptor < 0 || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        return KEPosixError(errno, "Could not make the autosave's record \"" + path.string() + "\"");
    }
    KEAutosaveRecord record;
    record.folder_ = folder;
    record.name_ = name;
    record.info_ = infoOfRecord(lock.get());
    record.lock_ = std::move(lock);
    return record;
}

KEResult<void> KEAutosaveRecord::write(const KEAutosaveInfo& info) {
    if (!lock_.valid()) {
        return KEPosixError(EBADF, "Could not write the autosave's record");
    }
    const auto put = [this](const KEAutosaveInfo& written) {
        const std::string text = jsonOfInfo(written).dump();
        return ::ftruncate(lock_.get(), 0) == 0 &&
               ::pwrite(lock_.get(), text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
    };
    // Unchanged, it is not written again: every write is a chance for a full disk to cut it short.
    if (info == info_ && ::lseek(lock_.get(), 0, SEEK_END) > 0) {
        return {};
    }
    if (!put(info)) {
        const int error = errno;
        // The truncation freed the room the old text took, which it takes again.
        (void)put(info_);
        return KEPosixError(error, "Could not write the autosave's record");
    }
    info_ = info;
    return {};
}

void KEAutosaveRecord::removeWithAutosave() {
    if (!lock_.valid()) {
        return;
    }
    // The autosave first: a record left without one is removed at the next start; an autosave left without
    // its record would come back nameless.
    if (!autosave_.empty()) {
        kelvo::docstore::removeTree(autosave_);
    }
    ::unlink((folder_ / (name_ + kRecordExtension)).c_str());
    lock_ = kelvo::docstore::FileDescriptor();
}

std::vector<KEAutosaveRecord> KEFindLeftAutosaves(const fs::path& folder, fs::file_time_type startedAt) {
    kelvo::docstore::removeStaleTemporariesIn(folder);
    std::map<std::string, bool> names; // and whether it has a record
    std::error_code error;
    for (fs::directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string file = entry->path().filename().string();
        if (const std::string name = autosaveNameOf(file); !name.empty()) {
            names[name] = names[name] || file.ends_with(kRecordExtension);
        } else if (!file.empty() && file.front() != '.') {
            logPassedOver(entry->path(), "no autosave is named so");
        }
    }
    struct Found {
        KEAutosaveRecord record;
        std::int64_t changed;
    };
    std::vector<Found> found;
    for (const auto& [name, hasRecord] : names) {
        const fs::path recordPath = folder / (name + kRecordExtension);
        struct stat status {};
        if (hasRecord && (::lstat(recordPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
                          status.st_uid != ::geteuid() || !changedBefore(recordPath, startedAt))) {
            if (status.st_mode != 0 && !S_ISREG(status.st_mode)) {
                logPassedOver(recordPath, "it is not a regular file");
            }
            continue;
        }
        // The newest autosave of that name that is the user's own and no link.
        fs::path autosave;
        std::int64_t changed = 0;
        for (const char* extension : kAutosaveExtensions) {
            const fs::path candidate = folder / (name + extension);
            struct stat candidateStatus {};
            if (::lstat(candidate.c_str(), &candidateStatus) == 0 && S_ISLNK(candidateStatus.st_mode)) {
                logPassedOver(candidate, "it is a link");
                continue;
            }
            if (::lstat(candidate.c_str(), &candidateStatus) == 0 && !S_ISLNK(candidateStatus.st_mode) &&
                candidateStatus.st_uid == ::geteuid() && changedBefore(candidate, startedAt) &&
                (autosave.empty() || nanoseconds(candidateStatus.st_mtim) > changed)) {
                if (const std::optional<std::string> why = notAnAutosave(candidate)) {
                    logPassedOver(candidate, *why);
                    continue;
                }
                autosave = candidate;
                changed = nanoseconds(candidateStatus.st_mtim);
            }
        }
        if (!hasRecord && autosave.empty()) {
            continue;
        }
        KEResult<KEAutosaveRecord> record = KEAutosaveRecord::create(folder, name);
        if (!record) {
            continue; // a living document's
        }
        if (autosave.empty()) {
            record.value().removeWithAutosave();
            continue;
        }
        record.value().setAutosave(autosave);
        found.push_back({std::move(record).value(), changed});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.changed < b.changed; });
    std::vector<KEAutosaveRecord> records;
    for (Found& item : found) {
        records.push_back(std::move(item.record));
    }
    return records;
}
