#include "Engine/resource/resource_manager_impl.h"

#include "Engine/engine_config.h"
#include "Engine/resource/resource.h"

#include "Base/log_sink.h"
#include "Base/value_budget.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <random>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::engine {

namespace {

// ---- Files

// Owns one open file descriptor.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes and reports whether the close succeeded (a late write error shows here).
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

  private:
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    int fd_ = -1;
};

Descriptor openFolder(const std::string& folder) {
    return Descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A regular file of the folder opened for reading, links not followed, and its size. O_NONBLOCK keeps a
// FIFO planted under the name from stalling the open; it is refused right after.
struct OpenedFile {
    Descriptor descriptor;
    std::uint64_t size = 0;
};

std::optional<OpenedFile> openRegularFileIn(int folder, const std::string& name) {
    Descriptor descriptor(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!descriptor.valid()) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        return std::nullopt;
    }
    return OpenedFile{std::move(descriptor), static_cast<std::uint64_t>(status.st_size)};
}

// Reads `count` bytes at `offset`; false when the file ends or fails first.
bool readExactly(int fd, std::uint8_t* into, std::uint64_t count, std::uint64_t offset) {
    while (count > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 30));
        const ssize_t got = ::pread(fd, into, chunk, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        into += got;
        count -= static_cast<std::uint64_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies from `source`'s current position to its end.
bool copyAll(int source, int destination) {
    bool rangeCopy = true;
    bool copiedAny = false;
    for (;;) {
        if (rangeCopy) {
            const ssize_t copied = ::copy_file_range(source, nullptr, destination, nullptr, 1u << 30, 0);
            if (copied > 0) {
                copiedAny = true;
                continue;
            }
            if (copied == 0) {
                return true;
            }
            if (errno == EINTR) {
                continue;
            }
            // File systems and kernels without in-kernel copies: fall back to plain reads and writes,
            // which go on from where the failed call left both positions.
            if (!copiedAny && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                               errno == EPERM)) {
                rangeCopy = false;
                continue;
            }
            return false;
        }
        std::uint8_t buffer[64 * 1024];
        const ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!writeAll(destination, buffer, static_cast<std::size_t>(got))) {
            return false;
        }
    }
}

std::string randomHex() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::uint64_t bits = generator();
    std::string text(16, '0');
    for (char& digit : text) {
        digit = kDigits[bits & 15];
        bits >>= 4;
    }
    return text;
}

// Writes a file into the folder under `name` by way of a temporary file that `fill` writes, so the name
// only ever shows a whole file; an earlier file of that name is replaced. Nothing is left behind on
// failure. `mode` gives the permissions of the result.
template <typename Fill> bool writeIntoFolder(int folder, const std::string& name, mode_t mode, Fill&& fill) {
    std::string temporary;
    Descriptor out;
    for (int attempt = 0; attempt < 8 && !out.valid(); ++attempt) {
        temporary = ".kelvo-" + randomHex() + ".part";
        out = Descriptor(::openat(folder, temporary.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
        if (!out.valid() && errno != EEXIST) {
            return false;
        }
    }
    if (!out.valid()) {
        return false;
    }
    bool written = fill(out.get()) && ::fchmod(out.get(), mode) == 0;
    written = out.close() && written;
    if (!written || ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    return true;
}

// ---- Files of a resource

bool isFileType(ResourceFileType type) {
    return type == ResourceFileType::File || type == ResourceFileType::Bookmark ||
           type == ResourceFileType::Preview;
}

// True when the file's bytes in memory are the whole file, not a slice of it.
bool holdsWholeFile(const ResourceFile& file) {
    return !file.data.empty() && file.offset == 0 && (file.length == 0 || file.length == file.data.size());
}

struct ResourceFiles {
    ResourceFile main;
    ResourceFile bookmark;
    ResourceFile preview;

    ResourceFile& ofType(ResourceFileType type) {
        return type == ResourceFileType::File       ? main
               : type == ResourceFileType::Bookmark ? bookmark
                                                    : preview;
    }
};

ResourceFiles filesOf(const Resource& resource) {
    return ResourceFiles{resource.resourceFileOfType(ResourceFileType::File),
                         resource.resourceFileOfType(ResourceFileType::Bookmark),
                         resource.resourceFileOfType(ResourceFileType::Preview)};
}

// A resource of the same kind, name and facts whose files are `files`; a data file takes `dataSize` as
// its size and parses its new main file.
std::shared_ptr<const Resource> rebuild(const Resource& resource, const ResourceFiles& files,
                                        std::uint64_t dataSize) {
    if (const auto image = resource.asImage()) {
        return std::make_shared<const Resource>(
            std::make_shared<const ImageResource>(files.main, image->format(), image->width(),
                                                  image->height(), image->scale(), files.bookmark),
            resource.name());
    }
    if (resource.asModel()) {
        return std::make_shared<const Resource>(std::make_shared<const ModelResource>(files.main),
                                                resource.name());
    }
    if (const auto sound = resource.asSound()) {
        return std::make_shared<const Resource>(
            std::make_shared<const SoundResource>(files.main, sound->container(), sound->duration(),
                                                  files.bookmark),
            resource.name());
    }
    if (const auto video = resource.asVideo()) {
        return std::make_shared<const Resource>(
            std::make_shared<const VideoResource>(files.main, files.preview, video->container(),
                                                  video->duration(), video->width(), video->height(),
                                                  files.bookmark),
            resource.name());
    }
    const auto dataFile = resource.asDataFile();
    return std::make_shared<const Resource>(
        std::make_shared<const DataFileResource>(files.main, files.bookmark, dataFile->format(), dataSize),
        resource.name());
}

// ---- Names

// Names come from documents and renderers: control bytes are not echoed to the terminal.
std::string shown(std::string_view name) {
    std::string text(name);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return text;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text as a number above 0 in the signed 32-bit range: leading white space and a sign allowed,
// nothing after the digits.
std::optional<std::int32_t> positiveNumber(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || (text[start] >= '\t' && text[start] <= '\r'))) {
        ++start;
    }
    if (start < text.size() && text[start] == '+') {
        ++start;
    }
    std::int32_t number = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc{} || end != last || first == last || number <= 0) {
        return std::nullopt;
    }
    return number;
}

void printNoCacheFolder(std::string_view what) {
    logLineOf("Error: couldn't ", what, " because no resource cache folder is set.");
}

} // namespace

