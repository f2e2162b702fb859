// KDocument: a composition document on disk, either a directory package (KBundleDocument: ".kelvo",
// ".canvas-kelvo") or a zip archive (KZipDocument: ".lattix"), and the only entry point its users need.
// The factories pick the concrete class from the document type; a document opened from a URL exposes its
// members by relative name ("graph", "resources/...", "info.json", "preview.png", "system") and its
// information; a document made for saving is written once with writeToURL.
//
// The "graph" member's content belongs to the engine's serializer and is opaque bytes here. The "system"
// member links the document to its system maker: written here as the maker's path relative to the
// document's folder; links written elsewhere cannot be resolved and are kept as bytes (systemLinkData) so
// that saving can write them back unchanged.
//
// Member names come from documents and archives: every access is confined to the package by whole path
// components and follows no symbolic link inside it. Saving builds the whole document beside its
// destination and moves it into place last, so a failed save leaves the previous document as it was.
// An instance is used by one thread at a time.

#pragma once

#include "Docstore/KDocumentInfoModel.h"
#include "Outcome/KEError.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

inline constexpr const char* KDocumentErrorDomain = "com.ov.lattix.document";

enum KDocumentErrorCode : std::int64_t {
    // A "graph" value that is not bytes or a member path that is not plain, at save; an archive entry that
    // would land outside the package or cannot be read, at unpacking.
    KDocumentErrorInvalidData = 0,
    // An archive that holds no composition (no message).
    KDocumentErrorNoComposition = 1,
    // A preview that does not decode or information that cannot be made from "info.json".
    KDocumentErrorUnreadableInfo = 2,
    // A resource found neither in the cache folder nor in the existing package, at save.
    KDocumentErrorMissingResource = 4,
    // A member, an archive or a package beyond the size and count limits.
    KDocumentErrorTooLarge = 5,
};

// The three document types (UTIs).
inline constexpr const char* KDocumentTypeComposition = "com.orvanta.kelvo.composition";
inline constexpr const char* KDocumentTypeCanvasComposition = "com.orvanta.kelvo.canvas-composition";
inline constexpr const char* KDocumentTypeZipComposition = "com.orvanta.lattix.composition";

enum class KDocumentClass { Bundle, Zip };

using KDocumentBytes = std::vector<std::uint8_t>;

// What saving writes for one member: for "graph", its bytes; for every other member (a resource), the
// name of its file in the cache folder, as text or as the bytes of that text.
using KDocumentSerializedValue = std::variant<KDocumentBytes, std::string>;
using KDocumentSerialized = std::map<std::string, KDocumentSerializedValue>;

struct KDocumentSaveArguments {
    KDocumentSerialized serialized;
    std::string fileType;
    // The file name the document is saved under; empty for none.
    std::string preferredFilename;
    // None: neither "info.json" nor "preview.png" is written.
    KDocumentInfoModelRef documentInfo;
    // The system maker the document belongs to.
    std::optional<std::filesystem::path> systemURL;
    // Where the resources' files are looked for first, then under the existing package by member path.
    std::optional<std::filesystem::path> cacheDirectoryURL;
    std::optional<std::filesystem::path> existingPackageURL;
    // Written as "system" as it stands when no systemURL is given: a link read earlier that could not be
    // resolved here.
    std::optional<KDocumentBytes> systemLinkData;
};

// One member read piece by piece. It opens on the first read and reports its errors there.
class KDocumentInputStream {
  public:
    virtual ~KDocumentInputStream();
    // Up to `length` bytes into `buffer`; 0 at the end of the member.
    [[nodiscard]] virtual KEResult<std::size_t> read(std::uint8_t* buffer, std::size_t length) = 0;
};

// The members gathered by one save, in the concrete class's form.
class KDocumentSaveContext {
  public:
    virtual ~KDocumentSaveContext();
};

class KDocument {
  public:
    virtual ~KDocument();
    KDocument(const KDocument&) = delete;
    KDocument& operator=(const KDocument&) = delete;

