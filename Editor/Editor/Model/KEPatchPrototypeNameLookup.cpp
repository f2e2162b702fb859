#include "Model/KEPatchPrototypeNameLookup.h"

#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPatchModel.h"

#include <utility>

KEPatchPrototypeNameLookupRef
KEPatchPrototypeNameLookup::lookupWithPrototypes(const std::vector<KEPatchAndValuesModelRef>& prototypes) {
    std::unordered_map<std::string, std::vector<Entry>> lookup;
    for (const KEPatchAndValuesModelRef& prototype : prototypes) {
        const KEPatchModelRef& patch = prototype ? prototype->patch() : nullptr;
        if (patch) {
            lookup[patch->prototype()].push_back(
                {patch->typeVariant(), patch->subtypeVariant(), patch->name()});
        }
    }
    return std::make_shared<const KEPatchPrototypeNameLookup>(Passkey{}, std::move(lookup));
}

KEPatchPrototypeNameLookup::KEPatchPrototypeNameLookup(
    Passkey, std::unordered_map<std::string, std::vector<Entry>> lookup)
    : lookup_(std::move(lookup)) {}

std::optional<std::string> KEPatchPrototypeNameLookup::nameForPatch(const KEPatchModel& patch) const {
    std::string key = patch.prototype();
    if (key.empty() && patch.editorData() && patch.editorData()->unlinkedPrototype()) {
        key = *patch.editorData()->unlinkedPrototype();
    }
    if (key.empty()) {
        return std::nullopt;
    }
    const auto found = lookup_.find(key);
    if (found == lookup_.end() || found->second.empty()) {
        return std::nullopt;
    }
    const KEValueType type = patch.typeVariant();
    const KEValueSubtype subtype = patch.subtypeVariant();
    for (const Entry& entry : found->second) {
        if (entry.type == type && KEValueSubtypesAreEqual(entry.subtype, subtype)) {
            return entry.name;
        }
    }
    return found->second.front().name;
}

bool KEPatchPrototypeNameLookup::patchHasCustomName(const KEPatchModel& patch) const {
    return !patch.name().empty() && patch.name() != nameForPatch(patch);
}