ResourceManager::ResourceManager(EngineConfig* config) : config_(config) {}

// ---- Registry

void ResourceManager::addResource(std::uint64_t opaque, std::shared_ptr<const Resource> resource) {
    if (opaque == 0 || resource == nullptr) {
        logLineOf("Error: refusing to store ", (resource == nullptr ? "an empty resource" : "a resource"),
                  " under id ", opaque, ".");
        return;
    }
    std::shared_ptr<const Resource>& stored = resources_[opaque];
    if (stored != nullptr) {
        countName(*stored, -1);
    }
    stored = std::move(resource);
    countName(*stored, 1);
}

void ResourceManager::removeResource(std::uint64_t opaque) {
    const auto entry = resources_.find(opaque);
    if (entry == resources_.end()) {
        return;
    }
    countName(*entry->second, -1);
    resources_.erase(entry);
}

void ResourceManager::countName(const Resource& resource, int change) {
    std::string key = resource.name();
    std::transform(key.begin(), key.end(), key.begin(), lowerAscii);
    if (change > 0) {
        ++namesInUse_[key];
        return;
    }
    const auto entry = namesInUse_.find(key);
    if (entry != namesInUse_.end() && --entry->second == 0) {
        namesInUse_.erase(entry);
    }
}

std::shared_ptr<const Resource> ResourceManager::findResource(std::uint64_t opaque) const {
    const auto entry = resources_.find(opaque);
    return entry == resources_.end() ? nullptr : entry->second;
}

ResourceRange ResourceManager::resources() const {
    return ResourceRange{resources_.begin(), resources_.end(), resources_.size()};
}

std::unique_ptr<IResourceManager> ResourceManager::createChildResourceManager() const {
    return std::make_unique<ResourceManager>(config_);
}

// ---- Names

bool ResourceManager::fileNamesAreEqual(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

bool ResourceManager::resourceExistsWithName(const std::string& name) const {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), lowerAscii);
    return namesInUse_.count(key) != 0;
}

std::string ResourceManager::uniqueResourceName(std::string name) const {
    if (!resourceExistsWithName(name)) {
        return name;
    }
    const std::size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    // A name without a dot gets numbered candidates without one.
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    // 64 bits: a stored suffix of 2147483647 still has a next number.
    std::int64_t counter = 1;
    const std::size_t space = stem.rfind(' ');
    if (space != std::string::npos) {
        if (const auto number = positiveNumber(std::string_view(stem).substr(space + 1))) {
            stem.resize(space);
            counter = *number;
        }
    }
    // Each stored resource rules out at most one candidate, so this ends.
    for (;;) {
        ++counter;
        std::string candidate = stem + " " + std::to_string(counter) + extension;
        if (!resourceExistsWithName(candidate)) {
            return candidate;
        }
    }
}

// ---- Cache folder

std::string ResourceManager::cacheFolder() const {
    if (config_ == nullptr) {
        return std::string();
    }
    const auto entry = config_->settings.find("resourceCachePath");
    return entry == config_->settings.end() ? std::string() : entry->second.asString();
}

