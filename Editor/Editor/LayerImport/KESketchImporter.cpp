#include "LayerImport/KESketchImporter.h"

#include "LayerImport/KESignaraSerialization.h"

#include "Model/KELayerHierarchyModel.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortModel.h"

#include "Outcome/KELog.h"

#include <array>
#include <fstream>
#include <iterator>

namespace {

constexpr std::uint64_t kPositionTag = 2;
constexpr std::uint64_t kSizeTag = 3;
constexpr std::uint64_t kAnchorTag = 14;
constexpr std::uint64_t kImageTag = 9;

double numberOf(const nlohmann::json& record, const char* key) {
    const auto found = record.is_object() ? record.find(key) : record.end();
    return record.is_object() && found != record.end() && found->is_number() ? found->get<double>() : 0.0;
}

std::string textOf(const nlohmann::json& record, const char* key) {
    const auto found = record.is_object() ? record.find(key) : record.end();
    return record.is_object() && found != record.end() && found->is_string() ? found->get<std::string>()
                                                                             : std::string();
}

// A name that stays inside its folder when used as one path component.
bool isSafeComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The records in "layers" arrays at any depth, counting stops once past `limit`.
std::size_t blueprintRecordCount(const nlohmann::json& record, std::size_t limit, std::size_t counted = 0) {
    const auto layers = record.is_object() ? record.find("layers") : record.end();
    if (!record.is_object() || layers == record.end() || !layers->is_array()) {
        return counted;
    }
    for (const nlohmann::json& child : *layers) {
        if (++counted > limit) {
            return counted;
        }
        counted = blueprintRecordCount(child, limit, counted);
    }
    return counted;
}

struct Conversion {
    const KEPatchLibraryQueries& library;
    KESize screenSize;
    double scale;
    KEPatchList patches;
    KEValuesMap values;
    std::map<std::uint64_t, std::filesystem::path> imageFiles;

    KEPatchModelRef newPatch(const char* prototype, const std::string& name) const {
        const KEPatchAndValuesModelRef entry = library.defaultPrototypeWithKey(prototype);
        if (!entry || !entry->patch()) {
            return nullptr;
        }
        return entry->patch()->copyByChangingAllIdentifiersRecursively()->modelByChangingName(name);
    }

    void setPortValues(const KEPatchModel& patch, KERect frame) {
        const auto set = [&](std::uint64_t tag, KEFloatVec2 value) {
            if (const KEPortModelRef port = patch.findInputPortWithTag(tag)) {
                values[port->identifier()] = KEValue::valueWithFloatVec2(value);
            }
        };
        KESize size = frame.size;
        if (patch.prototype() == "builtin.layer.layer" && size.width == 0.0 && size.height == 0.0) {
            size = screenSize;
        }
        set(kSizeTag, {size.width, size.height});
        set(kPositionTag, {frame.origin.x, frame.origin.y});
        set(kAnchorTag, {0.0, 0.0});
    }

    KELayerHierarchyModelRef convert(const nlohmann::json& record, KEPoint offset,
                                     const std::optional<std::filesystem::path>& folder) {
        const std::string type = textOf(record, "type");
        const std::string name = textOf(record, "name");
        KERect frame = KESketchImporter::layerRectFromSketchExport(record, scale);
        frame.origin = {frame.origin.x - offset.x, frame.origin.y - offset.y};
        if (type == "group") {
            const KERect rect = KESketchImporter::layerRectFromSketchExport(record, scale);
            KELayerHierarchyList sublayers;
            const auto layers = record.find("layers");
            if (layers != record.end() && layers->is_array()) {
                for (auto child = layers->rbegin(); child != layers->rend(); ++child) {
                    if (KELayerHierarchyModelRef node = convert(*child, rect.origin, folder)) {
                        sublayers.push_back(std::move(node));
                    }
                }
            }
            const KEPatchModelRef group = newPatch("builtin.layer.layer", name);
            if (!group) {
                return nullptr;
            }
            setPortValues(*group, frame);
            patches.push_back(group);
            return KELayerHierarchyModel::modelWithIdentifier(group->identifier(), std::move(sublayers),
                                                              KELayerHierarchyList{});
        }
        if (type == "layer") {
            const KEPatchModelRef image = newPatch("builtin.layer.image", name);
            if (!image) {
                return nullptr;
            }
            setPortValues(*image, frame);
            if (folder && isSafeComponent(name + ".png")) {
                imageFiles[image->identifier()] = *folder / (name + ".png");
            }
            patches.push_back(image);
            return KELayerHierarchyModel::modelWithIdentifier(image->identifier(), KELayerHierarchyList{},
                                                              KELayerHierarchyList{});
        }
        return nullptr;
    }
};

} // namespace

const std::vector<std::string>& KESketchImporter::allowedFileTypes() {
    static const std::vector<std::string> types = {"com.bohemiancoding.sketch.drawing",
                                                   "com.bohemiancoding.sketch.drawing.single",
                                                   "com.orvanta.lattix.blueprint"};
    return types;
}

