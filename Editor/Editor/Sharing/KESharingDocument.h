// KESharingDocument: what sharing needs of a document, so that the share controllers do not hold the
// document itself: a single-file archive of it for the share picker, a package copy for a device, and its
// file. KEDocumentSharingAdapter serves it from a KEDocument, held weakly.

#pragma once

#include "Outcome/KEError.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class KEDocument;

class KESharingDocument {
  public:
    using ArchiveCompletion = std::function<void(KEResult<std::filesystem::path>)>;
    using SaveCompletion = std::function<void(KEResult<void>)>;

    virtual ~KESharingDocument() = default;
    // An archive named after the document in the temporary folder; the completion runs on the main thread.
    virtual void zipDocument(ArchiveCompletion completion) = 0;
    // A copy of the composition as a folder package at `package`; the document keeps its own file.
    virtual void saveCopyAsPackage(const std::filesystem::path& package, SaveCompletion completion) = 0;
    virtual std::optional<std::filesystem::path> fileURLPath() const = 0;
};

class KEDocumentSharingAdapter final : public KESharingDocument {
  public:
    explicit KEDocumentSharingAdapter(std::weak_ptr<KEDocument> document) : document_(std::move(document)) {}
    void zipDocument(ArchiveCompletion completion) override;
    void saveCopyAsPackage(const std::filesystem::path& package, SaveCompletion completion) override;
    std::optional<std::filesystem::path> fileURLPath() const override;

  private:
    std::weak_ptr<KEDocument> document_;
};
