#include "SystemModels/KESystemModel.h"

#include <utility>

KESystemModelRef KESystemModel::newWithBaseURL(std::filesystem::path baseURL, KESystemInfoModelRef info) {
    return std::make_shared<const KESystemModel>(Passkey{}, std::move(baseURL), std::move(info));
}

KESystemModel::KESystemModel(Passkey, std::filesystem::path baseURL, KESystemInfoModelRef info)
    : baseURL_(std::move(baseURL)), info_(std::move(info)) {}

bool KESystemModel::isEqualToSystemModel(const KESystemModel* other) const {
    if (other == this) {
        return true;
    }
    if (other == nullptr || baseURL_ != other->baseURL_) {
        return false;
    }
    return info_ == other->info_ || (info_ && info_->isEqualToSystemInfo(other->info_.get()));
}