    // True exactly for "kelvo", "lattix" and "canvas-kelvo".
    static bool fileExtensionIsValidLattixLoftDocument(std::string_view extension);
    // The document type of a file extension, or none.
    static std::optional<std::string> documentTypeForFileExtension(std::string_view extension);
    // The concrete class of a document type, or none.
    static std::optional<KDocumentClass> classForFileType(std::string_view fileType);
    // A new path "<temporary folder>/<random UUID>.kelvo" that does not exist yet.
    static std::filesystem::path randomTempURLForWriting();

    // Opens the document at `url` and reads its information and system link. A type that is none of the
    // three gives none without an error.
    static KEResult<std::unique_ptr<KDocument>> openWithContentsOfURL(const std::filesystem::path& url,
                                                                      std::string_view fileType);

    // A document to be written once with writeToURL; none when the type is none of the three.
    static std::unique_ptr<KDocument> makeWithSerialized(KDocumentSaveArguments arguments);

    // Writes the members in this order: the serialized ones (map order), "info.json", "preview.png",
    // "system". Nothing reaches `url` unless every member was gathered and written.
    [[nodiscard]] KEResult<void> writeToURL(const std::filesystem::path& url);

    // The member's whole bytes.
    [[nodiscard]] virtual KEResult<KDocumentBytes> readDataForFilename(std::string_view name) = 0;
    [[nodiscard]] virtual KEResult<std::unique_ptr<KDocumentInputStream>>
    inputStreamForFilename(std::string_view name) = 0;
    // Writes the document as a directory package at `url`, which must not exist.
    [[nodiscard]] virtual KEResult<void> writeKelvoBundleToURL(const std::filesystem::path& url) = 0;
    virtual std::string_view pathExtension() const = 0;

    // The steps of writeToURL, in the concrete class's form.
    [[nodiscard]] virtual KEResult<std::unique_ptr<KDocumentSaveContext>>
    beginSaveToURL(const std::filesystem::path& url) = 0;
    virtual void addFileData(KDocumentBytes data, bool isAlreadyCompressed, const std::string& path,
                             KDocumentSaveContext& context) = 0;
    [[nodiscard]] virtual KEResult<void> addFileContents(const std::filesystem::path& file,
                                                         bool isAlreadyCompressed, const std::string& path,
                                                         KDocumentSaveContext& context) = 0;
    [[nodiscard]] virtual KEResult<void> completeSave(KDocumentSaveContext& context,
                                                      const std::filesystem::path& url) = 0;

    // Every member name of an opened document.
    const std::set<std::string>& filenames() const { return filenames_; }
    void setFilenames(std::set<std::string> filenames) { filenames_ = std::move(filenames); }
    // Read from "info.json" (none without it), or given for saving.
    const KDocumentInfoModelRef& info() const { return info_; }
    // The system maker: resolved from "system" when it names an existing item in the document's own
    // folder, or given for saving.
    const std::optional<std::filesystem::path>& systemMakerURL() const { return systemMakerURL_; }
    // The bytes of "system" as they were read, or given for saving.
    const std::optional<KDocumentBytes>& systemLinkData() const { return systemLinkData_; }
    const std::string& preferredFilename() const { return preferredFilename_; }
    const std::optional<std::filesystem::path>& existingPackageURL() const { return existingPackageURL_; }

  protected:
    KDocument() = default;

    // Once the concrete class has opened the document at `documentURL` and set its filenames: reads the
    // preview, the information and the system link.
    [[nodiscard]] KEResult<void> finishOpening(const std::filesystem::path& documentURL);

  private:
    [[nodiscard]] KEResult<void> setupDocumentInfo();
    [[nodiscard]] KEResult<void> setupSystemReference(const std::filesystem::path& documentURL);
    [[nodiscard]] KEResult<void> addFilesToSaveContext(KDocumentSaveContext& context,
                                                       const std::filesystem::path& url);
    [[nodiscard]] KEResult<void> addResource(const std::string& member, const KDocumentSerializedValue& value,
                                             KDocumentSaveContext& context);

    std::set<std::string> filenames_;
    KDocumentInfoModelRef info_;
    std::optional<std::filesystem::path> systemMakerURL_;
    std::optional<KDocumentBytes> systemLinkData_;
    std::string preferredFilename_;
    std::optional<std::filesystem::path> existingPackageURL_;
    KDocumentSerialized serialized_;
    std::optional<std::filesystem::path> cacheDirectoryURL_;
};
