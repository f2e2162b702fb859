#include "composition_document.h"

#include "Docstore/KDocument.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace kelvo::run {

namespace fs = std::filesystem;

namespace {

void removeFolder(const std::string& folder) {
    if (!folder.empty()) {
        std::error_code error;
        fs::remove_all(folder, error);
    }
}

// A new folder only this user can enter, under the system's temporary folder.
KEResult<std::string> makePrivateFolder() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    std::string pattern = ((error ? fs::path("/tmp") : base) / "kelvo-run-document-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return KEPosixError(errno, "Could not make a temporary folder from \"" + pattern + "\"");
    }
    return pattern;
}

} // namespace

KEResult<CompositionDocument> CompositionDocument::open(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const fs::path location(trimmed);
    const std::string extension = location.extension().string();
    const std::optional<std::string> fileType =
        KDocument::documentTypeForFileExtension(extension.empty() ? extension : extension.substr(1));
    if (!fileType) {
        return CompositionDocument(path, {});
    }
    KEResult<std::unique_ptr<KDocument>> document = KDocument::openWithContentsOfURL(location, *fileType);
    if (!document) {
        return document.error();
    }
    if (KDocument::classForFileType(*fileType) == KDocumentClass::Bundle) {
        return CompositionDocument(trimmed, {});
    }
    KEResult<std::string> temporary = makePrivateFolder();
    if (!temporary) {
        return temporary.error();
    }
    const std::string folder = (fs::path(temporary.value()) / "document.kelvo").string();
    if (KEResult<void> unpacked = document.value()->writeKelvoBundleToURL(folder); !unpacked) {
        removeFolder(temporary.value());
        return unpacked.error();
    }
    return CompositionDocument(folder, std::move(temporary).value());
}

CompositionDocument::CompositionDocument(CompositionDocument&& other) noexcept
    : folder_(std::move(other.folder_)), temporaryFolder_(std::exchange(other.temporaryFolder_, {})) {}

CompositionDocument& CompositionDocument::operator=(CompositionDocument&& other) noexcept {
    if (this != &other) {
        removeFolder(temporaryFolder_);
        folder_ = std::move(other.folder_);
        temporaryFolder_ = std::exchange(other.temporaryFolder_, {});
    }
    return *this;
}

CompositionDocument::~CompositionDocument() {
    removeFolder(temporaryFolder_);
}

std::string describeError(const KEError& error) {
    if (!error.message.empty()) {
        return error.message;
    }
    if (error.domain == KDocumentErrorDomain && error.code == KDocumentErrorNoComposition) {
        return "The archive holds no composition: no \"graph\" at its top and no folder ending in \".kelvo\"";
    }
    return error.domain + " error " + std::to_string(error.code);
}

} // namespace kelvo::run
