#include "Docstore/KZipDocument.h"

#include "Docstore/document_errors.h"
#include "Docstore/package_files.h"

#include "Dispatch/queue.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kelvo::docstore;

namespace kelvo::docstore {

// An archive opened for reading, with its entries listed once.
class ZipArchive {
  public:
    struct Entry {
        std::string name;
        std::uint64_t size = 0;
        bool sizeKnown = false;
    };

    explicit ZipArchive(zip_t* archive) : archive_(archive) {}
    ~ZipArchive() { zip_discard(archive_); }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    zip_t* get() const { return archive_; }
    std::vector<Entry> entries;
    // The first entry of each name.
    std::unordered_map<std::string, std::uint64_t> indexOfName;

  private:
    zip_t* archive_;
};

} // namespace kelvo::docstore

namespace {

const char* const kZipErrorDomain = "libzip";
constexpr std::size_t kInflateChunk = std::size_t{1} << 16;

KEError zipError(zip_error_t* error, const std::string& action) {
    return KEError{kZipErrorDomain, zip_error_code_zip(error), action + ": " + zip_error_strerror(error), {}};
}

KEError zipError(int code, const std::string& action) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    KEError result = zipError(&error, action);
    zip_error_fini(&error);
    return result;
}

KEError noSuchMember(std::string_view member) {
    return KEPosixError(ENOENT, "The document has no member \"" + std::string(member) + "\"");
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The extension of one path component: the text after its last "." unless that is its first character.
std::string_view componentExtension(std::string_view component) {
    const std::size_t dot = component.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : component.substr(dot + 1);
}

// The member an entry's name (with the prefix cut off) unpacks to: its components without empty and "."
// ones. None for an absolute name, a ".." component or nothing left.
std::optional<std::string> confinedMember(std::string_view name) {
    if (name.empty() || name.front() == '/') {
        return std::nullopt;
    }
    std::string member;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        const std::string_view component = name.substr(start, slash - start);
        start = slash + 1;
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            return std::nullopt;
        }
        if (!member.empty()) {
            member += '/';
        }
        member += component;
    }
    if (member.empty() || member.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return member;
}

bool isSymbolicLink(zip_t* archive, std::uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Reads one entry's data as it inflates and refuses more (or fewer) bytes than the entry declares, so a
// name's declared size bounds what it really costs. Symbolic links are not read.
class EntryReader {
  public:
    EntryReader(std::shared_ptr<ZipArchive> archive, std::uint64_t index)
        : archive_(std::move(archive)), index_(index), entry_(archive_->entries[index]) {}
    ~EntryReader() {
        if (file_ != nullptr) {
            zip_fclose(file_);
        }
    }
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;

    // Up to `length` bytes; 0 at the end.
    KEResult<std::size_t> read(std::uint8_t* buffer, std::size_t length) {
        if (file_ == nullptr) {
            if (!entry_.sizeKnown || isSymbolicLink(archive_->get(), index_)) {
                return invalidZipPath(entry_.name);
            }
            file_ = zip_fopen_index(archive_->get(), index_, 0);
            if (file_ == nullptr) {
                return openFailure(zip_error_code_zip(zip_get_error(archive_->get())));
            }
        }
        // One byte beyond the declared size is asked for, to tell an entry that inflates to more.
        const std::uint64_t allowed = entry_.size - read_ + 1;
        const zip_int64_t count =
            zip_fread(file_, buffer, static_cast<zip_uint64_t>(std::min<std::uint64_t>(length, allowed)));
        if (count < 0) {
            return openFailure(zip_error_code_zip(zip_file_get_error(file_)));
        }
        if (static_cast<std::uint64_t>(count) > entry_.size - read_) {
            return entryLargerThanDeclared(entry_.name);
        }
        if (count == 0 && read_ != entry_.size) {
            return entrySmallerThanDeclared(entry_.name);
        }
        read_ += static_cast<std::uint64_t>(count);
        return static_cast<std::size_t>(count);
    }

    const ZipArchive::Entry& entry() const { return entry_; }

  private:
    // Why the zip library would not give the entry's data: encryption and compression methods are named,
    // any other reason is a damaged entry.
    KEError openFailure(int code) const {
        switch (code) {
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
        case ZIP_ER_ENCRNOTSUPP:
            return entryEncrypted(entry_.name);
        case ZIP_ER_COMPNOTSUPP:
            return entryCompressionNotSupported(entry_.name);
        default:
            return invalidZipPath(entry_.name);
        }
    }

    std::shared_ptr<ZipArchive> archive_;
    std::uint64_t index_;
    const ZipArchive::Entry& entry_;
    zip_file_t* file_ = nullptr;
    std::uint64_t read_ = 0;
};

class ZipInputStream final : public KDocumentInputStream {
  public:
    ZipInputStream(std::shared_ptr<ZipArchive> archive, std::uint64_t index)
        : reader_(std::move(archive), index) {}

    KEResult<std::size_t> read(std::uint8_t* buffer, std::size_t length) override {
        return reader_.read(buffer, length);
    }

  private:
    EntryReader reader_;
};

struct ZipSaveEntry {
    std::string name;
    bool compress = false;
    std::variant<KDocumentBytes, fs::path> source;
};

class ZipSaveContext final : public KDocumentSaveContext {
  public:
    std::vector<ZipSaveEntry> entries;
};

ZipSaveContext& zipContext(KDocumentSaveContext& context) {
    return dynamic_cast<ZipSaveContext&>(context);
}

// The archive's destination without a trailing separator.
fs::path archivePath(const fs::path& url) {
    fs::path path = url.lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
        path = path.parent_path();
    }
    return path;
}

