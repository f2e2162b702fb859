#include "Docstore/KDocument.h"

#include "Docstore/KBundleDocument.h"
#include "Docstore/KZipDocument.h"
#include "Docstore/document_errors.h"
#include "Docstore/package_files.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cerrno>
#include <system_error>
#include <utility>

#include <uuid/uuid.h>

namespace fs = std::filesystem;
using namespace kelvo::docstore;

namespace {

const char* const kGraphMember = "graph";
const char* const kInfoMember = "info.json";
const char* const kSystemMember = "system";
const char* const kJSONErrorDomain = "json";

KDocumentBytes bytesOf(std::string_view text) {
    return KDocumentBytes(text.begin(), text.end());
}

// Whether a member's file is of a format that is compressed already (pictures, movies, sounds, zip-based
// models), by its extension: compressing it again gains nothing. Anything else (a data file's text, say)
// is worth compressing.
bool isAlreadyCompressedMember(const std::string& member) {
    std::string extension = fs::path(member).extension().string();
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    static const char* const kCompressed[] = {".png",  ".jpg", ".jpeg", ".gif", ".webp", ".heic",
                                              ".heif", ".mov", ".mp4",  ".m4v", ".m4a",  ".mp3",
                                              ".aac",  ".caf", ".usdz", ".zip"};
    for (const char* compressed : kCompressed) {
        if (extension == compressed) {
            return true;
        }
    }
    return false;
}

// The path made absolute and lexically normal, without a trailing separator.
fs::path normalized(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) {
        absolute = path;
    }
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

// The system maker a "system" link names, when it is an existing item in the document's own folder.
std::optional<fs::path> resolveSystemLink(const KDocumentBytes& link, const fs::path& documentURL) {
    const std::string text(link.begin(), link.end());
    if (text.empty() || text.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const fs::path folder = normalized(documentURL).parent_path();
    const fs::path target = normalized(fs::path(text).is_absolute() ? fs::path(text) : folder / text);
    std::error_code error;
    if (!fs::exists(target, error) || target.parent_path() != folder) {
        return std::nullopt;
    }
    return target;
}

// The whole member through its stream, refused beyond `maxBytes`.
KEResult<KDocumentBytes> readStreamWhole(KDocumentInputStream& stream, std::size_t maxBytes,
                                         const KEError& tooLarge) {
    KDocumentBytes bytes;
    std::uint8_t buffer[8192];
    while (true) {
        KEResult<std::size_t> count = stream.read(buffer, sizeof buffer);
        if (!count) {
            return count.error();
        }
        if (count.value() == 0) {
            return bytes;
        }
        if (count.value() > maxBytes - bytes.size()) {
            return tooLarge;
        }
        bytes.insert(bytes.end(), buffer, buffer + count.value());
    }
}

} // namespace

KDocumentInputStream::~KDocumentInputStream() = default;
KDocumentSaveContext::~KDocumentSaveContext() = default;
KDocument::~KDocument() = default;

bool KDocument::fileExtensionIsValidLattixLoftDocument(std::string_view extension) {
    return extension == "kelvo" || extension == "lattix" || extension == "canvas-kelvo";
}

std::optional<std::string> KDocument::documentTypeForFileExtension(std::string_view extension) {
    if (extension == "kelvo") {
        return KDocumentTypeComposition;
    }
    if (extension == "canvas-kelvo") {
        return KDocumentTypeCanvasComposition;
    }
    if (extension == "lattix") {
        return KDocumentTypeZipComposition;
    }
    return std::nullopt;
}

std::optional<KDocumentClass> KDocument::classForFileType(std::string_view fileType) {
    if (fileType == KDocumentTypeComposition || fileType == KDocumentTypeCanvasComposition) {
        return KDocumentClass::Bundle;
    }
    if (fileType == KDocumentTypeZipComposition) {
        return KDocumentClass::Zip;
    }
    return std::nullopt;
}

fs::path KDocument::randomTempURLForWriting() {
    uuid_t uuid;
    uuid_generate_random(uuid);
    char text[37];
    uuid_unparse_upper(uuid, text);
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error);
    if (error) {
        folder = "/tmp";
    }
    return folder / (std::string(text) + ".kelvo");
}

KEResult<std::unique_ptr<KDocument>> KDocument::openWithContentsOfURL(const fs::path& url,
                                                                      std::string_view fileType) {
    const std::optional<KDocumentClass> documentClass = classForFileType(fileType);
    if (!documentClass) {
        return std::unique_ptr<KDocument>();
    }
    if (*documentClass == KDocumentClass::Bundle) {
        KEResult<std::unique_ptr<KBundleDocument>> bundle = KBundleDocument::openWithContentsOfURL(url);
        if (!bundle) {
            return bundle.error();
        }
        return std::unique_ptr<KDocument>(std::move(bundle).value());
    }
    KEResult<std::unique_ptr<KZipDocument>> zip = KZipDocument::openWithContentsOfURL(url);
    if (!zip) {
        return zip.error();
    }
    return std::unique_ptr<KDocument>(std::move(zip).value());
}

std::unique_ptr<KDocument> KDocument::makeWithSerialized(KDocumentSaveArguments arguments) {
    const std::optional<KDocumentClass> documentClass = classForFileType(arguments.fileType);
    if (!documentClass) {
        return nullptr;
    }
    std::unique_ptr<KDocument> document;
    if (*documentClass == KDocumentClass::Bundle) {
        document = std::make_unique<KBundleDocument>();
    } else {
        document = std::make_unique<KZipDocument>(arguments.preferredFilename);
    }
    document->serialized_ = std::move(arguments.serialized);
    document->info_ = std::move(arguments.documentInfo);
    document->systemMakerURL_ = std::move(arguments.systemURL);
    document->systemLinkData_ = std::move(arguments.systemLinkData);
    document->cacheDirectoryURL_ = std::move(arguments.cacheDirectoryURL);
    document->existingPackageURL_ = std::move(arguments.existingPackageURL);
    document->preferredFilename_ = std::move(arguments.preferredFilename);
    return document;
}

