#include "Docstore/KBundleDocument.h"

#include "Docstore/document_errors.h"
#include "Docstore/package_files.h"

#include <cerrno>
#include <map>
#include <set>
#include <utility>
#include <variant>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace kelvo::docstore;

namespace {

// A member's bytes, or the file they are copied from when the package is written.
using MemberSource = std::variant<KDocumentBytes, fs::path>;

class BundleSaveContext final : public KDocumentSaveContext {
  public:
    std::map<std::string, MemberSource> members;
};

BundleSaveContext& bundleContext(KDocumentSaveContext& context) {
    return dynamic_cast<BundleSaveContext&>(context);
}

// The path without a trailing separator, so that its last component names the package.
fs::path packagePath(const fs::path& url) {
    fs::path path = url.lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
        path = path.parent_path();
    }
    return path;
}

// The member file, opened on the first read.
class BundleInputStream final : public KDocumentInputStream {
  public:
    BundleInputStream(fs::path folder, std::string member)
        : folder_(std::move(folder)), member_(std::move(member)) {}

    KEResult<std::size_t> read(std::uint8_t* buffer, std::size_t length) override {
        if (!file_.valid()) {
            KEResult<FileDescriptor> opened = openMemberFile(folder_, member_);
            if (!opened) {
                return opened.error();
            }
            file_ = std::move(opened).value();
        }
        return readSome(file_.get(), buffer, length, quotedPath(folder_ / member_));
    }

  private:
    fs::path folder_;
    std::string member_;
    FileDescriptor file_;
};

// Writes every member into the new package folder `folder`.
KEResult<void> writeMembers(const std::map<std::string, MemberSource>& members, const fs::path& folder) {
    std::set<std::string> folders;
    for (const auto& [member, source] : members) {
        for (std::size_t slash = member.find('/'); slash != std::string::npos;
             slash = member.find('/', slash + 1)) {
            folders.insert(member.substr(0, slash));
        }
    }
    KEResult<FolderWriter> writer = FolderWriter::open(folder);
    if (!writer) {
        return writer.error();
    }
    for (const auto& [member, source] : members) {
        if (folders.count(member) != 0) {
            continue;
        }
        if (!isPlainMemberPath(member)) {
            return serializedDataNotOfTheRightType();
        }
        if (const auto* bytes = std::get_if<KDocumentBytes>(&source)) {
            if (KEResult<void> written = writer.value().writeFile(member, *bytes); !written) {
                return written;
            }
            continue;
        }
        KEResult<FileDescriptor> file = openRegularFile(std::get<fs::path>(source));
        if (!file) {
            return file.error();
        }
        if (KEResult<void> copied = writer.value().copyFile(member, file.value().get()); !copied) {
            return copied;
        }
    }
    return {};
}

} // namespace

KEResult<std::unique_ptr<KBundleDocument>> KBundleDocument::openWithContentsOfURL(const fs::path& url) {
    if (url.empty()) {
        return std::unique_ptr<KBundleDocument>();
    }
    KEResult<std::set<std::string>> members = listMemberFiles(
        url, kMaxMembers, kMaxFolderDepth, tooManyEntries(kMaxMembers), nestedTooDeep(kMaxFolderDepth));
    if (!members) {
        return members.error();
    }
    auto document = std::make_unique<KBundleDocument>();
    document->baseURL_ = url;
    document->setFilenames(std::move(members).value());
    if (KEResult<void> finished = document->finishOpening(url); !finished) {
        return finished.error();
    }
    return document;
}

KEResult<KDocumentBytes> KBundleDocument::readDataForFilename(std::string_view name) {
    if (!baseURL_) {
        return KEPosixError(ENOENT,
                            "Could not read \"" + std::string(name) + "\" (the document was not opened)");
    }
    return readMemberFile(*baseURL_, name, kMaxMemberBytes, resourceTooLarge(std::string(name)));
}

KEResult<std::unique_ptr<KDocumentInputStream>>
KBundleDocument::inputStreamForFilename(std::string_view name) {
    return std::unique_ptr<KDocumentInputStream>(
        std::make_unique<BundleInputStream>(baseURL_.value_or(fs::path()), std::string(name)));
}

KEResult<void> KBundleDocument::writeKelvoBundleToURL(const fs::path& url) {
    if (!baseURL_) {
        return KEPosixError(ENOENT,
                            "Could not copy the document to " + quotedPath(url) + " (it was not opened)");
    }
    const fs::path destination = packagePath(url);
    struct stat status {};
    if (::lstat(destination.c_str(), &status) == 0) {
        return KEPosixError(EEXIST, "Could not copy the document to " + quotedPath(destination));
    }
    KEResult<std::set<std::string>> members = listMemberFiles(
        *baseURL_, kMaxMembers, kMaxFolderDepth, tooManyEntries(kMaxMembers), nestedTooDeep(kMaxFolderDepth));
    if (!members) {
        return members.error();
    }
    std::map<std::string, MemberSource> sources;
    for (const std::string& member : members.value()) {
        sources.emplace(member, *baseURL_ / member);
    }
    KEResult<fs::path> temporary = makeTemporarySibling(destination, true);
    if (!temporary) {
        return temporary.error();
    }
    KEResult<void> written = writeMembers(sources, temporary.value());
    if (written) {
        written = moveTemporaryToNew(temporary.value(), destination);
    }
    if (!written) {
        removeTree(temporary.value());
    }
    return written;
}

KEResult<std::unique_ptr<KDocumentSaveContext>> KBundleDocument::beginSaveToURL(const fs::path&) {
    return std::unique_ptr<KDocumentSaveContext>(std::make_unique<BundleSaveContext>());
}

void KBundleDocument::addFileData(KDocumentBytes data, bool, const std::string& path,
                                  KDocumentSaveContext& context) {
    bundleContext(context).members.insert_or_assign(path, std::move(data));
}

KEResult<void> KBundleDocument::addFileContents(const fs::path& file, bool, const std::string& path,
                                                KDocumentSaveContext& context) {
    if (KEResult<FileDescriptor> readable = openRegularFile(file); !readable) {
        return readable.error();
    }
    bundleContext(context).members.insert_or_assign(path, file);
    return {};
}

KEResult<void> KBundleDocument::completeSave(KDocumentSaveContext& context, const fs::path& url) {
    const fs::path destination = packagePath(url);
    // What killed saves left beside the document goes now; this save's own workspace is locked.
    removeStaleTemporarySiblings(destination);
    KEResult<LockedTemporarySibling> temporary = LockedTemporarySibling::make(destination);
    if (!temporary) {
        return temporary.error();
    }
    if (KEResult<void> written = writeMembers(bundleContext(context).members, temporary.value().folder());
        !written) {
        return written;
    }
    return replaceWithTemporary(temporary.value().folder(), destination);
}