// Adds one entry to an archive being written.
KEResult<void> addEntry(zip_t* archive, const ZipSaveEntry& entry) {
    zip_source_t* source = nullptr;
    if (const auto* bytes = std::get_if<KDocumentBytes>(&entry.source)) {
        source = zip_source_buffer(archive, bytes->data(), bytes->size(), 0);
    } else {
        source = zip_source_file(archive, std::get<fs::path>(entry.source).c_str(), 0, -1);
    }
    if (source == nullptr) {
        return zipError(zip_get_error(archive), "Could not add \"" + entry.name + "\" to the archive");
    }
    const zip_int64_t index =
        zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        return zipError(zip_get_error(archive), "Could not add \"" + entry.name + "\" to the archive");
    }
    const zip_uint64_t added = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, added, entry.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0 ||
        zip_file_set_external_attributes(archive, added, 0, ZIP_OPSYS_UNIX, (S_IFREG | 0644u) << 16) != 0) {
        return zipError(zip_get_error(archive), "Could not add \"" + entry.name + "\" to the archive");
    }
    return {};
}

// Writes the entries as a new archive at `file` (which exists and is empty).
KEResult<void> writeArchive(const std::vector<ZipSaveEntry>& entries, const fs::path& file) {
    int code = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        return zipError(code, "Could not write " + quotedPath(file));
    }
    for (const ZipSaveEntry& entry : entries) {
        if (KEResult<void> added = addEntry(archive, entry); !added) {
            zip_discard(archive);
            return added;
        }
    }
    if (zip_close(archive) != 0) {
        KEError error = zipError(zip_get_error(archive), "Could not write " + quotedPath(file));
        zip_discard(archive);
        return error;
    }
    if (entries.empty()) {
        // The zip library removes an archive left without entries; an empty archive is its end record.
        static constexpr std::uint8_t kEmptyArchive[22] = {'P', 'K', 5, 6};
        FileDescriptor empty(
            ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!empty.valid()) {
            return KEPosixError(errno, "Could not write " + quotedPath(file));
        }
        return writeAll(empty.get(), kEmptyArchive, quotedPath(file));
    }
    return {};
}

} // namespace

KZipDocument::KZipDocument(std::string_view preferredFilename) {
    fs::path name = fs::path(preferredFilename).filename();
    if (name.empty()) {
        name = "Untitled";
    }
    documentPrefixInZip_ = name.stem().string() + ".kelvo";
}

KZipDocument::~KZipDocument() = default;

KEResult<std::unique_ptr<KZipDocument>> KZipDocument::openWithContentsOfURL(const fs::path& url) {
    return openWithContentsOfURL(url, Limits());
}

