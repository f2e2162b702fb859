#include "Docstore/KDocumentInfoModel.h"

#include "Outcome/KELog.h"
#include "Docstore/package_files.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

using kelvo::docstore::Bytes;

const char* const kNameKey = "name";
const char* const kDescriptionKey = "description";
const char* const kAuthorKey = "author";
const char* const kVersionKey = "version";

// The text under `key`; a value of another kind is not trusted and is left out.
KDocumentInfoModel::Text textUnder(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        KELog(std::string("Document information \"") + key + "\" is not a text (" + found->type_name() +
              "); it is ignored.");
        return std::nullopt;
    }
    return found->get<std::string>();
}

// The user's full name from the password database (the part of the comment field before the first
// comma), else the login name; none when the user is not in the database.
KDocumentInfoModel::Text currentUserFullName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    std::string fullName = found->pw_gecos != nullptr ? found->pw_gecos : "";
    fullName = fullName.substr(0, fullName.find(','));
    if (fullName.empty() && found->pw_name != nullptr) {
        fullName = found->pw_name;
    }
    return fullName;
}

// A text as a property list shows it: quoted, with quotes and backslashes escaped.
std::string quotedText(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

KDocumentInfoModel::KDocumentInfoModel(Text name, Text detailedDescription, Text author, Text version,
                                       KDocumentImageRef previewImage)
    : name_(std::move(name)), detailedDescription_(std::move(detailedDescription)),
      author_(std::move(author)), version_(std::move(version)), previewImage_(std::move(previewImage)) {}

KDocumentInfoModelRef KDocumentInfoModel::newWithName(Text name, Text detailedDescription, Text author,
                                                      Text version, KDocumentImageRef previewImage) {
    return KDocumentInfoModelRef(new KDocumentInfoModel(std::move(name), std::move(detailedDescription),
                                                        std::move(author), std::move(version),
                                                        std::move(previewImage)));
}

KDocumentInfoModelRef KDocumentInfoModel::newWithRepresentation(const nlohmann::json& representation,
                                                                KDocumentImageRef previewImage) {
    if (!representation.is_object()) {
        return nullptr;
    }
    // One key after another, so that their messages come in this order.
    Text name = textUnder(representation, kNameKey);
    Text description = textUnder(representation, kDescriptionKey);
    Text author = textUnder(representation, kAuthorKey);
    Text version = textUnder(representation, kVersionKey);
    return newWithName(std::move(name), std::move(description), std::move(author), std::move(version),
                       std::move(previewImage));
}

KDocumentInfoModelRef KDocumentInfoModel::defaultInfoModel() {
    return newWithName("Untitled", std::nullopt, currentUserFullName(), "1.0", nullptr);
}

KDocumentInfoModelRef
KDocumentInfoModel::documentInfoModelForDocumentWithURL(const std::filesystem::path& packageURL) {
    using namespace kelvo::docstore;
    const std::filesystem::path infoURL = packageURL / "info.json";
    const KEError tooLarge = KEPosixError(EFBIG, "Could not read " + infoURL.string());
    KEResult<Bytes> bytes = readMemberFile(packageURL, "info.json", kMaxRepresentationBytes, tooLarge);
    if (!bytes) {
        KELog("Attempted to read missing document info from URL " + fileURLString(infoURL) + ".");
        return nullptr;
    }
    const nlohmann::json parsed =
        nlohmann::json::parse(bytes.value().begin(), bytes.value().end(), nullptr, false);
    if (parsed.is_discarded()) {
        return nullptr;
    }
    KDocumentImageRef preview;
    KEResult<Bytes> previewBytes =
        readMemberFile(packageURL, KDocumentInfoModelPreviewImageFilename, kMaxMemberBytes, tooLarge);
    if (previewBytes) {
        preview = KDocumentImage::imageWithPNGData(std::move(previewBytes).value());
    }
    return newWithRepresentation(parsed, std::move(preview));
}

KDocumentInfoModelRef KDocumentInfoModel::modelWithName(Text name) const {
    return newWithName(std::move(name), detailedDescription_, author_, version_, previewImage_);
}

KDocumentInfoModelRef KDocumentInfoModel::modelWithDetailedDescription(Text detailedDescription) const {
    return newWithName(name_, std::move(detailedDescription), author_, version_, previewImage_);
}

KDocumentInfoModelRef KDocumentInfoModel::modelWithAuthor(Text author) const {
    return newWithName(name_, detailedDescription_, std::move(author), version_, previewImage_);
}

KDocumentInfoModelRef KDocumentInfoModel::modelWithVersion(Text version) const {
    return newWithName(name_, detailedDescription_, author_, std::move(version), previewImage_);
}

KDocumentInfoModelRef KDocumentInfoModel::modelWithPreviewImage(KDocumentImageRef previewImage) const {
    return newWithName(name_, detailedDescription_, author_, version_, std::move(previewImage));
}

std::map<std::string, std::string> KDocumentInfoModel::dictionaryRepresentation() const {
    return {{kNameKey, name_.value_or("")},
            {kDescriptionKey, detailedDescription_.value_or("")},
            {kAuthorKey, author_.value_or("")},
            {kVersionKey, version_.value_or("")}};
}

std::string KDocumentInfoModel::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    std::string text = std::string("<KDocumentInfoModel ") + address + " {";
    for (const auto& [key, value] : dictionaryRepresentation()) {
        text += key + " = " + quotedText(value) + "; ";
    }
    text.back() = '}';
    return text + ">";
}

bool KDocumentInfoModel::isEqualToInfoModel(const KDocumentInfoModel* other) const {
    if (other == this) {
        return true;
    }
    if (other == nullptr) {
        return false;
    }
    return name_ == other->name_ && detailedDescription_ == other->detailedDescription_ &&
           author_ == other->author_ && version_ == other->version_ && previewImage_ == other->previewImage_;
}