bool ResourceManager::hasValidCacheDirectory() const {
    return !cacheFolder().empty();
}

std::string ResourceManager::cachedFilePathForFile(ResourceFile file) const {
    const std::string folder = cacheFolder();
    if (folder.empty() || !isPlainCacheFileName(file.cacheFileName)) {
        return std::string();
    }
    return folder + "/" + file.cacheFileName;
}

std::optional<std::uint64_t> ResourceManager::cachedFileSize(const ResourceFile& file) const {
    const std::string folder = cacheFolder();
    if (folder.empty() || !isPlainCacheFileName(file.cacheFileName)) {
        return std::nullopt;
    }
    const Descriptor directory = openFolder(folder);
    if (!directory.valid()) {
        return std::nullopt;
    }
    const auto opened = openRegularFileIn(directory.get(), file.cacheFileName);
    if (!opened) {
        return std::nullopt;
    }
    return opened->size;
}

bool ResourceManager::copyFileToCache(std::string sourcePath, std::string fileName) const {
    const std::string folder = cacheFolder();
    if (folder.empty()) {
        printNoCacheFolder("copy " + shown(sourcePath) + " into the resource cache");
        return false;
    }
    if (!isPlainCacheFileName(fileName)) {
        logLineOf("Error: couldn't copy ", shown(sourcePath), " into the resource cache because \"",
                  shown(fileName), "\" is not a plain file name.");
        return false;
    }
    const auto fail = [&](std::string_view why) {
        logLineOf("Error: couldn't copy ", shown(sourcePath), " into the resource cache as ", shown(fileName),
                  ": ", why, ".");
        return false;
    };
    if (sourcePath.empty() || sourcePath.find('\0') != std::string::npos) {
        return fail("the source path is not usable");
    }
    const Descriptor source(::open(sourcePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!source.valid() || ::fstat(source.get(), &status) != 0) {
        return fail(std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return fail("the source is not a regular file");
    }
    const Descriptor directory = openFolder(folder);
    if (!directory.valid()) {
        return fail("the resource cache folder cannot be opened");
    }
    // Of the metadata only the permissions travel, readable by the owner so the store can read the copy.
    const mode_t mode = (status.st_mode & 0777) | S_IRUSR;
    if (!writeIntoFolder(directory.get(), fileName, mode,
                         [&](int out) { return copyAll(source.get(), out); })) {
        return fail("the copy could not be written");
    }
    return true;
}

bool ResourceManager::ensureResourceFileInCache(const ResourceFile& file) const {
    if (file.type == ResourceFileType::None || !holdsWholeFile(file)) {
        return true;
    }
    const std::string folder = cacheFolder();
    if (folder.empty()) {
        printNoCacheFolder("write " + shown(file.cacheFileName) + " into the resource cache");
        return false;
    }
    if (!isPlainCacheFileName(file.cacheFileName)) {
        logLineOf("Error: couldn't write \"", shown(file.cacheFileName),
                  "\" into the resource cache because it is not a plain file name.");
        return false;
    }
    const Descriptor directory = openFolder(folder);
    if (!directory.valid()) {
        logLineOf("Error: couldn't write ", shown(file.cacheFileName),
                  " into the resource cache because the folder cannot be opened.");
        return false;
    }
    // A file of that name is trusted only when it is whole: one of another size (a copy cut short, say)
    // is replaced by the bytes held in memory.
    if (const auto existing = openRegularFileIn(directory.get(), file.cacheFileName)) {
        if (existing->size == file.data.size()) {
            return true;
        }
    }
    const bool written =
        writeIntoFolder(directory.get(), file.cacheFileName, S_IRUSR | S_IWUSR,
                        [&](int out) { return writeAll(out, file.data.data(), file.data.size()); });
    if (!written) {
        logLineOf("Error: couldn't write ", shown(file.cacheFileName), " into the resource cache.");
    }
    return written;
}

bool ResourceManager::ensureResourceInCache(std::shared_ptr<const Resource> resource) const {
    if (resource == nullptr) {
        return true;
    }
    const ResourceFiles files = filesOf(*resource);
    bool complete = ensureResourceFileInCache(files.main);
    complete = ensureResourceFileInCache(files.bookmark) && complete;
    complete = ensureResourceFileInCache(files.preview) && complete;
    return complete;
}

std::optional<std::uint64_t> ResourceManager::tryResourceSize(std::uint64_t opaque,
                                                              std::shared_ptr<const Resource> resource,
                                                              ResourceFileType type) const {
    if (resource == nullptr || !isFileType(type)) {
        return std::nullopt;
    }
    const ResourceFile file = resource->resourceFileOfType(type);
    if (hasValidCacheDirectory()) {
        ensureResourceInCache(resource);
        if (const auto size = cachedFileSize(file)) {
            return size;
        }
    }
    // Bytes held whole in memory tell their size without a folder.
    if (holdsWholeFile(file)) {
        return file.data.size();
    }
    logLineOf("Unable to determine size of resource ", opaque, ". May indicate a bug!");
    return std::nullopt;
}

std::shared_ptr<const Resource>
ResourceManager::ensureDataForResourceFile(std::uint64_t opaque, std::shared_ptr<const Resource> resource,
                                           ResourceFileType type) {
    if (resource == nullptr || !isFileType(type)) {
        return resource;
    }
    ResourceFiles files = filesOf(*resource);
    ResourceFile& picked = files.ofType(type);
    if (!picked.data.empty()) {
        return resource;
    }
    const std::string folder = cacheFolder();
    if (folder.empty() || picked.cacheFileName.empty()) {
        logLineOf("Error: couldn't load ", shown(picked.cacheFileName), " because config is not specified.");
        return resource;
    }
    if (!isPlainCacheFileName(picked.cacheFileName)) {
        logLineOf("Error: couldn't load ", shown(picked.cacheFileName),
                  " because it is not a plain file name.");
        return resource;
    }
    const Descriptor directory = openFolder(folder);
    auto opened = directory.valid() ? openRegularFileIn(directory.get(), picked.cacheFileName) : std::nullopt;
    if (!opened) {
        return resource;
    }
    if (opened->size > kMaxLoadBytes) {
        logLineOf("Error: couldn't load ", shown(picked.cacheFileName), " because it is larger than ",
                  kMaxLoadBytes, " bytes.");
        return resource;
    }
    // A data file is read to be parsed, and one this long is past the value budget whatever it holds: its
    // bytes stay in the cache folder, where a save still finds them.
    if (resource->isDataFile() && opened->size > kDataFileMaxBytes) {
        logLineOf("Data file \"", shown(resource->name()), "\" is not read: it is ", opened->size,
                  " bytes long, more than the ", kDataFileMaxBytes,
                  " bytes a data file may have within the value budget.");
        return resource;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(opened->size));
    if (!readExactly(opened->descriptor.get(), bytes.data(), bytes.size(), 0)) {
        logLineOf("Error: couldn't load ", shown(picked.cacheFileName),
                  " because it could not be read whole.");
        return resource;
    }
    const std::uint64_t size = bytes.size();
    ResourceFile loaded;
    loaded.type = type;
    loaded.data = std::move(bytes);
    loaded.cacheFileName = picked.cacheFileName;
    picked = std::move(loaded);
    std::shared_ptr<const Resource> rebuilt = rebuild(*resource, files, size);
    addResource(opaque, rebuilt);
    return rebuilt;
}

std::optional<ResourceFile> ResourceManager::readResourceFileRange(std::uint64_t opaque,
                                                                   std::shared_ptr<const Resource> resource,
                                                                   ResourceFileType type,
                                                                   std::uint64_t offset,
                                                                   std::uint64_t count) const {
    if (resource == nullptr || !isFileType(type)) {
        return std::nullopt;
    }
    const ResourceFile file = resource->resourceFileOfType(type);
    count = std::min(count, kMaxLoadBytes);
    if (holdsWholeFile(file)) {
        return file.withDataInRange(offset, count);
    }
    const std::string folder = cacheFolder();
    if (folder.empty()) {
        printNoCacheFolder("read resource " + std::to_string(opaque));
        return std::nullopt;
    }
    if (!isPlainCacheFileName(file.cacheFileName)) {
        logLineOf("Error: couldn't read resource ", opaque, " because its file name \"",
                  shown(file.cacheFileName), "\" is not a plain file name.");
        return std::nullopt;
    }
    const Descriptor directory = openFolder(folder);
    auto opened = directory.valid() ? openRegularFileIn(directory.get(), file.cacheFileName) : std::nullopt;
    if (!opened) {
        return std::nullopt;
    }
    const std::uint64_t start = std::min(offset, opened->size);
    const std::uint64_t taken = std::min(count, opened->size - start);
    ResourceFile range;
    range.type = file.type;
    range.cacheFileName = file.cacheFileName;
    range.path = file.path;
    range.data.resize(static_cast<std::size_t>(taken));
    if (!readExactly(opened->descriptor.get(), range.data.data(), taken, start)) {
        logLineOf("Error: couldn't read resource ", opaque, " because its file ended early.");
        return std::nullopt;
    }
    range.offset = offset;
    range.length = taken;
    return range;
}

} // namespace kelvo::engine
