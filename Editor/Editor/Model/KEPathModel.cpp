#include "Model/KEPathModel.h"

#include "Model/KEStringUtilities.h"

#include <utility>

KEPathModelRef KEPathModel::modelWithEnginePath(const kelvo::engine::Path& path) {
    return std::make_shared<const KEPathModel>(Passkey{}, path);
}

KEPathModel::KEPathModel(Passkey, kelvo::engine::Path path) : path_(std::move(path)) {}

bool KEPathModel::isEqualToPathModel(const KEPathModel& other) const {
    return this == &other || path_ == other.path_;
}

std::string KEPathModel::description() const {
    return "<KEPathModel " + KEAddressText(this) + ": elements:" + std::to_string(path_.elements.size()) +
           ">";
}