KEResult<void> KDocument::finishOpening(const fs::path& documentURL) {
    if (KEResult<void> info = setupDocumentInfo(); !info) {
        return info;
    }
    return setupSystemReference(documentURL);
}

KEResult<void> KDocument::setupDocumentInfo() {
    KDocumentImageRef preview;
    if (filenames_.count(KDocumentInfoModelPreviewImageFilename) != 0) {
        KEResult<KDocumentBytes> bytes = readDataForFilename(KDocumentInfoModelPreviewImageFilename);
        if (!bytes) {
            return bytes.error();
        }
        preview = KDocumentImage::imageWithPNGData(std::move(bytes).value());
        if (preview == nullptr) {
            return unparsablePreview();
        }
    }
    if (filenames_.count(kInfoMember) == 0) {
        // A preview without information is not kept.
        return {};
    }
    KEResult<std::unique_ptr<KDocumentInputStream>> stream = inputStreamForFilename(kInfoMember);
    if (!stream) {
        return stream.error();
    }
    KEResult<KDocumentBytes> text =
        readStreamWhole(*stream.value(), KDocumentInfoModel::kMaxRepresentationBytes, unparsableInfo());
    if (!text) {
        return text.error();
    }
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(text.value().begin(), text.value().end());
    } catch (const nlohmann::json::exception& error) {
        return KEError{
            kJSONErrorDomain, error.id, std::string("\"info.json\" is not JSON: ") + error.what(), {}};
    }
    KDocumentInfoModelRef info = KDocumentInfoModel::newWithRepresentation(parsed, std::move(preview));
    if (info == nullptr) {
        return unparsableInfo();
    }
    info_ = std::move(info);
    return {};
}

KEResult<void> KDocument::setupSystemReference(const fs::path& documentURL) {
    if (filenames_.count(kSystemMember) == 0) {
        return {};
    }
    KEResult<KDocumentBytes> link = readDataForFilename(kSystemMember);
    if (!link) {
        return link.error();
    }
    systemMakerURL_ = resolveSystemLink(link.value(), documentURL);
    systemLinkData_ = std::move(link).value();
    return {};
}

KEResult<void> KDocument::writeToURL(const fs::path& url) {
    KEResult<std::unique_ptr<KDocumentSaveContext>> context = beginSaveToURL(url);
    if (!context) {
        return context.error();
    }
    if (KEResult<void> added = addFilesToSaveContext(*context.value(), url); !added) {
        return added;
    }
    return completeSave(*context.value(), url);
}

KEResult<void> KDocument::addFilesToSaveContext(KDocumentSaveContext& context, const fs::path& url) {
    for (const auto& [member, value] : serialized_) {
        if (member != kGraphMember) {
            if (KEResult<void> added = addResource(member, value, context); !added) {
                return added;
            }
            continue;
        }
        const auto* graph = std::get_if<KDocumentBytes>(&value);
        if (graph == nullptr) {
            return serializedDataNotOfTheRightType();
        }
        addFileData(*graph, false, member, context);
    }
    if (info_ != nullptr) {
        nlohmann::json representation = nlohmann::json::object();
        for (const auto& [key, text] : info_->dictionaryRepresentation()) {
            representation[key] = text;
        }
        std::string text;
        try {
            text = representation.dump(2);
        } catch (const nlohmann::json::exception& error) {
            return KEError{kJSONErrorDomain,
                           error.id,
                           std::string("Could not write \"info.json\": ") + error.what(),
                           {}};
        }
        addFileData(bytesOf(text), false, kInfoMember, context);
        if (info_->previewImage() != nullptr) {
            addFileData(info_->previewImage()->pngData(), true, KDocumentInfoModelPreviewImageFilename,
                        context);
        }
    }
    if (systemMakerURL_) {
        // The maker's path relative to the document's folder; none when there is no such path.
        const fs::path link = normalized(*systemMakerURL_).lexically_relative(normalized(url).parent_path());
        if (!link.empty()) {
            addFileData(bytesOf(link.string()), false, kSystemMember, context);
        }
    } else if (systemLinkData_) {
        addFileData(*systemLinkData_, false, kSystemMember, context);
    }
    return {};
}

KEResult<void> KDocument::addResource(const std::string& member, const KDocumentSerializedValue& value,
                                      KDocumentSaveContext& context) {
    if (!isPlainMemberPath(member)) {
        return serializedDataNotOfTheRightType();
    }
    const std::string cacheName =
        std::visit([](const auto& name) { return std::string(name.begin(), name.end()); }, value);
    std::optional<fs::path> found;
    std::string lastPlace;
    if (cacheDirectoryURL_) {
        lastPlace = (*cacheDirectoryURL_ / cacheName).string();
        if (isPlainMemberPath(cacheName) && openMemberFile(*cacheDirectoryURL_, cacheName)) {
            found = *cacheDirectoryURL_ / cacheName;
        }
    }
    if (!found && existingPackageURL_) {
        lastPlace = (*existingPackageURL_ / member).string();
        if (openMemberFile(*existingPackageURL_, member)) {
            found = *existingPackageURL_ / member;
        }
    }
    if (!found) {
        return resourceNotFound(fs::path(member).filename().string(), lastPlace);
    }
    return addFileContents(*found, isAlreadyCompressedMember(member), member, context);
}
