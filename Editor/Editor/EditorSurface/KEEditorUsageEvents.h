// KEEditorUsageEvents: the usage events of the editors' structural edits (insertion, paste, duplication,
// deletion, grouping, ungrouping, media) and of a few editor commands. Each event is a name and a small JSON
// object of properties: strings (booleans as "true" or "false"), counts and image dimensions as numbers.
// The events go to a sink; whether they leave the process is the sink's business. The sink of new
// instances is the process-wide default, which drops everything until the program connects one.
//
// Main thread only, with the editor's other work.

#pragma once

#include "Model/KEIdentifier.h"
#include "Model/KEPatchModel.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KEDeviceDescription;
class KEDocument;
class KEPatchPasteInfo;
class KEPortBindingsState;
class KEResourceInfo;

class KEEditorUsageEvents final {
  public:
    using Sink = std::function<void(std::string_view name, const nlohmann::json& properties)>;

    // The sink of instances made from now on (none: events are dropped); answers the previous one.
    static Sink setDefaultSink(Sink sink);
    static Sink defaultSink();

    KEEditorUsageEvents() : sink_(defaultSink()) {}
    explicit KEEditorUsageEvents(Sink sink) : sink_(std::move(sink)) {}
    void setSink(Sink sink) { sink_ = std::move(sink); }

    // Sends one event (nothing without a sink).
    void track(std::string_view name, const nlohmann::json& properties) const;
    void track(std::string_view name) const;

    // ======== Patches

    // "prototype", "name" and "type" of the patch.
    static nlohmann::json patchProperties(const KEPatchModel& patch);
    // "layerInserted" for a layer, else "insertPatch", with the patch's properties and "source".
    void trackInsertionEventForPatch(const KEPatchModel& patch, KEPatchInsertionSource source) const;
    // One insertion event per subpatch of the pasted container, with source Duplicate when option-dragging,
    // else Paste.
    void trackMergePasteEvent(const KEPatchPasteInfo& pasteInfo, bool optionDragging) const;
    // Per patch: "layerDeleted" with "isConnected" from the bindings, else "patchDeleted" with "isConnected"
    // from the connections of `inPatch`.
    void trackDeletionEventForPatches(const KEPatchList& patches, const KEPatchModel& inPatch,
                                      const KEPortBindingsState& bindingsState) const;
    static nlohmann::json analyticsInfoForDeletedPatch(const KEPatchModel& patch, const KEPatchModel& root);
    static bool patchHasConnectionsInPatch(const KEPatchModel& patch, const KEPatchModel& container);

    // ======== Grouping

    // {"numberOfLayers": count} or {"numberOfPatches": count}.
    static nlohmann::json userInfoForGroupOperation(std::size_t count, bool layers);
    // "layerGrouped" with "numberOfLayers" and "areAllSiblings" (exactly one distinct parent node found).
    void trackGroupingOfLayers(const KEIdentifierList& layers, const KEPatchModel& inPatch) const;
    void trackGroupingOfLayersIntoComponent(const KEIdentifierList& layers) const;
    void trackGroupingOfPatches(const KEIdentifierList& patches) const;
    // "patchUngrouped" for each identifier that names a direct subpatch of `inPatch`.
    void trackUngroupingOfPatches(const KEIdentifierList& patches, const KEPatchModel& inPatch) const;
    void trackUngroupingOfPatch(const KEPatchModel& group) const;

    // ======== Media

    // "imageInserted", "videoInserted" or "soundInserted" by the resource's type; nothing for others.
    void trackInsertionOfResource(const KEResourceInfo& resource) const;
    // "dimensions" (pixel width and height), "fileSize", "fileType".
    static nlohmann::json analyticsInfoForImage(const KEResourceInfo& resource);
    // "duration" ("%.02fs"), "fileSize", "fileType".
    static nlohmann::json analyticsInfoForAudioAndVideo(const KEResourceInfo& resource);
    // The file's size in megabytes as "%.02fmb" (an unreadable size counts as 0), "Unknown" without a file.
    static std::string fileSizeForURL(const std::optional<std::string>& path);
    // The extension of the resource's container read as a media container or as an image format.
    static std::string typeForMedia(const KEResourceInfo& resource);
    static std::string typeForImage(const KEResourceInfo& resource);

    // ======== Documents

    // What every event of a composition carries: "compositionName" (the file's name without its extension,
    // "Untitled" without a file), "compositionType" ("Canvas" or "Regular") and "device" (the display name of
    // the device its editor previews, "Unknown Device" without one).
    static nlohmann::json analyticsUserInfoForDocument(const KEDocument& document,
                                                       const std::shared_ptr<const KEDeviceDescription>& device);
    // The same for the copy a duplication makes, named `suggestedName` ("Untitled" without one).
    static nlohmann::json
    analyticsUserInfoForDuplicatedDocument(const KEDocument& document,
                                           const std::shared_ptr<const KEDeviceDescription>& device,
                                           const std::optional<std::string>& suggestedName);
    static std::string nameOrDefaultName(const std::optional<std::string>& name);
    // The device's display name; none for no device or one without a name.
    static std::optional<std::string> displayNameOfDevice(const std::shared_ptr<const KEDeviceDescription>& device);

  private:
    Sink sink_;
};

// "true" or "false".
inline const char* KEUsagelogBoolString(bool value) {
    return value ? "true" : "false";
}
