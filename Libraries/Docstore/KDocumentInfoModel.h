// KDocumentInfoModel: the description of a composition (title, free text, author, version and preview
// image) that the document information window shows and edits and that a package stores as "info.json"
// beside the preview "preview.png". Immutable and shared; an edit makes a new model through one of the
// modelWith... copies, which keep every other field (the preview image as the very same object).

#pragma once

#include "Docstore/KDocumentImage.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

class KDocumentInfoModel;
using KDocumentInfoModelRef = std::shared_ptr<const KDocumentInfoModel>;

// The package member that holds the preview image.
inline constexpr const char* KDocumentInfoModelPreviewImageFilename = "preview.png";

class KDocumentInfoModel final {
  public:
    using Text = std::optional<std::string>;

    // A larger "info.json" is not parsed: the four texts of a description never come near it.
    static constexpr std::size_t kMaxRepresentationBytes = std::size_t{1} << 20;

    static KDocumentInfoModelRef newWithName(Text name, Text detailedDescription, Text author, Text version,
                                             KDocumentImageRef previewImage);

    // From a parsed "info.json": the texts under "name", "description", "author" and "version" (a missing
    // key leaves its field absent; a key holding anything but a text is logged and left absent too) and
    // the given image. None when the value is not a JSON object.
    static KDocumentInfoModelRef newWithRepresentation(const nlohmann::json& representation,
                                                       KDocumentImageRef previewImage);

    // Name "Untitled", author the current user's full name (the login name when the system has none),
    // version "1.0", nothing else.
    static KDocumentInfoModelRef defaultInfoModel();

    // Reads "info.json" (and "preview.png", when it is there and decodes) of the directory package at
    // `packageURL`. None when "info.json" cannot be read (logged) or does not parse.
    static KDocumentInfoModelRef documentInfoModelForDocumentWithURL(const std::filesystem::path& packageURL);

    KDocumentInfoModelRef modelWithName(Text name) const;
    KDocumentInfoModelRef modelWithDetailedDescription(Text detailedDescription) const;
    KDocumentInfoModelRef modelWithAuthor(Text author) const;
    KDocumentInfoModelRef modelWithVersion(Text version) const;
    KDocumentInfoModelRef modelWithPreviewImage(KDocumentImageRef previewImage) const;

    const Text& name() const { return name_; }
    const Text& detailedDescription() const { return detailedDescription_; }
    const Text& author() const { return author_; }
    const Text& version() const { return version_; }
    const KDocumentImageRef& previewImage() const { return previewImage_; }

    // Exactly the keys "name", "description", "author" and "version", an absent field as the empty text.
    std::map<std::string, std::string> dictionaryRepresentation() const;

    // "<KDocumentInfoModel 0x... {author = ...; description = ...; name = ...; version = ...;}>".
    std::string description() const;

    // Equal texts (an absent one equals only an absent one) and the same preview image object; an image
    // is never compared by content. False for none.
    bool isEqualToInfoModel(const KDocumentInfoModel* other) const;

  private:
    KDocumentInfoModel(Text name, Text detailedDescription, Text author, Text version,
                       KDocumentImageRef previewImage);

    Text name_;
    Text detailedDescription_;
    Text author_;
    Text version_;
    KDocumentImageRef previewImage_;
};
