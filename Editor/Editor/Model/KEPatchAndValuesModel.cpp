#include "Model/KEPatchAndValuesModel.h"

#include "Model/KEPatchModel.h"

#include "Base/unstructured.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

// What in a patch tree can be the target of an identifier held in a value.
struct ReferenceTargets {
    std::unordered_set<std::uint64_t> layerReferencePorts; // ports whose values are layer references
    std::unordered_set<std::uint64_t> patches;             // every patch of the tree
};

void collectTargets(const KEPatchModel& patch, ReferenceTargets& targets) {
    targets.patches.insert(patch.identifier());
    for (const KEPortList* ports : {&patch.inputs(), &patch.outputs()}) {
        for (const KEPortModelRef& port : *ports) {
            if (port->type() == KEValueType::Unstructured && port->hint() == KEUnstructuredSubtype::Layer) {
                targets.layerReferencePorts.insert(port->identifier());
            }
        }
    }
    for (const KEPatchModelRef& subpatch : patch.subpatches()) {
        collectTargets(*subpatch, targets);
    }
}

} // namespace

bool KEValuesMapIsEqual(const KEValuesMap& a, const KEValuesMap& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& left, const auto& right) {
        return left.first == right.first && KEValue::isEqual(left.second, right.second);
    });
}

KEPatchAndValuesModelRef KEPatchAndValuesModel::modelWithPatch(KEPatchModelRef patch, KEValuesMap values,
                                                               KEResourceList resources) {
    return std::make_shared<const KEPatchAndValuesModel>(Passkey{}, std::move(patch), std::move(values),
                                                         std::move(resources));
}

KEPatchAndValuesModel::KEPatchAndValuesModel(Passkey, KEPatchModelRef patch, KEValuesMap values,
                                             KEResourceList resources)
    : patch_(std::move(patch)), values_(std::move(values)), resources_(std::move(resources)) {}

KEPatchAndValuesModelRef
KEPatchAndValuesModel::copyByChangingAllIdentifiersRecursivelyWithMap(const KEIdentifierMap& map) const {
    KEPatchModelRef patch = patch_ ? patch_->copyByApplyingIdentifierMap(map) : nullptr;
    ReferenceTargets targets;
    if (patch_) {
        collectTargets(*patch_, targets);
    }
    KEValuesMap values;
    for (const auto& [port, value] : values_) {
        // Only identifiers move with the copy: a layer reference, or a number naming a copied patch. Any
        // other number in a tree (JSON data, a data file's resource opaque) keeps its meaning unchanged.
        const std::uint64_t identifier = value ? value->identifierValue() : 0;
        const bool isReference = identifier != 0 && (targets.layerReferencePorts.contains(port) ||
                                                     targets.patches.contains(identifier));
        values.emplace(map(port), isReference ? KEValue::valueWithUnstructured(kelvo::engine::Unstructured(
                                                    static_cast<unsigned long long>(map(identifier))))
                                              : value);
    }
    return modelWithPatch(std::move(patch), std::move(values), resources_);
}

KEPatchAndValuesModelRef KEPatchAndValuesModel::copyByChangingAllIdentifiersRecursively() const {
    if (!patch_) {
        return modelWithPatch(nullptr, values_, resources_);
    }
    return copyByChangingAllIdentifiersRecursivelyWithMap(patch_->changedIdentifierMap());
}
