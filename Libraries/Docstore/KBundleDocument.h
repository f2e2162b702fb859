// KBundleDocument: a document stored as a directory package (".kelvo", ".canvas-kelvo"): each member is a
// regular file below the package folder, nested member paths ("resources/...") in subfolders. Members are
// read from the folder when asked for, so the package must stay in place while a document opened from it
// is in use. Symbolic links and other special files inside a package are not members.

#pragma once

#include "Docstore/KDocument.h"

class KBundleDocument final : public KDocument {
  public:
    // More files and folders, or deeper folders, than these make a package that is not opened.
    static constexpr std::size_t kMaxMembers = 65'536;
    static constexpr std::size_t kMaxFolderDepth = 64;

    // An empty document for saving; KDocument::makeWithSerialized gives it its members.
    KBundleDocument() = default;

    // Lists the package's member files and reads its information and system link. An empty URL gives
    // none without an error.
    static KEResult<std::unique_ptr<KBundleDocument>> openWithContentsOfURL(const std::filesystem::path& url);

    // The package folder of an opened document.
    const std::optional<std::filesystem::path>& baseURL() const { return baseURL_; }

    KEResult<KDocumentBytes> readDataForFilename(std::string_view name) override;
    KEResult<std::unique_ptr<KDocumentInputStream>> inputStreamForFilename(std::string_view name) override;
    // Copies every member file of the package to a new package at `url`.
    KEResult<void> writeKelvoBundleToURL(const std::filesystem::path& url) override;
    std::string_view pathExtension() const override { return "kelvo"; }

    KEResult<std::unique_ptr<KDocumentSaveContext>> beginSaveToURL(const std::filesystem::path& url) override;
    void addFileData(KDocumentBytes data, bool isAlreadyCompressed, const std::string& path,
                     KDocumentSaveContext& context) override;
    KEResult<void> addFileContents(const std::filesystem::path& file, bool isAlreadyCompressed,
                                   const std::string& path, KDocumentSaveContext& context) override;
    // Builds the package in a temporary sibling of `url` and puts it in place of whatever is there. A
    // member whose path is also a folder of other members is left out: the folder wins.
    KEResult<void> completeSave(KDocumentSaveContext& context, const std::filesystem::path& url) override;

  private:
    std::optional<std::filesystem::path> baseURL_;
};
