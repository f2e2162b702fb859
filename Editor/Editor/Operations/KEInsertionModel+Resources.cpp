// KEInsertionModel resources: media that the user drops, pastes or picks, as a layer that shows it, a
// constant patch that outputs it, or a loop builder that outputs several images as a loop. The resources
// come resolved: each a description with the port value that refers to it.

#include "Operations/KEInsertionModel.h"

#include "Operations/KEPatchLibraryQueries.h"

#include "Model/KEPatchModel.h"
#include "Model/KEResourceInfo.h"

#include "Outcome/KELog.h"

#include <cmath>
#include <optional>
#include <utility>

namespace {

struct LayerKind {
    std::string_view prototype;
    std::uint64_t mediaTag;
};

std::optional<LayerKind> layerKindForResource(KEResourceType type) {
    switch (type) {
    case KEResourceType::Image:
        return LayerKind{"builtin.layer.image", 9};
    case KEResourceType::Model:
        return LayerKind{"builtin.layer.model", 15};
    case KEResourceType::Video:
        return LayerKind{"builtin.layer.video", 23};
    default:
        return std::nullopt;
    }
}

std::optional<std::string_view> constantPrototypeForResource(KEResourceType type) {
    switch (type) {
    case KEResourceType::Image:
        return "builtin.image";
    case KEResourceType::Video:
        return "builtin.video";
    case KEResourceType::Sound:
        return "builtin.sound";
    case KEResourceType::DataFile:
        return "builtin.dataFile";
    default:
        return std::nullopt;
    }
}

// The file name without its extension, as a patch name.
std::string nameWithoutExtension(const KEResourceInfo& info) {
    std::string name = info.name().value_or("");
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0 && (slash == std::string::npos || dot > slash + 1)) {
        name.erase(dot);
    }
    return name;
}

KEPatchAndValuesModelRef freshCopy(const KEPatchLibraryQueries& library, std::string_view key) {
    const KEPatchAndValuesModelRef entry = library.defaultPrototypeWithKey(key);
    return entry && entry->patch() ? entry->copyByChangingAllIdentifiersRecursively() : nullptr;
}

} // namespace

KEInsertionModelRef
KEInsertionModel::insertResourcePatch(const KEPatchModelRef& patch, const KEPatchAndValuesModelRef& copy,
                                      KEValuesMap values,
                                      const std::vector<KEResourceInfoRef>& addedResources) const {
    // The prototype's own values go in with it, but the result keeps only this model's and those set here.
    const KEInsertionModelRef inserted = insertPatchFromLibrary(
        KEPatchAndValuesModel::modelWithPatch(patch, copy->values(), copy->resources()));
    auto resources = std::make_shared<std::vector<KEResourceInfoRef>>();
    if (inserted->resources()) {
        *resources = *inserted->resources();
    }
    resources->insert(resources->end(), addedResources.begin(), addedResources.end());
    return modelWithPatch(inserted->patch(), std::move(values), inserted->focus(),
                          inserted->patchesToLayout(), std::move(resources));
}

KEInsertionModelRef KEInsertionModel::addLayerWithResourceInfo(const KEResourceInfoRef& info,
                                                               const KEValueRef& value, KEPoint position,
                                                               const KEPatchLibraryQueries& library) const {
    if (!info || !hasPatchOrLog("addLayerWithResourceInfo")) {
        return shared_from_this();
    }
    const std::optional<LayerKind> kind = layerKindForResource(info->type());
    if (!kind) {
        return shared_from_this();
    }
    const KEPatchAndValuesModelRef copy = freshCopy(library, kind->prototype);
    if (!KEAssert(copy != nullptr,
                  "Couldn't find a layer patch with prototype " + std::string(kind->prototype))) {
        return shared_from_this();
    }
    const KEPatchModelRef patch = copy->patch()->modelByChangingName(nameWithoutExtension(*info));

    KEValuesMap values = values_;
    if (const KEPortModelRef media = patch->findInputPortWithTag(kind->mediaTag)) {
        values.insert_or_assign(media->identifier(), value);
    }
    if (const KEPortModelRef size = patch->findInputPortWithTag(3)) {
        // A scale that is no positive number would make the layer infinite or negative: take 1.
        const double scale = info->scale() > 0.0 && std::isfinite(info->scale()) ? info->scale() : 1.0;
        values.insert_or_assign(size->identifier(),
                                KEValue::valueWithFloatVec2(
                                    KEFloatVec2{info->size().width / scale, info->size().height / scale}));
    }
    if (const KEPortModelRef at = patch->findInputPortWithTag(2)) {
        values.insert_or_assign(at->identifier(),
                                KEValue::valueWithFloatVec2(KEFloatVec2{position.x, position.y}));
    }
    return insertResourcePatch(patch, copy, std::move(values), {info});
}

KEInsertionModelRef
KEInsertionModel::addResourceAsConstantPatchWithResourceInfo(const KEResourceInfoRef& info,
                                                             const KEValueRef& value, KEPoint graphPosition,
                                                             const KEPatchLibraryQueries& library) const {
    if (!info || !hasPatchOrLog("addResourceAsConstantPatch")) {
        return shared_from_this();
    }
    const std::optional<std::string_view> prototype = constantPrototypeForResource(info->type());
    const KEPatchAndValuesModelRef copy = prototype ? freshCopy(library, *prototype) : nullptr;
    if (!copy) {
        return shared_from_this();
    }
    const KEPatchModelRef patch =
        copy->patch()->modelByChangingName(nameWithoutExtension(*info))->modelWithPosition(graphPosition);
    KEValuesMap values = values_;
    if (!patch->inputs().empty()) {
        values.insert_or_assign(patch->firstInputPortID(), value);
    }
    return insertResourcePatch(patch, copy, std::move(values), {info});
}

KEInsertionModelRef KEInsertionModel::addResourcesAsLoop(const std::vector<KEResourceInfoRef>& infos,
                                                         const std::vector<KEValueRef>& values,
                                                         KEPoint graphPosition,
                                                         const KEPatchLibraryQueries& library) const {
    if (!hasPatchOrLog("addResourcesAsLoop")) {
        return shared_from_this();
    }
    const KEPatchAndValuesModelRef copy = freshCopy(library, "builtin.loop.builder");
    if (!KEAssert(copy != nullptr, "Couldn't find the loop builder patch!")) {
        return shared_from_this();
    }
    const KEPatchModelRef placed = copy->patch()->modelWithPosition(graphPosition);
    const KEPatchModelRef images =
        placed->modelByChangingType(KEValueType::Image, 0, library.prototypesWithKey(placed->prototype()));
    if (!images) {
        KELog("The library has no Image loop builder; the images are not added.");
        return shared_from_this();
    }
    const KEPatchModelRef patch = images->modelByChangingInputPortCountTo(infos.size());

    KEValuesMap merged = values_;
    for (std::size_t index = 0; index < values.size() && index < patch->inputs().size(); ++index) {
        merged.insert_or_assign(patch->inputs()[index]->identifier(), values[index]);
    }
    return insertResourcePatch(patch, copy, std::move(merged), infos);
}
