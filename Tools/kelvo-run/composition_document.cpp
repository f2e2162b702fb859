#include "composition_document.h"

#include "Docstore/KDocument.h"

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

} // namespace

KEResult<CompositionDocument> CompositionDocument::open(const std::string& path,
                                                       const std::string& temporaryFolder) {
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
    const std::string folder = (fs::path(temporaryFolder) / "document.kelvo").string();
    if (KEResult<void> unpacked = document.value()->writeKelvoBundleToURL(folder); !unpacked) {
        removeFolder(folder);
        return unpacked.error();
    }
    return CompositionDocument(folder, folder);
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
    return error.domain + " error " + std::to_string(error.code);
}

} // namespace kelvo::run
