#include "Model/KEResourceInfo.h"

#include "Model/KEIdentifier.h"
#include "Model/KEJSON.h"
#include "Model/KEStringUtilities.h"

#include "Base/unstructured.h"

#include <array>
#include <utility>

using kelvo::engine::Unstructured;

namespace {

struct PathKey {
    KEResourceURLType type;
    const char* key;
};
constexpr std::array<PathKey, 3> kPathKeys = {{
    {KEResourceURLType::File, "file-path"},
    {KEResourceURLType::Bookmark, "bookmark-path"},
    {KEResourceURLType::Preview, "preview-path"},
}};

// Single precision, as the dictionary form keeps sizes, scales and durations.
double singlePrecision(const Unstructured* number) {
    return number ? static_cast<double>(static_cast<float>(KEJSONDoubleValue(*number))) : 0.0;
}

} // namespace

std::string_view KEResourceTypeName(KEResourceType type) {
    switch (type) {
    case KEResourceType::Image:
        return "Image";
    case KEResourceType::Model:
        return "Model";
    case KEResourceType::Video:
        return "Video";
    case KEResourceType::Sound:
        return "Sound";
    case KEResourceType::DataFile:
        return "Data File";
    }
    return "Unknown Type";
}

KEResourceInfoRef KEResourceInfo::newWithOpaque(std::uint64_t opaque, KEResourceType type,
                                                std::uint64_t containerType, KESize size, double scale,
                                                double duration, std::optional<std::string> name,
                                                std::optional<std::string> documentType,
                                                URLsForType urlsForType) {
    return std::make_shared<const KEResourceInfo>(Passkey{}, opaque, type, containerType, size, scale,
                                                  duration, std::move(name), std::move(documentType),
                                                  std::move(urlsForType));
}

KEResourceInfo::KEResourceInfo(Passkey, std::uint64_t opaque, KEResourceType type,
                               std::uint64_t containerType, KESize size, double scale, double duration,
                               std::optional<std::string> name, std::optional<std::string> documentType,
                               URLsForType urlsForType)
    : opaque_(opaque), type_(type), containerType_(containerType), size_(size), scale_(scale),
      duration_(duration), name_(std::move(name)), documentType_(std::move(documentType)),
      urlsForType_(std::move(urlsForType)) {}

KEResourceInfoRef KEResourceInfo::initWithDictionaryRepresentation(const Unstructured& dictionary) {
    const KEDictionaryReader reader(dictionary, "resource info");
    KESize size;
    if (reader.map("size")) {
        const KEDictionaryReader sizeReader(*reader.entry("size"), "resource info size");
        size = {singlePrecision(sizeReader.number("width")), singlePrecision(sizeReader.number("height"))};
    }
    const auto text = [&reader](const char* key) -> std::optional<std::string> {
        const std::string* value = reader.string(key);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    };
    URLsForType urls;
    for (const PathKey& path : kPathKeys) {
        if (std::optional<std::string> value = text(path.key)) {
            urls.emplace(path.type, std::move(*value));
        }
    }
    return newWithOpaque(reader.identifier("opaque"), static_cast<KEResourceType>(reader.identifier("type")),
                         reader.identifier("media-format"), size, singlePrecision(reader.number("scale")),
                         singlePrecision(reader.number("duration")), text("name"), text("document-type"),
                         std::move(urls));
}

bool KEResourceInfo::hasURLForType(KEResourceURLType type) const {
    return urlsForType_.contains(type);
}

std::optional<std::string> KEResourceInfo::URLForType(KEResourceURLType type) const {
    const auto found = urlsForType_.find(type);
    return found == urlsForType_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

KEResourceInfoRef KEResourceInfo::infoWithName(std::string name) const {
    return newWithOpaque(opaque_, type_, containerType_, size_, scale_, duration_, std::move(name),
                         documentType_, urlsForType_);
}

KEResourceInfoRef KEResourceInfo::infoWithURLs(URLsForType urlsForType) const {
    return newWithOpaque(opaque_, type_, containerType_, size_, scale_, duration_, name_, documentType_,
                         std::move(urlsForType));
}

Unstructured KEResourceInfo::dictionaryRepresentation() const {
    KEDictionary dictionary;
    dictionary["opaque"] = Unstructured(static_cast<unsigned long long>(opaque_));
    dictionary["type"] = Unstructured(static_cast<unsigned long long>(type_));
    dictionary["type-name"] = Unstructured(std::string(KEResourceTypeName(type_)));
    dictionary["media-format"] = Unstructured(static_cast<unsigned long long>(containerType_));
    dictionary["size"] = Unstructured(
        KEDictionary{{"width", Unstructured(size_.width)}, {"height", Unstructured(size_.height)}});
    dictionary["scale"] = Unstructured(scale_);
    dictionary["duration"] = Unstructured(duration_);
    if (name_) {
        dictionary["name"] = Unstructured(*name_);
    }
    if (documentType_) {
        dictionary["document-type"] = Unstructured(*documentType_);
    }
    for (const PathKey& path : kPathKeys) {
        if (const auto found = urlsForType_.find(path.type); found != urlsForType_.end()) {
            dictionary[path.key] = Unstructured(found->second);
        }
    }
    return Unstructured(std::move(dictionary));
}

std::string KEResourceInfo::description() const {
    std::string files = "{";
    for (const auto& [type, path] : urlsForType_) {
        files += "\n    " + std::to_string(static_cast<std::uint64_t>(type)) + " = \"" + path + "\";";
    }
    files += urlsForType_.empty() ? "}" : "\n}";
    return "<KEResourceInfo " + KEAddressText(this) + " id:" + std::to_string(opaque_) + " " +
           (name_ ? *name_ : std::string("(null)")) + " (" + std::string(KEResourceTypeName(type_)) + ")\n" +
           files;
}
