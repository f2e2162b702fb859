#include "PatchLibrary/KEPatchLibrary.h"

#include "Model/KEPatchEditorData.h"
#include "Model/KEPortModel.h"

#include "Dispatch/main_queue.h"
#include "Outcome/KELog.h"
#include "Preferences/preferences.h"
#include "Toolbin/notification_center.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr std::string_view kMustBeOnMain = "Must be on main";

// The description entry of a prototype: under the prototype itself, then with the prefixes the file may
// use for it.
const kelvo::engine::Unstructured* metadataFor(const KEPatchDescriptions* metadataByPrototype,
                                               const std::string& prototype) {
    if (metadataByPrototype == nullptr || prototype.empty()) {
        return nullptr;
    }
    constexpr std::array<std::string_view, 4> prefixes = {"", "builtin.", "lattix.", "ov."};
    for (const std::string_view prefix : prefixes) {
        const auto found = metadataByPrototype->find(std::string(prefix) + prototype);
        if (found != metadataByPrototype->end()) {
            return &found->second;
        }
    }
    return nullptr;
}

} // namespace

// ======== Registration

void KEPatchLibrary::registerLibraryPatch(const KEPatchAndValuesModelRef& patch,
                                          const KESystemInfoModelRef& system,
                                          const KEPatchDescriptions* metadataByPrototype,
                                          const KEPatchLibrarySourceRef& source) {
    if (!KEAssert(kelvo::dispatch::isMainThread(), kMustBeOnMain) || !patch || !patch->patch()) {
        return;
    }
    const KEPatchAndValuesModelRef validated = patch->validatedModelWithErrors();
    if (!validated) {
        KELog("Library patch " + patch->patch()->prototype() + " is invalid; skipping.");
        return;
    }
    if (validated != patch) {
        KELog("Library patch " + patch->patch()->prototype() + " is invalid but could be fixed.");
    }
    const KEPatchAndValuesModelRef stripped = modelWithoutLibraryInfo(validated);
    const kelvo::engine::Unstructured* metadata =
        metadataFor(metadataByPrototype, stripped->patch()->prototype());
    KEPatchLibraryInfoRef info = infoForModel(*validated, metadata, source);
    if (source && source->type() == KEPatchLibrarySourceType::Builtin) {
        libraryPatches_.insert(libraryPatches_.begin(), stripped);
        libraryPatchInfos_.insert(libraryPatchInfos_.begin(), std::move(info));
    } else {
        libraryPatches_.push_back(stripped);
        libraryPatchInfos_.push_back(std::move(info));
    }
    if (system) {
        systemInfoByPatchPrototype_[validated->patch()->prototype()] = system;
    }
    onPatchRegistered(validated, system, metadataByPrototype, source);
    if (registerLibraryPatchGroupCount_ == 0) {
        noteUpdated();
    }
}

void KEPatchLibrary::onPatchRegistered(const KEPatchAndValuesModelRef& validated,
                                       const KESystemInfoModelRef& system,
                                       const KEPatchDescriptions* metadataByPrototype,
                                       const KEPatchLibrarySourceRef& source) {
    const std::string& prototype = validated->patch()->prototype();
    if (prototype == "builtin.layer.image") {
        registerRenamedCopy(validated, "Live Image", "fake_builtin.layer.liveImage", system,
                            metadataByPrototype, source);
        registerRenamedCopy(validated, "Image Layer", "fake_builtin.layer.emptyImage", system,
                            metadataByPrototype, source);
    } else if (prototype == "builtin.layer.video") {
        registerRenamedCopy(validated, "Video Layer", "fake_builtin.layer.emptyVideo", system,
                            metadataByPrototype, source);
    }
    invalidateLookups();
}

void KEPatchLibrary::registerRenamedCopy(const KEPatchAndValuesModelRef& validated, std::string name,
                                         std::string prototype, const KESystemInfoModelRef& system,
                                         const KEPatchDescriptions* metadataByPrototype,
                                         const KEPatchLibrarySourceRef& source) {
    // Fresh identifiers for the patch tree; the values stay keyed as the registered patch keys them.
    const KEPatchModelRef copy = validated->patch()
                                     ->copyByChangingAllIdentifiersRecursively()
                                     ->modelByChangingName(std::move(name))
                                     ->modelByChangingPrototype(std::move(prototype));
    registerLibraryPatch(
        KEPatchAndValuesModel::modelWithPatch(copy, validated->values(), validated->resources()), system,
        metadataByPrototype, source);
}

void KEPatchLibrary::startRegisterLibraryPatchGroup() {
    ++registerLibraryPatchGroupCount_;
}

void KEPatchLibrary::endRegisterLibraryPatchGroup() {
    if (!KEAssert(registerLibraryPatchGroupCount_ > 0,
                  "Trying to end registerLibraryPatchGroup without starting.")) {
        return;
    }
    if (--registerLibraryPatchGroupCount_ == 0) {
        noteUpdated();
    }
}

void KEPatchLibrary::registerLibraryPluginPrototype(std::string_view, std::string_view) {}

void KEPatchLibrary::noteUpdated() const {
    kelvo::toolbin::NotificationCenter::defaultCenter().post(KEPatchLibraryUpdatedNotification, this);
}

void KEPatchLibrary::invalidateLookups() {
    if (!KEAssert(kelvo::dispatch::isMainThread(), kMustBeOnMain)) {
        return;
    }
    lookup_.reset();
    systemLookup_.reset();
}

