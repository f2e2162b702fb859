// KESystemMakerComponentModel: one component of a system maker, that is one patch of one maker document
// that the maker publishes, with its export flag; also one entry of the maker's "components.json".
// Immutable; any thread.
//
// The entry is a JSON object {"identifier": <exact unsigned 64-bit integer>, "export": <bool>,
// "documentURL": "file:///…", "name": <string>}. Identifiers are random, so values above 2^63 - 1 occur and
// are kept digit for digit. The document's location is written as an absolute, percent-encoded file URL;
// reading takes that form (also with the host "localhost") or a plain absolute path.

#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class KESystemMakerComponentModel;
using KESystemMakerComponentModelRef = std::shared_ptr<const KESystemMakerComponentModel>;

class KESystemMakerComponentModel final {
    struct Passkey {};

  public:
    static KESystemMakerComponentModelRef modelWithIdentifier(std::uint64_t identifier, std::string name,
                                                              std::filesystem::path documentURL,
                                                              bool shouldBeExported);
    // A "components.json" entry, or none when it is not an object, has no unsigned integer "identifier",
    // or holds a value of the wrong kind. A missing "export" reads as false; a missing "name" as the empty
    // name and a missing or unreadable "documentURL" as the empty path (written back as "").
    static KESystemMakerComponentModelRef modelWithRepresentation(const nlohmann::json& entry);

    KESystemMakerComponentModel(Passkey, std::uint64_t identifier, std::string name,
                                std::filesystem::path documentURL, bool shouldBeExported);

    std::uint64_t identifier() const { return identifier_; }
    const std::string& name() const { return name_; }
    // Empty when the entry named no readable document.
    const std::filesystem::path& documentURL() const { return documentURL_; }
    bool shouldBeExported() const { return shouldBeExported_; }

    // The "components.json" entry, with exactly the four keys.
    nlohmann::json dictionaryRepresentation() const;

    bool isEqualToComponentModel(const KESystemMakerComponentModel* other) const;

    // "file:///a%20b/c.lattix" for an absolute path.
    static std::string fileURLStringForPath(const std::filesystem::path& path);
    // The local path of an absolute file URL ("file:///…" or "file://localhost/…", percent-encoded) or of a
    // plain absolute path; none for anything else (other schemes and hosts, relative paths, NUL bytes).
    static std::optional<std::filesystem::path> pathForFileURLString(std::string_view text);

  private:
    std::uint64_t identifier_;
    std::string name_;
    std::filesystem::path documentURL_;
    bool shouldBeExported_;
};
