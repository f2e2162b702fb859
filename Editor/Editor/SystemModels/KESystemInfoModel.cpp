#include "SystemModels/KESystemInfoModel.h"

#include "Docstore/KDocumentImage.h"
#include "Docstore/package_files.h"
#include "Outcome/KELog.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <charconv>
#include <string>
#include <utility>

namespace {

// Generous for a few short strings and a handful of icon names; icons are far smaller than a member.
constexpr std::size_t kMaxInfoBytes = 1 << 20;
constexpr std::size_t kMaxIconBytes = 16 << 20;
// The editor offers four icons; a folder from elsewhere gets its images read for this many keys at most, so
// that a short "info.json" cannot make the reader decode a great many large files.
constexpr std::size_t kMaxIconImages = 16;

std::string shortestScaleText(double scale) {
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), scale, std::chars_format::general);
    return std::string(buffer.data(), result.ptr);
}

// The scale a key names ("@2x", "-large@1.5x"), or 1 when it names none.
double scaleOfKey(std::string_view key) {
    const std::size_t at = key.rfind('@');
    if (at == std::string_view::npos || key.size() < at + 3 || key.back() != 'x') {
        return 1.0;
    }
    double scale = 1.0;
    const char* first = key.data() + at + 1;
    const char* last = key.data() + key.size() - 1;
    const auto result = std::from_chars(first, last, scale, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == last && scale > 0 ? scale : 1.0;
}

KEImageRef loadIcon(const std::filesystem::path& folder, const std::string& key,
                    const std::string& fileName) {
    const std::string member = "icons/" + fileName;
    if (!kelvo::docstore::isPlainMemberPath(member)) {
        return nullptr;
    }
    const KEError tooLarge{KEPosixErrorDomain, 0, "Icon too large", ""};
    KEResult<kelvo::docstore::Bytes> bytes =
        kelvo::docstore::readMemberFile(folder, member, kMaxIconBytes, tooLarge);
    if (!bytes.ok()) {
        return nullptr;
    }
    // The size from the header alone: inflating every row of every icon to check it would keep the window
    // away (a 16384-pixel square takes seconds). An icon is decoded where it is shown, at the size shown.
    const std::optional<KDocumentImage::Dimensions> size = KDocumentImage::dimensionsOfPNGData(bytes.value());
    if (!size) {
        return nullptr;
    }
    const double scale = scaleOfKey(key);
    return KEImage::imageWithEncodedData(std::make_shared<const KEData>(std::move(bytes).value()),
                                         size->width / scale, size->height / scale, scale);
}

// A missing key gives a missing string; a present key must hold a string.
bool readString(const nlohmann::json& object, const char* key, std::optional<std::string>& out) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return true;
    }
    if (!found->is_string()) {
        return false;
    }
    out = found->get<std::string>();
    return true;
}

} // namespace

KESystemInfoModelRef KESystemInfoModel::make() {
    return newWithName(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       KESystemIconsByScale{});
}

KESystemInfoModelRef KESystemInfoModel::newWithName(std::optional<std::string> name,
                                                    std::optional<std::string> detailedDescription,
                                                    std::optional<std::string> author,
                                                    std::optional<std::string> version,
                                                    std::optional<std::string> system,
                                                    std::optional<KESystemIconsByScale> iconImagesByScale) {
    return std::make_shared<const KESystemInfoModel>(
        Passkey{}, std::move(name), std::move(detailedDescription), std::move(author), std::move(version),
        std::move(system), std::move(iconImagesByScale));
}

KESystemInfoModel::KESystemInfoModel(Passkey, std::optional<std::string> name,
                                     std::optional<std::string> detailedDescription,
                                     std::optional<std::string> author, std::optional<std::string> version,
                                     std::optional<std::string> system,
                                     std::optional<KESystemIconsByScale> iconImagesByScale)
    : name_(std::move(name)), detailedDescription_(std::move(detailedDescription)),
      author_(std::move(author)), version_(std::move(version)), system_(std::move(system)),
      iconImagesByScale_(std::move(iconImagesByScale)) {}

