#include "EditorSurface/KEEditorUsageEvents.h"

#include "Document/KEDocument.h"
#include "EngineBridge/KEDeviceDescription.h"

#include "Model/KELayerHierarchyModel.h"
#include "Model/KEPatchPasteInfo.h"
#include "Model/KEPortBindingsState.h"
#include "Model/KEResourceInfo.h"

#include "Base/type_names.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <set>
#include <system_error>

namespace {

KEEditorUsageEvents::Sink& processSink() {
    static KEEditorUsageEvents::Sink sink;
    return sink;
}

// The number with two decimals and `suffix`, whatever the process locale.
std::string twoDecimals(double number, std::string_view suffix) {
    std::array<char, 64> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), number, std::chars_format::fixed, 2);
    std::string text = error == std::errc() ? std::string(buffer.data(), end) : std::string("0.00");
    return text.append(suffix);
}

nlohmann::json toJSON(const KEAnalyticsProperties& properties) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : properties) {
        object[key] = value;
    }
    return object;
}

} // namespace

KEEditorUsageEvents::Sink KEEditorUsageEvents::setDefaultSink(Sink sink) {
    return std::exchange(processSink(), std::move(sink));
}

KEEditorUsageEvents::Sink KEEditorUsageEvents::defaultSink() {
    return processSink();
}

void KEEditorUsageEvents::track(std::string_view name, const nlohmann::json& properties) const {
    if (sink_) {
        sink_(name, properties);
    }
}

void KEEditorUsageEvents::track(std::string_view name) const {
    track(name, nlohmann::json::object());
}

// ======== Patches

nlohmann::json KEEditorUsageEvents::patchProperties(const KEPatchModel& patch) {
    return toJSON(patch.analyticsInfo());
}

void KEEditorUsageEvents::trackInsertionEventForPatch(const KEPatchModel& patch,
                                                      KEPatchInsertionSource source) const {
    track(patch.isLayer() ? "layerInserted" : "insertPatch", toJSON(patch.analyticsInfoWithInsertionSource(source)));
}

void KEEditorUsageEvents::trackMergePasteEvent(const KEPatchPasteInfo& pasteInfo, bool optionDragging) const {
    const KEPatchAndValuesModelRef& pasted = pasteInfo.patchAndValues();
    if (!pasted || !pasted->patch()) {
        return;
    }
    const KEPatchInsertionSource source =
        optionDragging ? KEPatchInsertionSource::Duplicate : KEPatchInsertionSource::Paste;
    for (const KEPatchModelRef& patch : pasted->patch()->subpatches()) {
        trackInsertionEventForPatch(*patch, source);
    }
}

void KEEditorUsageEvents::trackDeletionEventForPatches(const KEPatchList& patches, const KEPatchModel& inPatch,
                                                       const KEPortBindingsState& bindingsState) const {
    for (const KEPatchModelRef& patch : patches) {
        if (patch->isLayer()) {
            track("layerDeleted", toJSON(patch->analyticsInfoWithBindingsState(bindingsState)));
        } else {
            track("patchDeleted", analyticsInfoForDeletedPatch(*patch, inPatch));
        }
    }
}

nlohmann::json KEEditorUsageEvents::analyticsInfoForDeletedPatch(const KEPatchModel& patch,
                                                                 const KEPatchModel& root) {
    nlohmann::json properties = patchProperties(patch);
    properties["isConnected"] = KEUsagelogBoolString(patchHasConnectionsInPatch(patch, root));
    return properties;
}

bool KEEditorUsageEvents::patchHasConnectionsInPatch(const KEPatchModel& patch, const KEPatchModel& container) {
    const std::uint64_t identifier = patch.identifier();
    return std::any_of(container.connections().begin(), container.connections().end(),
                       [identifier](const KEConnectionModel& connection) {
                           return connection.fromPatch() == identifier ||
                                  connection.toPatch() == identifier;
                       });
}

// ======== Grouping

nlohmann::json KEEditorUsageEvents::userInfoForGroupOperation(std::size_t count, bool layers) {
    return nlohmann::json{{layers ? "numberOfLayers" : "numberOfPatches", count}};
}

void KEEditorUsageEvents::trackGroupingOfLayers(const KEIdentifierList& layers, const KEPatchModel& inPatch) const {
    std::set<std::uint64_t> parents;
    if (const KELayerHierarchyModelRef& tree = inPatch.layerHierarchy()) {
        for (std::uint64_t layer : layers) {
            if (const KELayerHierarchyModelRef parent = tree->findParentOfLayerWithIdentifier(layer)) {
                parents.insert(parent->identifier());
            }
        }
    }
    nlohmann::json properties = userInfoForGroupOperation(layers.size(), true);
    properties["areAllSiblings"] = KEUsagelogBoolString(parents.size() == 1);
    track("layerGrouped", properties);
}