KEResult<std::unique_ptr<KZipDocument>> KZipDocument::openWithContentsOfURL(const fs::path& url,
                                                                            Limits limits) {
    int code = 0;
    zip_t* opened = zip_open(url.c_str(), ZIP_RDONLY, &code);
    if (opened == nullptr) {
        return zipError(code, "Could not open the archive " + quotedPath(url));
    }
    auto archive = std::make_shared<ZipArchive>(opened);
    const zip_int64_t count = zip_get_num_entries(opened, 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.maxEntries) {
        return tooManyEntries(limits.maxEntries);
    }
    archive->entries.resize(static_cast<std::size_t>(count));
    std::vector<std::string> names;
    names.reserve(archive->entries.size());
    for (std::uint64_t index = 0; index < static_cast<std::uint64_t>(count); ++index) {
        ZipArchive::Entry& entry = archive->entries[index];
        zip_stat_t status;
        zip_stat_init(&status);
        if (zip_stat_index(opened, index, 0, &status) == 0 && (status.valid & ZIP_STAT_NAME) != 0) {
            entry.name = status.name;
            entry.sizeKnown = (status.valid & ZIP_STAT_SIZE) != 0;
            entry.size = entry.sizeKnown ? status.size : 0;
        }
        archive->indexOfName.emplace(entry.name, index);
        names.push_back(entry.name);
    }
    std::optional<std::string> prefix = prefixOfKelvoFileInZip(names);
    if (!prefix) {
        return noCompositionInArchive();
    }
    std::set<std::string> filenames;
    for (const std::string& name : names) {
        if (startsWith(name, *prefix)) {
            filenames.insert(name.substr(prefix->size()));
        }
    }
    std::unique_ptr<KZipDocument> document(new KZipDocument());
    document->archive_ = std::move(archive);
    document->documentPrefixInZip_ = std::move(*prefix);
    document->limits_ = limits;
    document->setFilenames(std::move(filenames));
    if (KEResult<void> finished = document->finishOpening(url); !finished) {
        return finished.error();
    }
    return document;
}

std::optional<std::string> KZipDocument::prefixOfKelvoFileInZip(const std::vector<std::string>& entryNames) {
    std::optional<std::string> candidate;
    for (const std::string& name : entryNames) {
        if (name == "graph") {
            return std::string();
        }
        const std::string_view first = std::string_view(name).substr(0, name.find('/'));
        if (componentExtension(first) == "kelvo") {
            candidate = std::string(first) + "/";
        }
    }
    return candidate;
}

std::string KZipDocument::fileNameForInputPath(std::string_view member) const {
    std::string_view prefix = documentPrefixInZip_;
    while (!prefix.empty() && prefix.back() == '/') {
        prefix.remove_suffix(1);
    }
    if (prefix.empty()) {
        return std::string(member);
    }
    return std::string(prefix) + "/" + std::string(member);
}

std::optional<std::uint64_t> KZipDocument::entryIndex(std::string_view member) const {
    if (!archive_) {
        return std::nullopt;
    }
    const auto found = archive_->indexOfName.find(fileNameForInputPath(member));
    if (found == archive_->indexOfName.end()) {
        return std::nullopt;
    }
    return found->second;
}

KEResult<KDocumentBytes> KZipDocument::readDataForFilename(std::string_view name) {
    const std::optional<std::uint64_t> index = entryIndex(name);
    if (!index) {
        return noSuchMember(name);
    }
    const std::string entryName = fileNameForInputPath(name);
    EntryReader reader(archive_, *index);
    if (reader.entry().size > limits_.maxEntryBytes) {
        return resourceTooLarge(entryName);
    }
    KDocumentBytes bytes(static_cast<std::size_t>(reader.entry().size));
    std::size_t filled = 0;
    while (true) {
        // The buffer holds the declared size; a byte more makes the reader fail.
        std::uint8_t extra = 0;
        std::uint8_t* into = filled < bytes.size() ? bytes.data() + filled : &extra;
        const std::size_t room = filled < bytes.size() ? bytes.size() - filled : 1;
        KEResult<std::size_t> count = reader.read(into, room);
        if (!count) {
            return count.error();
        }
        if (count.value() == 0) {
            return bytes;
        }
        filled += count.value();
    }
}

KEResult<std::unique_ptr<KDocumentInputStream>> KZipDocument::inputStreamForFilename(std::string_view name) {
    const std::optional<std::uint64_t> index = entryIndex(name);
    if (!index) {
        return noSuchMember(name);
    }
    return std::unique_ptr<KDocumentInputStream>(std::make_unique<ZipInputStream>(archive_, *index));
}

