// KESystemRow: one row of the system maker's list: a maker document (its location and whether its
// component rows are shown) or one of its components (name, prototype, platform, identifier, whether it
// can be exported and whether it is). Fields that do not belong to a row's kind are empty, zero or false.
// Immutable; any thread.

#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

enum class KESystemRowType : std::uint64_t {
    Document = 0,
    Component = 1,
};

class KESystemRow;
using KESystemRowRef = std::shared_ptr<const KESystemRow>;

class KESystemRow final : public std::enable_shared_from_this<KESystemRow> {
    struct Passkey {};

  public:
    static KESystemRowRef newDocumentWithURL(std::filesystem::path URL, bool expanded = false);
    // `isValid`: the prototype begins with the system identifier; an invalid row is listed but cannot be
    // exported.
    static KESystemRowRef newComponentWithName(std::string name, std::string prototype,
                                               std::optional<std::string> platform, std::uint64_t identifier,
                                               bool isValid, bool isExported);

    KESystemRow(Passkey, KESystemRowType type, std::filesystem::path URL, bool expanded, std::string name,
                std::string prototype, std::optional<std::string> platform, std::uint64_t identifier,
                bool isValid, bool isExported);

    KESystemRowType type() const { return type_; }
    const std::filesystem::path& URL() const { return URL_; }
    bool expanded() const { return expanded_; }
    const std::string& name() const { return name_; }
    const std::string& prototype() const { return prototype_; }
    const std::optional<std::string>& platform() const { return platform_; }
    std::uint64_t identifier() const { return identifier_; }
    bool isValid() const { return isValid_; }
    bool isExported() const { return isExported_; }

    // A document row with the same location and the given flag; a component row returns itself.
    KESystemRowRef modelWithExpanded(bool expanded) const;

    // Equal in all nine fields.
    bool isEqualToSystemRow(const KESystemRow* other) const;

  private:
    KESystemRowType type_;
    std::filesystem::path URL_;
    bool expanded_;
    std::string name_;
    std::string prototype_;
    std::optional<std::string> platform_;
    std::uint64_t identifier_;
    bool isValid_;
    bool isExported_;
};
