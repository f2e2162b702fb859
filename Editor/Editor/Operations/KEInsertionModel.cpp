#include "Operations/KEInsertionModel.h"

#include "Model/KEEditorFocus.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"

#include "Outcome/KELog.h"

#include <utility>

namespace {

bool resourcesAreEqual(const KEResourceList& a, const KEResourceList& b) {
    if (a == b) {
        return true;
    }
    return a && b && *a == *b; // resource descriptions compare by identity
}

} // namespace

// ======== Core

KEInsertionModelRef KEInsertionModel::modelWithPatch(KEPatchModelRef patch, KEValuesMap values,
                                                     KEEditorFocusRef focus,
                                                     std::optional<KEIdentifierList> patchesToLayout,
                                                     KEResourceList resources) {
    return std::make_shared<const KEInsertionModel>(Passkey{}, std::move(patch), std::move(values),
                                                    std::move(focus), std::move(patchesToLayout),
                                                    std::move(resources));
}

KEInsertionModelRef KEInsertionModel::emptyModelWithFocus(KEEditorFocusRef focus) {
    return modelWithPatch(nullptr, {}, std::move(focus), std::nullopt, nullptr);
}

KEInsertionModel::KEInsertionModel(Passkey, KEPatchModelRef patch, KEValuesMap values, KEEditorFocusRef focus,
                                   std::optional<KEIdentifierList> patchesToLayout, KEResourceList resources)
    : patch_(std::move(patch)), values_(std::move(values)), focus_(std::move(focus)),
      patchesToLayout_(std::move(patchesToLayout)), resources_(std::move(resources)) {}

KEInsertionModelRef KEInsertionModel::insertionModelWithPatch(KEPatchModelRef patch) const {
    return modelWithPatch(std::move(patch), values_, focus_, patchesToLayout_, resources_);
}

KEInsertionModelRef KEInsertionModel::insertionModelWithValues(KEValuesMap values) const {
    return modelWithPatch(patch_, std::move(values), focus_, patchesToLayout_, resources_);
}

KEInsertionModelRef KEInsertionModel::insertionModelWithFocus(KEEditorFocusRef focus) const {
    return modelWithPatch(patch_, values_, std::move(focus), patchesToLayout_, resources_);
}

KEInsertionModelRef
KEInsertionModel::insertionModelWithPatchesToLayout(std::optional<KEIdentifierList> patchesToLayout) const {
    return modelWithPatch(patch_, values_, focus_, std::move(patchesToLayout), resources_);
}

KEInsertionModelRef KEInsertionModel::insertionModelWithResources(KEResourceList resources) const {
    return modelWithPatch(patch_, values_, focus_, patchesToLayout_, std::move(resources));
}

bool KEInsertionModel::isEqualToInsertionModel(const KEInsertionModel& other) const {
    if (this == &other) {
        return true;
    }
    if (!patch_ || !KEPatchModel::isEqual(patch_, other.patch_)) {
        return false;
    }
    return KEValuesMapIsEqual(values_, other.values_) && KEEditorFocus::isEqual(focus_, other.focus_) &&
           patchesToLayout_ == other.patchesToLayout_ && resourcesAreEqual(resources_, other.resources_);
}

bool KEInsertionModel::isEqual(const KEInsertionModelRef& a, const KEInsertionModelRef& b) {
    if (a == b) {
        return true;
    }
    return a && b && a->isEqualToInsertionModel(*b);
}

std::size_t KEInsertionModel::hash() const {
    std::size_t hash = patch_ ? patch_->hash() : 0;
    hash ^= values_.size();
    hash ^= patchesToLayout_ ? patchesToLayout_->size() : 0;
    hash ^= resources_ ? resources_->size() : 0;
    return hash;
}

bool KEInsertionModel::hasPatchOrLog(std::string_view operation) const {
    if (patch_) {
        return true;
    }
    KELog(std::string(operation) + " asked of an insertion model without a patch; nothing changes.");
    return false;
}

// ======== Insertion

KEInsertionModelRef KEInsertionModel::addValues(const KEValuesMap& values) const {
    KEValuesMap merged = values_;
    for (const auto& [port, value] : values) {
        merged.insert_or_assign(port, value);
    }
    return insertionModelWithValues(std::move(merged));
}

KEInsertionModelRef KEInsertionModel::addConnection(const KEConnectionModel& connection) const {
    if (!hasPatchOrLog("addConnection")) {
        return shared_from_this();
    }
    return insertionModelWithPatch(patch_->modelByAddingConnection(connection));
}

KEInsertionModelRef KEInsertionModel::setNameForPatch(std::string name, std::uint64_t patchIdentifier) const {
    const KEPatchModelRef subpatch = patch_ ? patch_->findPatchWithIdentifier(patchIdentifier) : nullptr;
    if (!subpatch) {
        KELog("Failed to find patch for rename with identifier " + std::to_string(patchIdentifier));
        return shared_from_this();
    }
    KEPatchModelRef changed = patch_->modelByReplacingPatch(*subpatch, subpatch->modelByChangingName(name));
    // A published port patch and the port of the enclosing patch that it stands for share one name.
    if (const KEPortModelRef port = changed->parentPortRepresentedByPublishedPortPatch(*subpatch)) {
        changed = changed->modelByUpdatingPort(port->modelWithName(std::move(name)));
    }
    return insertionModelWithPatch(std::move(changed));
}

KEInsertionModelRef
KEInsertionModel::focusInsertedLayersSinceInsertionModel(const KEInsertionModel& earlier) const {
    KEIdentifierSet before;
    if (earlier.patch_) {
        for (const KEPatchModelRef& subpatch : earlier.patch_->subpatches()) {
            before.insert(subpatch->identifier());
        }
    }
    KEIdentifierList inserted;
    if (patch_) {
        for (const KEPatchModelRef& subpatch : patch_->subpatches()) {
            if (!before.contains(subpatch->identifier())) {
                inserted.push_back(subpatch->identifier());
            }
        }
    }
    return insertionModelWithFocus(KEEditorFocus::graphPatches(std::move(inserted)));
}

KEPatchEditorDataRef KEInsertionModel::editorDataForRoot() const {
    if (patch_ && patch_->editorData()) {
        return patch_->editorData();
    }
    return KEPatchEditorData::editorDataWithPosition(KEPoint{0.0, 0.0});
}
