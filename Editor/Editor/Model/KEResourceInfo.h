// KEResourceInfo: a media or data file that a document has: its opaque (the identifier the values of the
// patch graph refer to), kind, container type, pixel size, scale, duration, name, the type of the document
// holding its file, and its files by kind. Immutable. Its dictionary form is how resources travel on the
// clipboard beside copied patches.

#pragma once

#include "Model/KEGeometry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::engine {
class Unstructured;
}

// The kind of a resource; other numbers are kept but name no kind.
enum class KEResourceType : std::uint64_t {
    Image = 1,
    Model = 2,
    Video = 3,
    Sound = 4,
    DataFile = 5,
};

// "Image", "Model", "Video", "Sound", "Data File"; "Unknown Type" for any other number.
std::string_view KEResourceTypeName(KEResourceType type);

// The files of a resource.
enum class KEResourceURLType : std::uint64_t {
    File = 0,     // its own file
    Bookmark = 1, // the bookmark file of a live resource
    Preview = 2,  // the preview image of a video
};

// The pasteboard type of a list of resource dictionaries.
inline constexpr std::string_view kKEResourceInfoPasteboardType = "com.orvanta.kelvo.resourceInfo.v1";

class KEResourceInfo;
using KEResourceInfoRef = std::shared_ptr<const KEResourceInfo>;

class KEResourceInfo final {
    struct Passkey {};

  public:
    // File kind to the path of a local file.
    using URLsForType = std::map<KEResourceURLType, std::string>;

    static KEResourceInfoRef newWithOpaque(std::uint64_t opaque, KEResourceType type,
                                           std::uint64_t containerType, KESize size, double scale,
                                           double duration, std::optional<std::string> name,
                                           std::optional<std::string> documentType, URLsForType urlsForType);
    // Reads the dictionary form; never fails: missing or unusable entries read as zeros and none. Size, scale
    // and duration come back at single precision.
    static KEResourceInfoRef initWithDictionaryRepresentation(const kelvo::engine::Unstructured& dictionary);

    KEResourceInfo(Passkey, std::uint64_t opaque, KEResourceType type, std::uint64_t containerType,
                   KESize size, double scale, double duration, std::optional<std::string> name,
                   std::optional<std::string> documentType, URLsForType urlsForType);

    std::uint64_t opaque() const { return opaque_; }
    KEResourceType type() const { return type_; }
    // An image's format, or a video's or sound's media container, as the engine numbers them.
    std::uint64_t containerType() const { return containerType_; }
    KESize size() const { return size_; }
    double scale() const { return scale_; }
    double duration() const { return duration_; }
    const std::optional<std::string>& name() const { return name_; }
    const std::optional<std::string>& documentType() const { return documentType_; }
    const URLsForType& urlsForType() const { return urlsForType_; }

    bool hasURLForType(KEResourceURLType type) const;
    // The path of the file of that kind, or none.
    std::optional<std::string> URLForType(KEResourceURLType type) const;
    // The same resource (same opaque) under another name.
    KEResourceInfoRef infoWithName(std::string name) const;
    // The same resource with other files.
    KEResourceInfoRef infoWithURLs(URLsForType urlsForType) const;

    // A MAP node: "opaque", "type", "type-name", "media-format", "size" {"width", "height"}, "scale",
    // "duration", and when present "name", "document-type", "file-path", "bookmark-path", "preview-path".
    kelvo::engine::Unstructured dictionaryRepresentation() const;
    // "<KEResourceInfo 0x... id:N name (kind)\n{files}".
    std::string description() const;

  private:
    std::uint64_t opaque_;
    KEResourceType type_;
    std::uint64_t containerType_;
    KESize size_;
    double scale_;
    double duration_;
    std::optional<std::string> name_;
    std::optional<std::string> documentType_;
    URLsForType urlsForType_;
};
