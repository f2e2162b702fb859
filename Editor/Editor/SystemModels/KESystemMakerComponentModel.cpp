#include "SystemModels/KESystemMakerComponentModel.h"

#include "Docstore/package_files.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

KESystemMakerComponentModelRef
KESystemMakerComponentModel::modelWithIdentifier(std::uint64_t identifier, std::string name,
                                                 std::filesystem::path documentURL, bool shouldBeExported) {
    return std::make_shared<const KESystemMakerComponentModel>(Passkey{}, identifier, std::move(name),
                                                               std::move(documentURL), shouldBeExported);
}

KESystemMakerComponentModel::KESystemMakerComponentModel(Passkey, std::uint64_t identifier, std::string name,
                                                         std::filesystem::path documentURL,
                                                         bool shouldBeExported)
    : identifier_(identifier), name_(std::move(name)), documentURL_(std::move(documentURL)),
      shouldBeExported_(shouldBeExported) {}

KESystemMakerComponentModelRef
KESystemMakerComponentModel::modelWithRepresentation(const nlohmann::json& entry) {
    if (!entry.is_object()) {
        return nullptr;
    }
    // nlohmann keeps every non-negative integer that fits as number_unsigned, so 2^64 - 1 arrives whole;
    // negative, fractional and larger values are other kinds and refused.
    const auto identifier = entry.find("identifier");
    if (identifier == entry.end() || !identifier->is_number_unsigned()) {
        return nullptr;
    }
    bool shouldBeExported = false;
    if (const auto found = entry.find("export"); found != entry.end()) {
        if (!found->is_boolean()) {
            return nullptr;
        }
        shouldBeExported = found->get<bool>();
    }
    std::string name;
    if (const auto found = entry.find("name"); found != entry.end()) {
        if (!found->is_string()) {
            return nullptr;
        }
        name = found->get<std::string>();
    }
    std::filesystem::path documentURL;
    if (const auto found = entry.find("documentURL"); found != entry.end()) {
        if (!found->is_string()) {
            return nullptr;
        }
        documentURL =
            pathForFileURLString(found->get_ref<const std::string&>()).value_or(std::filesystem::path());
    }
    return modelWithIdentifier(identifier->get<std::uint64_t>(), std::move(name), std::move(documentURL),
                               shouldBeExported);
}

nlohmann::json KESystemMakerComponentModel::dictionaryRepresentation() const {
    nlohmann::json entry = nlohmann::json::object();
    entry["identifier"] = identifier_;
    entry["export"] = shouldBeExported_;
    entry["documentURL"] = documentURL_.empty() ? std::string() : fileURLStringForPath(documentURL_);
    entry["name"] = name_;
    return entry;
}

bool KESystemMakerComponentModel::isEqualToComponentModel(const KESystemMakerComponentModel* other) const {
    if (other == this) {
        return true;
    }
    return other != nullptr && identifier_ == other->identifier_ &&
           shouldBeExported_ == other->shouldBeExported_ && documentURL_ == other->documentURL_ &&
           name_ == other->name_;
}

std::string KESystemMakerComponentModel::fileURLStringForPath(const std::filesystem::path& path) {
    return kelvo::docstore::fileURLString(path);
}

std::optional<std::filesystem::path>
KESystemMakerComponentModel::pathForFileURLString(std::string_view text) {
    if (text.starts_with('/')) {
        if (text.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        return std::filesystem::path(std::string(text));
    }
    constexpr std::string_view scheme = "file://";
    if (text.size() < scheme.size() ||
        !std::equal(scheme.begin(), scheme.end(), text.begin(), [](char a, char b) {
            return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
        })) {
        return std::nullopt;
    }
    text.remove_prefix(scheme.size());
    if (text.starts_with("localhost/")) {
        text.remove_prefix(std::string_view("localhost").size());
    }
    if (!text.starts_with('/')) {
        return std::nullopt; // a relative URL or another host
    }
    std::string path;
    path.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '?' || c == '#' || c == '\0') {
            return std::nullopt; // a query or fragment names no file
        }
        if (c != '%') {
            path += c;
            continue;
        }
        const int high = at + 2 < text.size() ? hexDigit(text[at + 1]) : -1;
        const int low = high >= 0 ? hexDigit(text[at + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0)) {
            return std::nullopt;
        }
        path += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return std::filesystem::path(std::move(path));
}