KESystemInfoModelRef KESystemInfoModel::systemInfoModelForSystemAtURL(const std::filesystem::path& folder) {
    const KEError tooLarge{KEPosixErrorDomain, EFBIG,
                           "it holds more than " + std::to_string(kMaxInfoBytes) + " bytes", ""};
    KEResult<kelvo::docstore::Bytes> bytes =
        kelvo::docstore::readMemberFile(folder, "info.json", kMaxInfoBytes, tooLarge);
    if (!bytes.ok()) {
        const std::string url = kelvo::docstore::fileURLString(folder / "info.json");
        if (bytes.error().domain == KEPosixErrorDomain && bytes.error().code == ENOENT) {
            KELog("Attempted to read missing system " + url + ".");
        } else {
            // There but not readable as the system's information: a named pipe, a folder, a file too large.
            KELog("Could not read the system information " + url + ": " + bytes.error().message + ".");
        }
        return nullptr;
    }
    const nlohmann::json object =
        nlohmann::json::parse(bytes.value().begin(), bytes.value().end(), nullptr, false);
    if (!object.is_object()) {
        return nullptr;
    }
    std::optional<std::string> name, description, author, version, system;
    if (!readString(object, "name", name) || !readString(object, "description", description) ||
        !readString(object, "author", author) || !readString(object, "version", version) ||
        !readString(object, "system", system)) {
        return nullptr;
    }
    std::optional<KESystemIconsByScale> icons;
    if (const auto found = object.find("icons"); found != object.end()) {
        if (!found->is_object()) {
            return nullptr;
        }
        icons.emplace();
        std::size_t read = 0;
        for (const auto& [key, fileName] : found->items()) {
            if (!fileName.is_string()) {
                return nullptr;
            }
            KEImageRef image;
            if (read < kMaxIconImages) {
                ++read;
                image = loadIcon(folder, key, fileName.get<std::string>());
            }
            (*icons)[key] = std::move(image);
        }
    }
    return newWithName(std::move(name), std::move(description), std::move(author), std::move(version),
                       std::move(system), std::move(icons));
}

std::string KESystemInfoModel::smallIconKeyForScale(double scale) {
    std::string key = "@";
    key += shortestScaleText(scale);
    key += 'x';
    return key;
}

std::string KESystemInfoModel::largeIconKeyForScale(double scale) {
    return std::string(kKESystemInfoLargeIconPrefix) + smallIconKeyForScale(scale);
}

KEImageRef KESystemInfoModel::largeImageForScale(double scale) const {
    if (!iconImagesByScale_) {
        return nullptr;
    }
    const auto found = iconImagesByScale_->find(largeIconKeyForScale(scale));
    return found != iconImagesByScale_->end() ? found->second : nullptr;
}

KEImageRef KESystemInfoModel::smallImageForScale(double scale) const {
    if (!iconImagesByScale_) {
        return nullptr;
    }
    const auto found = iconImagesByScale_->find(smallIconKeyForScale(scale));
    return found != iconImagesByScale_->end() ? found->second : nullptr;
}

std::string KESystemInfoModel::imageFileNameForScaleKey(std::string_view key) {
    std::string name(key);
    constexpr std::string_view oneX = "@1x";
    if (name.ends_with(oneX)) {
        for (std::size_t at = name.find(oneX); at != std::string::npos; at = name.find(oneX, at)) {
            name.erase(at, oneX.size());
        }
    }
    return "icon" + name + ".png";
}

nlohmann::json KESystemInfoModel::dictionaryRepresentation() const {
    nlohmann::json object = nlohmann::json::object();
    object["name"] = name_.value_or("");
    object["description"] = detailedDescription_.value_or("");
    object["author"] = author_.value_or("");
    object["version"] = version_.value_or("");
    object["system"] = system_.value_or("");
    if (iconImagesByScale_) {
        nlohmann::json icons = nlohmann::json::object();
        for (const auto& [key, image] : *iconImagesByScale_) {
            icons[key] = imageFileNameForScaleKey(key);
        }
        object["icons"] = std::move(icons);
    }
    return object;
}

KESystemInfoModelRef KESystemInfoModel::modelWithName(std::optional<std::string> name) const {
    return newWithName(std::move(name), detailedDescription_, author_, version_, system_, iconImagesByScale_);
}

KESystemInfoModelRef
KESystemInfoModel::modelWithDescription(std::optional<std::string> detailedDescription) const {
    return newWithName(name_, std::move(detailedDescription), author_, version_, system_, iconImagesByScale_);
}

KESystemInfoModelRef KESystemInfoModel::modelWithAuthor(std::optional<std::string> author) const {
    return newWithName(name_, detailedDescription_, std::move(author), version_, system_, iconImagesByScale_);
}

KESystemInfoModelRef KESystemInfoModel::modelWithVersion(std::optional<std::string> version) const {
    return newWithName(name_, detailedDescription_, author_, std::move(version), system_, iconImagesByScale_);
}

KESystemInfoModelRef KESystemInfoModel::modelWithSystem(std::optional<std::string> system) const {
    return newWithName(name_, detailedDescription_, author_, version_, std::move(system), iconImagesByScale_);
}

KESystemInfoModelRef
KESystemInfoModel::modelWithIconsByScale(std::optional<KESystemIconsByScale> iconImagesByScale) const {
    return newWithName(name_, detailedDescription_, author_, version_, system_, std::move(iconImagesByScale));
}

bool KESystemInfoModel::isEqualToSystemInfo(const KESystemInfoModel* other) const {
    if (other == this) {
        return true;
    }
    if (other == nullptr) {
        return false;
    }
    return name_ == other->name_ && detailedDescription_ == other->detailedDescription_ &&
           author_ == other->author_ && version_ == other->version_ && system_ == other->system_ &&
           iconImagesByScale_ == other->iconImagesByScale_; // images by identity
}