bool KESketchImporter::canImportTypename(std::string_view type) {
    for (const std::string& allowed : allowedFileTypes()) {
        if (allowed == type) {
            return true;
        }
    }
    return false;
}

KERect KESketchImporter::layerRectFromSketchExport(const nlohmann::json& record, double scale) {
    const double factor = scale * 0.5;
    return KERect{{numberOf(record, "x") * factor, numberOf(record, "y") * factor},
                  {numberOf(record, "w") * factor, numberOf(record, "h") * factor}};
}

std::optional<KESketchImporter::Blueprint>
KESketchImporter::readBlueprintFolder(const std::filesystem::path& folder, const KEPatchLibraryQueries& patchLibrary,
                                      KESize screenSize) {
    std::ifstream file(folder / "data.json", std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    // Read as far as one chunk past the limit, which the parse then refuses.
    std::string text;
    std::array<char, 64 * 1024> chunk{};
    while (file && text.size() <= kKESignaraMaxJSONBytes) {
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        text.append(chunk.data(), static_cast<std::size_t>(file.gcount()));
    }
    const std::optional<nlohmann::json> data = KESignaraSerialization::parseBoundedJSON(text);
    if (!data || !data->is_object()) {
        return std::nullopt;
    }
    if (blueprintRecordCount(*data, kMaxLayerRecords) > kMaxLayerRecords) {
        KELog("The blueprint holds more than " + std::to_string(kMaxLayerRecords) + " layers; nothing is imported.");
        return std::nullopt;
    }
    double scale = static_cast<double>(static_cast<float>(numberOf(*data, "scale")));
    if (scale == 0.0) {
        scale = 1.0;
    }
    Conversion conversion{patchLibrary, screenSize, scale, {}, {}, {}};
    KELayerHierarchyList nodes;
    const auto layers = data->find("layers");
    if (layers != data->end() && layers->is_array()) {
        for (const nlohmann::json& record : *layers) {
            // A top-level group's images, at any depth, lie in the sub-folder named after it.
            std::optional<std::filesystem::path> imageFolder = folder;
            if (textOf(record, "type") == "group") {
                const std::string name = textOf(record, "name");
                imageFolder = isSafeComponent(name) ? std::optional(folder / name) : std::nullopt;
            }
            if (KELayerHierarchyModelRef node = conversion.convert(record, KEPoint{}, imageFolder)) {
                nodes.push_back(std::move(node));
            }
        }
    }
    Blueprint blueprint;
    blueprint.root = KEPatchModel::modelWithIdentifier(
        0, 0, {}, KEPatchType::Patch, std::nullopt, {}, {}, std::move(conversion.patches),
        KELayerHierarchyModel::modelWithIdentifier(0, std::move(nodes), KELayerHierarchyList{}), {}, nullptr);
    blueprint.values = std::move(conversion.values);
    blueprint.imageFiles = std::move(conversion.imageFiles);
    return blueprint;
}

void KESketchImporter::importFromSketchOrBlueprintURL(const std::filesystem::path& url,
                                                      const KEPatchModelRef& currentPatch,
                                                      const KEPatchLibraryQueries& patchLibrary,
                                                      const KEEditorFocusRef& focus, KESize screenSize,
                                                      const Resolve& resolve,
                                                      std::function<void(KEInsertionModelRef)> completion) {
    // A design document needs the design tool to export it first.
    if (url.extension() == ".sketch" || !currentPatch) {
        completion(nullptr);
        return;
    }
    std::optional<Blueprint> blueprint = readBlueprintFolder(url, patchLibrary, screenSize);
    if (!blueprint) {
        completion(nullptr);
        return;
    }
    std::vector<KEProspectiveResourceRef> resources;
    for (const auto& [identifier, path] : blueprint->imageFiles) {
        if (KEProspectiveResourceRef resource = KEProspectiveResource::resourceWithURL(path.string(), false)) {
            resource->setOpaque(identifier);
            resources.push_back(std::move(resource));
        }
    }
    auto finish = [blueprint = std::move(*blueprint), currentPatch, focus,
                   completion = std::move(completion)](const KEResolvedResources& resolved) {
        KEValuesMap values = blueprint.values;
        for (const KEResourceInfoRef& info : resolved.infos) {
            const KEPatchModelRef patch = blueprint.root->findPatchWithIdentifier(info->opaque());
            const KEPortModelRef port = patch ? patch->findInputPortWithTag(kImageTag) : nullptr;
            const auto value = resolved.values.find(info->opaque());
            if (port && value != resolved.values.end()) {
                values[port->identifier()] = value->second;
            }
        }
        const KEPatchModelRef merged = blueprint.root->modelByMergingIntoParent(*currentPatch, focus.get());
        completion(KEInsertionModel::modelWithPatch(
            merged, std::move(values), focus, std::nullopt,
            resolved.infos.empty() ? nullptr : std::make_shared<const std::vector<KEResourceInfoRef>>(resolved.infos)));
    };
    if (resources.empty() || !resolve) {
        finish(KEResolvedResources{});
        return;
    }
    resolve(std::move(resources), std::move(finish));
}