KEPatchAndValuesModelRef KEPatchLibrary::modelWithoutLibraryInfo(const KEPatchAndValuesModelRef& model) {
    const KEPatchModelRef& patch = model->patch();
    if (!patch->editorData() || !patch->editorData()->libraryInfo()) {
        return model;
    }
    return KEPatchAndValuesModel::modelWithPatch(
        patch->modelByApplyingEditorData(patch->editorData()->modelWithLibraryInfo(nullptr)), model->values(),
        model->resources());
}

KEPatchLibraryInfoRef KEPatchLibrary::infoForModel(const KEPatchAndValuesModel& model,
                                                   const kelvo::engine::Unstructured* metadata,
                                                   const KEPatchLibrarySourceRef& source) {
    return KEPatchLibraryInfo::infoForPatch(*model.patch(), metadata, source);
}

// ======== Lookups

KEPatchAndValuesModelRef KEPatchLibrary::patchForIdentifier(std::uint64_t identifier) const {
    for (const KEPatchAndValuesModelRef& patch : libraryPatches_) {
        if (patch->patch()->identifier() == identifier) {
            return patch;
        }
    }
    return nullptr;
}

std::vector<KEPatchAndValuesModelRef> KEPatchLibrary::allPrototypesOfType(KEPatchType type) const {
    std::vector<KEPatchAndValuesModelRef> found;
    std::copy_if(libraryPatches_.begin(), libraryPatches_.end(), std::back_inserter(found),
                 [type](const KEPatchAndValuesModelRef& patch) { return patch->patch()->type() == type; });
    return found;
}

KEPatchLibraryInfoRef KEPatchLibrary::patchInfoForPrototype(std::string_view prototype) const {
    for (const KEPatchLibraryInfoRef& info : libraryPatchInfos_) {
        if (info->prototype() == prototype) {
            return info;
        }
    }
    return nullptr;
}

KEPatchLibraryEntries KEPatchLibrary::prototypesWithKey(std::string_view key) const {
    KEPatchLibraryEntries found;
    std::copy_if(libraryPatches_.begin(), libraryPatches_.end(), std::back_inserter(found),
                 [key](const KEPatchAndValuesModelRef& patch) { return patch->patch()->prototype() == key; });
    return found;
}

KEPatchAndValuesModelRef KEPatchLibrary::defaultPrototypeWithKey(std::string_view key) const {
    for (const KEPatchAndValuesModelRef& patch : libraryPatches_) {
        if (patch->patch()->prototype() == key) {
            return patch;
        }
    }
    return nullptr;
}

KEPatchAndValuesModelRef KEPatchLibrary::variantPatchForPrototype(std::string_view prototype,
                                                                  KEValueType type,
                                                                  KEValueSubtype preferredSubtype) const {
    KEPatchAndValuesModelRef first;
    for (const KEPatchAndValuesModelRef& entry : libraryPatches_) {
        const KEPatchModel& patch = *entry->patch();
        if (patch.prototype() != prototype || patch.typeVariant() != type) {
            continue;
        }
        if (patch.subtypeVariant() == preferredSubtype) {
            return entry;
        }
        first = first ? first : entry;
    }
    return first;
}

KEPatchAndValuesModelRef KEPatchLibrary::vectorPatchForValueType(KEValueType type,
                                                                 KEValueSubtype subtype) const {
    const std::string_view key = type == KEValueType::Vec4   ? "builtin.vec4"
                                 : type == KEValueType::Vec3 ? "builtin.point3D"
                                 : type == KEValueType::Vec2 ? "builtin.point"
                                                             : "";
    if (key.empty()) {
        return nullptr;
    }
    const KEPatchLibraryEntries found = prototypesWithKey(key);
    for (const KEPatchAndValuesModelRef& entry : found) {
        const KEPortList& outputs = entry->patch()->outputs();
        if (!outputs.empty() && outputs.front()->hint() == subtype) {
            return entry;
        }
    }
    return found.empty() ? nullptr : found.front();
}

KEPatchLibraryVariants KEPatchLibrary::variantsByPrototype() const {
    KEPatchLibraryVariants variants;
    for (const KEPatchAndValuesModelRef& entry : libraryPatches_) {
        variants[entry->patch()->prototype()].push_back(entry);
    }
    return variants;
}

KEPatchPrototypeNameLookupRef KEPatchLibrary::prototypeNameLookup() const {
    if (!KEAssert(kelvo::dispatch::isMainThread(), kMustBeOnMain)) {
        return KEPatchPrototypeNameLookup::lookupWithPrototypes(libraryPatches_);
    }
    if (!lookup_) {
        lookup_ = KEPatchPrototypeNameLookup::lookupWithPrototypes(libraryPatches_);
    }
    return lookup_;
}

KESystemLookupRef KEPatchLibrary::systemLookup() const {
    if (!KEAssert(kelvo::dispatch::isMainThread(), kMustBeOnMain)) {
        return KESystemLookup::lookupWithSystemInfoModelsByPrototype(systemInfoByPatchPrototype_);
    }
    if (!systemLookup_) {
        systemLookup_ = KESystemLookup::lookupWithSystemInfoModelsByPrototype(systemInfoByPatchPrototype_);
    }
    return systemLookup_;
}

bool KEPatchLibrary::canEnterOrEditPatch(const KEPatchModel& patch) const {
    if (patch.subpatches().empty()) {
        return false;
    }
    if (kelvo::preferences::KEPreferences::allowExpandingBuiltinPatches()) {
        return true;
    }
    const KEPatchLibraryInfoRef info = patchInfoForPrototype(patch.prototype());
    return !info || !info->source() || info->source()->type() != KEPatchLibrarySourceType::Builtin;
}
