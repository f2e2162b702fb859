#include "SystemModels/KESystemMakerModel.h"

#include <algorithm>
#include <utility>

KESystemMakerModelRef KESystemMakerModel::make() {
    return newWithSystemInfo(KESystemInfoModel::make(), {}, {});
}

KESystemMakerModelRef
KESystemMakerModel::newWithSystemInfo(KESystemInfoModelRef info,
                                      std::vector<std::filesystem::path> makerDocumentURLs,
                                      KESystemMakerComponentList components) {
    return std::make_shared<const KESystemMakerModel>(Passkey{}, std::move(info),
                                                      std::move(makerDocumentURLs), std::move(components));
}

KESystemMakerModel::KESystemMakerModel(Passkey, KESystemInfoModelRef info,
                                       std::vector<std::filesystem::path> makerDocumentURLs,
                                       KESystemMakerComponentList components)
    : info_(std::move(info)), makerDocumentURLs_(std::move(makerDocumentURLs)),
      components_(std::move(components)) {}

std::size_t KESystemMakerModel::exportedComponentCount() const {
    return static_cast<std::size_t>(
        std::count_if(components_.begin(), components_.end(),
                      [](const auto& component) { return component && component->shouldBeExported(); }));
}

KESystemMakerModelRef KESystemMakerModel::modelWithInfo(KESystemInfoModelRef info) const {
    return newWithSystemInfo(std::move(info), makerDocumentURLs_, components_);
}

KESystemMakerModelRef
KESystemMakerModel::modelWithMakerDocumentURLs(std::vector<std::filesystem::path> makerDocumentURLs) const {
    return newWithSystemInfo(info_, std::move(makerDocumentURLs), components_);
}

KESystemMakerModelRef KESystemMakerModel::modelWithComponents(KESystemMakerComponentList components) const {
    return newWithSystemInfo(info_, makerDocumentURLs_, std::move(components));
}

bool KESystemMakerModel::isEqualToSystemMaker(const KESystemMakerModel* other) const {
    if (other == this) {
        return true;
    }
    if (other == nullptr) {
        return false;
    }
    const bool sameInfo = info_ == other->info_ || (info_ && info_->isEqualToSystemInfo(other->info_.get()));
    return sameInfo && makerDocumentURLs_ == other->makerDocumentURLs_ &&
           std::equal(components_.begin(), components_.end(), other->components_.begin(),
                      other->components_.end(), [](const auto& a, const auto& b) {
                          return a == b || (a && a->isEqualToComponentModel(b.get()));
                      });
}
