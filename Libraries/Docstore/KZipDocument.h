// KZipDocument: a document stored as one zip archive (".lattix"). The archive holds the members of a
// directory package, either at its root (an entry named "graph" exists) or under one top-level folder
// whose name ends in ".kelvo", as a file manager's zip of a package gives. The editor never works inside an
// archive: it unpacks it into a directory package (writeKelvoBundleToURL) and reads that; saving writes a
// new archive whose entries lie under "<preferred name>.kelvo/".
//
// An archive is outside input. Unpacking confines every entry to the target folder by whole path
// components, refuses absolute names, ".." components and symbolic links, counts the bytes really inflated
// against each entry's declared size and against a total, and bounds the number of entries; on any
// failure the target folder is removed again. Names ending in "/" are folders; every other entry, empty
// or not, is a file.

#pragma once

#include "Docstore/KDocument.h"

#include <functional>

namespace kelvo::dispatch {
class Queue;
}
namespace kelvo::docstore {
class ZipArchive;
}

class KZipDocument final : public KDocument {
  public:
    struct Limits {
        // Per entry, uncompressed.
        std::uint64_t maxEntryBytes = 307'200'000;
        // All entries unpacked from one archive, counted as they inflate.
        std::uint64_t maxTotalBytes = std::uint64_t{2} << 30;
        // Entries in the archive; more are not opened.
        std::uint64_t maxEntries = 65'536;
    };

    // A document for saving under "<preferredFilename without its extension>.kelvo/" ("Untitled.kelvo/"
    // for the empty name); KDocument::makeWithSerialized gives it its members.
    explicit KZipDocument(std::string_view preferredFilename);
    ~KZipDocument() override;

    // Opens the archive, finds where its package lies and reads the information and system link (a linked
    // system maker must lie in the archive's folder). The archive stays open while the document lives.
    static KEResult<std::unique_ptr<KZipDocument>> openWithContentsOfURL(const std::filesystem::path& url);
    static KEResult<std::unique_ptr<KZipDocument>> openWithContentsOfURL(const std::filesystem::path& url,
                                                                         Limits limits);

    // "" when an entry is named exactly "graph"; otherwise the first component of the last entry (in
    // archive order) whose first component has the extension "kelvo", followed by "/"; none without one.
    static std::optional<std::string> prefixOfKelvoFileInZip(const std::vector<std::string>& entryNames);

    // The entry name of a member: the prefix and the member joined as path components.
    std::string fileNameForInputPath(std::string_view member) const;
    const std::string& documentPrefixInZip() const { return documentPrefixInZip_; }

    // Whole members of an opened archive, read against the per-entry limit; a member with no entry fails.
    KEResult<KDocumentBytes> readDataForFilename(std::string_view name) override;
    KEResult<std::unique_ptr<KDocumentInputStream>> inputStreamForFilename(std::string_view name) override;
    // Unpacks the document into a new directory package at `url` (made private to the user), which must
    // not exist. Entries outside the prefix are passed over; a later entry of the same name wins.
    KEResult<void> writeKelvoBundleToURL(const std::filesystem::path& url) override;
    std::string_view pathExtension() const override { return "lattix"; }

    // Unpacks to a new randomTempURLForWriting() folder as a work item of `queue` and calls `completion`
    // there with the folder or the error. The document must live until `completion` has run.
    void writeKelvoToTempURL(
        kelvo::dispatch::Queue& queue,
        std::function<void(std::optional<std::filesystem::path>, std::optional<KEError>)> completion);

    KEResult<std::unique_ptr<KDocumentSaveContext>> beginSaveToURL(const std::filesystem::path& url) override;
    // Compressed unless already compressed.
    void addFileData(KDocumentBytes data, bool isAlreadyCompressed, const std::string& path,
                     KDocumentSaveContext& context) override;
    // Compressed unless already compressed; the file is read when the archive is written.
    KEResult<void> addFileContents(const std::filesystem::path& file, bool isAlreadyCompressed,
                                   const std::string& path, KDocumentSaveContext& context) override;
    // Writes the archive beside `url` and renames it into place.
    KEResult<void> completeSave(KDocumentSaveContext& context, const std::filesystem::path& url) override;

  private:
    KZipDocument() = default;

    // The index of the first entry named after the member.
    std::optional<std::uint64_t> entryIndex(std::string_view member) const;

    std::shared_ptr<kelvo::docstore::ZipArchive> archive_;
    std::string documentPrefixInZip_;
    Limits limits_;
};
