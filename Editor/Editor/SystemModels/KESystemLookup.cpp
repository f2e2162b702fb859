#include "SystemModels/KESystemLookup.h"

#include <utility>

KESystemLookupRef KESystemLookup::lookupWithSystemInfoModelsByPrototype(KESystemInfoByPrototype systems) {
    return std::make_shared<const KESystemLookup>(Passkey{}, std::move(systems));
}

KESystemLookup::KESystemLookup(Passkey, KESystemInfoByPrototype systems) : systems_(std::move(systems)) {}

const KESystemInfoModel* KESystemLookup::systemFor(std::string_view prototype) const {
    const auto found = systems_.find(prototype);
    return found != systems_.end() ? found->second.get() : nullptr;
}

KEImageRef KESystemLookup::systemIconForPrototype(std::string_view prototype, double scale,
                                                  bool useLargePreview) const {
    const KESystemInfoModel* system = systemFor(prototype);
    if (system == nullptr) {
        return nullptr;
    }
    return useLargePreview ? system->largeImageForScale(scale) : system->smallImageForScale(scale);
}

std::optional<std::string> KESystemLookup::componentCategoryForPrototype(std::string_view prototype) const {
    const KESystemInfoModel* system = systemFor(prototype);
    return system != nullptr ? system->name() : std::nullopt;
}