void KEEditorUsageEvents::trackGroupingOfLayersIntoComponent(const KEIdentifierList& layers) const {
    track("componentCreated", userInfoForGroupOperation(layers.size(), true));
}

void KEEditorUsageEvents::trackGroupingOfPatches(const KEIdentifierList& patches) const {
    track("patchGrouped", userInfoForGroupOperation(patches.size(), false));
}

void KEEditorUsageEvents::trackUngroupingOfPatches(const KEIdentifierList& patches, const KEPatchModel& inPatch) const {
    for (std::uint64_t identifier : patches) {
        if (const KEPatchModelRef group = inPatch.findPatchWithIdentifier(identifier)) {
            trackUngroupingOfPatch(*group);
        }
    }
}

void KEEditorUsageEvents::trackUngroupingOfPatch(const KEPatchModel& group) const {
    nlohmann::json properties = userInfoForGroupOperation(group.subpatches().size(), false);
    properties["patchName"] = group.name();
    track("patchUngrouped", properties);
}

// ======== Media

void KEEditorUsageEvents::trackInsertionOfResource(const KEResourceInfo& resource) const {
    switch (resource.type()) {
    case KEResourceType::Image:
        track("imageInserted", analyticsInfoForImage(resource));
        break;
    case KEResourceType::Video:
        track("videoInserted", analyticsInfoForAudioAndVideo(resource));
        break;
    case KEResourceType::Sound:
        track("soundInserted", analyticsInfoForAudioAndVideo(resource));
        break;
    default:
        break;
    }
}

nlohmann::json KEEditorUsageEvents::analyticsInfoForImage(const KEResourceInfo& resource) {
    return nlohmann::json{{"dimensions", nlohmann::json::array({resource.size().width, resource.size().height})},
                          {"fileSize", fileSizeForURL(resource.URLForType(KEResourceURLType::File))},
                          {"fileType", typeForImage(resource)}};
}

nlohmann::json KEEditorUsageEvents::analyticsInfoForAudioAndVideo(const KEResourceInfo& resource) {
    return nlohmann::json{{"duration", twoDecimals(resource.duration(), "s")},
                          {"fileSize", fileSizeForURL(resource.URLForType(KEResourceURLType::File))},
                          {"fileType", typeForMedia(resource)}};
}

std::string KEEditorUsageEvents::fileSizeForURL(const std::optional<std::string>& path) {
    if (!path) {
        return "Unknown";
    }
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(*path, error);
    const double size = error ? 0.0 : static_cast<double>(bytes);
    return twoDecimals(size / 1024.0 / 1024.0, "mb");
}

std::string KEEditorUsageEvents::typeForMedia(const KEResourceInfo& resource) {
    const std::uint64_t container = resource.containerType();
    return container > 0xFF ? std::string() : kelvo::engine::extensionForMediaContainer(
                                                  static_cast<kelvo::engine::MediaContainer>(container));
}

std::string KEEditorUsageEvents::typeForImage(const KEResourceInfo& resource) {
    const std::uint64_t format = resource.containerType();
    return format > 0xFF ? std::string()
                         : kelvo::engine::extensionForImageFormat(static_cast<kelvo::engine::ImageFormat>(format));
}

// ======== Documents

std::optional<std::string>
KEEditorUsageEvents::displayNameOfDevice(const std::shared_ptr<const KEDeviceDescription>& device) {
    if (!device) {
        return std::nullopt;
    }
    const nlohmann::json description = device->serialized();
    const auto name = description.find("displayName");
    if (name == description.end() || !name->is_string() || name->get<std::string>().empty()) {
        return std::nullopt;
    }
    return name->get<std::string>();
}

std::string KEEditorUsageEvents::nameOrDefaultName(const std::optional<std::string>& name) {
    return name ? *name : std::string("Untitled");
}

nlohmann::json KEEditorUsageEvents::analyticsUserInfoForDocument(
    const KEDocument& document, const std::shared_ptr<const KEDeviceDescription>& device) {
    const std::optional<std::filesystem::path> file = document.fileURLPath();
    return {{"compositionName", nameOrDefaultName(file ? std::optional<std::string>(file->stem().string())
                                                       : std::nullopt)},
            {"compositionType", document.isCanvasDocument() ? "Canvas" : "Regular"},
            {"device", displayNameOfDevice(device).value_or("Unknown Device")}};
}

nlohmann::json KEEditorUsageEvents::analyticsUserInfoForDuplicatedDocument(
    const KEDocument& document, const std::shared_ptr<const KEDeviceDescription>& device,
    const std::optional<std::string>& suggestedName) {
    nlohmann::json info = analyticsUserInfoForDocument(document, device);
    info["compositionName"] = nameOrDefaultName(suggestedName);
    return info;
}
