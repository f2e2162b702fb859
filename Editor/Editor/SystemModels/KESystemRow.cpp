#include "SystemModels/KESystemRow.h"

#include <utility>

KESystemRowRef KESystemRow::newDocumentWithURL(std::filesystem::path URL, bool expanded) {
    return std::make_shared<const KESystemRow>(Passkey{}, KESystemRowType::Document, std::move(URL), expanded,
                                               std::string(), std::string(), std::nullopt, 0, false, false);
}

KESystemRowRef KESystemRow::newComponentWithName(std::string name, std::string prototype,
                                                 std::optional<std::string> platform,
                                                 std::uint64_t identifier, bool isValid, bool isExported) {
    return std::make_shared<const KESystemRow>(Passkey{}, KESystemRowType::Component, std::filesystem::path(),
                                               false, std::move(name), std::move(prototype),
                                               std::move(platform), identifier, isValid, isExported);
}

KESystemRow::KESystemRow(Passkey, KESystemRowType type, std::filesystem::path URL, bool expanded,
                         std::string name, std::string prototype, std::optional<std::string> platform,
                         std::uint64_t identifier, bool isValid, bool isExported)
    : type_(type), URL_(std::move(URL)), expanded_(expanded), name_(std::move(name)),
      prototype_(std::move(prototype)), platform_(std::move(platform)), identifier_(identifier),
      isValid_(isValid), isExported_(isExported) {}

KESystemRowRef KESystemRow::modelWithExpanded(bool expanded) const {
    if (type_ != KESystemRowType::Document) {
        return shared_from_this();
    }
    return newDocumentWithURL(URL_, expanded);
}

bool KESystemRow::isEqualToSystemRow(const KESystemRow* other) const {
    if (other == this) {
        return true;
    }
    return other != nullptr && type_ == other->type_ && URL_ == other->URL_ &&
           expanded_ == other->expanded_ && name_ == other->name_ && prototype_ == other->prototype_ &&
           platform_ == other->platform_ && identifier_ == other->identifier_ &&
           isValid_ == other->isValid_ && isExported_ == other->isExported_;
}