KEResult<void> KZipDocument::writeKelvoBundleToURL(const fs::path& url) {
    if (!archive_) {
        return KEPosixError(ENOENT,
                            "Could not unpack the document to " + quotedPath(url) + " (it was not opened)");
    }
    const fs::path target = archivePath(url);
    // No entry inflates beyond the size it declares, so the declared sizes bound what unpacking writes: an
    // archive of a few megabytes can declare gigabytes, and is refused before anything is written when
    // they add up to more than the limit or than the target's file system has free.
    std::uint64_t declared = 0;
    for (const ZipArchive::Entry& entry : archive_->entries) {
        if (entry.sizeKnown && startsWith(entry.name, documentPrefixInZip_) && !entry.name.ends_with('/')) {
            declared += std::min(entry.size, limits_.maxEntryBytes + 1);
            if (declared > limits_.maxTotalBytes) {
                return unpackedTooLarge(limits_.maxTotalBytes);
            }
        }
    }
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    struct statvfs space {};
    if (::statvfs(parent.c_str(), &space) == 0 &&
        declared > static_cast<std::uint64_t>(space.f_bavail) * static_cast<std::uint64_t>(space.f_frsize)) {
        return notEnoughSpaceToUnpack(
            declared, static_cast<std::uint64_t>(space.f_bavail) * static_cast<std::uint64_t>(space.f_frsize),
            quotedPath(parent));
    }
    if (::mkdir(target.c_str(), 0700) != 0) {
        return KEPosixError(errno, "Could not make the folder " + quotedPath(target));
    }
    KEResult<FolderWriter> writer = FolderWriter::open(target);
    KEResult<void> result = writer ? KEResult<void>() : KEResult<void>(writer.error());
    std::uint64_t unpacked = 0;
    std::vector<std::uint8_t> buffer(kInflateChunk);
    for (std::uint64_t index = 0; result && index < archive_->entries.size(); ++index) {
        const ZipArchive::Entry& entry = archive_->entries[index];
        if (!startsWith(entry.name, documentPrefixInZip_)) {
            continue;
        }
        const std::string_view rest = std::string_view(entry.name).substr(documentPrefixInZip_.size());
        if (rest.empty() || rest.back() == '/') {
            continue;
        }
        if (entry.sizeKnown && entry.size > limits_.maxEntryBytes) {
            result = resourceTooLarge(entry.name);
            break;
        }
        const std::optional<std::string> member = confinedMember(rest);
        if (!member) {
            result = invalidZipPath(entry.name);
            break;
        }
        EntryReader reader(archive_, index);
        KEResult<FileDescriptor> file = writer.value().createFile(*member);
        if (!file) {
            result = file.error();
            break;
        }
        while (result) {
            KEResult<std::size_t> count = reader.read(buffer.data(), buffer.size());
            if (!count) {
                result = count.error();
            } else if (count.value() == 0) {
                break;
            } else if (count.value() > limits_.maxTotalBytes - unpacked) {
                result = unpackedTooLarge(limits_.maxTotalBytes);
            } else {
                unpacked += count.value();
                result = writeAll(file.value().get(), {buffer.data(), count.value()},
                                  quotedPath(target / *member));
            }
        }
    }
    if (!result) {
        removeTree(target);
    }
    return result;
}

void KZipDocument::writeKelvoToTempURL(
    kelvo::dispatch::Queue& queue,
    std::function<void(std::optional<fs::path>, std::optional<KEError>)> completion) {
    const fs::path url = randomTempURLForWriting();
    queue.async([this, url, completion = std::move(completion)] {
        KEResult<void> written = writeKelvoBundleToURL(url);
        if (written) {
            completion(url, std::nullopt);
        } else {
            completion(std::nullopt, written.error());
        }
    });
}

KEResult<std::unique_ptr<KDocumentSaveContext>> KZipDocument::beginSaveToURL(const fs::path&) {
    return std::unique_ptr<KDocumentSaveContext>(std::make_unique<ZipSaveContext>());
}

void KZipDocument::addFileData(KDocumentBytes data, bool isAlreadyCompressed, const std::string& path,
                               KDocumentSaveContext& context) {
    zipContext(context).entries.push_back(
        ZipSaveEntry{fileNameForInputPath(path), !isAlreadyCompressed, std::move(data)});
}

KEResult<void> KZipDocument::addFileContents(const fs::path& file, bool isAlreadyCompressed,
                                             const std::string& path, KDocumentSaveContext& context) {
    if (KEResult<FileDescriptor> readable = openRegularFile(file); !readable) {
        return readable.error();
    }
    zipContext(context).entries.push_back(
        ZipSaveEntry{fileNameForInputPath(path), !isAlreadyCompressed, file});
    return {};
}

KEResult<void> KZipDocument::completeSave(KDocumentSaveContext& context, const fs::path& url) {
    const fs::path destination = archivePath(url);
    // What killed saves left beside the document goes now; this save's own workspace is locked, and holds
    // the archive writer's temporaries too.
    removeStaleTemporarySiblings(destination);
    KEResult<LockedTemporarySibling> temporary = LockedTemporarySibling::make(destination);
    if (!temporary) {
        return temporary.error();
    }
    const fs::path archive = temporary.value().file();
    if (KEResult<void> written = writeArchive(zipContext(context).entries, archive); !written) {
        return written;
    }
    return replaceWithTemporary(archive, destination);
}
