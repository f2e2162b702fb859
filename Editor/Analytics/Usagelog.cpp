#include "Analytics/Usagelog.h"

#include "Analytics/UsagelogKeychain.h"

#include "Outcome/KELog.h"

#include <algorithm>
#include <utility>

const UsagelogEventNames UsagelogEvent = {
    .appOpen = "appOpen",
    .appActive = "appActive",
    .appInactive = "appInactive",
    .appClosed = "appClosed",
    .documentationOpened = "documentationOpened",
    .documentationClosed = "documentationClosed",
    .connectRemoteViewer = "connectRemoteViewer",
    .disconnectedRemoteViewer = "disconnectedRemoteViewer",
    .simulatedViewerPositionChanged = "simulatedViewerPositionChanged",
    .simulatedViewerDeviceChanged = "simulatedViewerDeviceChanged",
    .compositionOpened = "compositionOpened",
    .compositionClosed = "compositionClosed",
    .compositionSaved = "compositionSaved",
    .compositionSavedAs = "compositionSavedAs",
    .compositionDuplicated = "compositionDuplicated",
    .invalidEdit = "invalidEdit",
    .layerInsertionPopoverOpened = "layerInsertionPopoverOpened",
    .layerInserted = "layerInserted",
    .layerDeleted = "layerDeleted",
    .layerGrouped = "layerGrouped",
    .layerBindingCreated = "layerBindingCreated",
    .layerUsedAsMask = "layerUsedAsMask",
    .layerAddedToMask = "layerAddedToMask",
    .componentCreated = "componentCreated",
    .componentAddedToLibrary = "componentAddedToLibrary",
    .patchPopoverOpened = "patchPopoverOpened",
    .insertPatch = "insertPatch",
    .patchDeleted = "patchDeleted",
    .patchGrouped = "patchGrouped",
    .patchUngrouped = "patchUngrouped",
    .patchInfoOpened = "patchInfoOpened",
    .patchInfoTabChanged = "patchInfoTabChanged",
    .patchInfoEdited = "patchInfoEdited",
    .patchGroupEntered = "patchGroupEntered",
    .patchAddedToLibrary = "patchAddedToLibrary",
    .patchLibraryFolderOpened = "patchLibraryFolderOpened",
    .connectionCreated = "connectionCreated",
    .connectionDestroyed = "connectionDestroyed",
    .connectionDestroyedDueToEditing = "connectionDestroyedDueToEditing",
    .videoInserted = "videoInserted",
    .imageInserted = "imageInserted",
    .soundInserted = "soundInserted",
    .videoRecorded = "videoRecorded",
    .shareServiceMenuShown = "shareServiceMenuShown",
    .shareServiceSelected = "shareServiceSelected",
    .shareServiceSucceeded = "shareServiceSucceeded",
    .ShareServiceCancelled = "ShareServiceCancelled",
    .ShareServiceFailed = "ShareServiceFailed",
    .RecordingWindowOpened = "RecordingWindowOpened",
    .RecordingRecordSucceeded = "RecordingRecordSucceeded",
    .RecordingRecordFailed = "RecordingRecordFailed",
    .RecordingTrimSucceeded = "RecordingTrimSucceeded",
    .RecordingTrimFailed = "RecordingTrimFailed",
    .RecordingTrimCancelled = "RecordingTrimCancelled",
    .RecordingSaveToFileSucceeded = "RecordingSaveToFileSucceeded",
    .RecordingSaveToFileFailed = "RecordingSaveToFileFailed",
    .RecordingSaveToFileCancelled = "RecordingSaveToFileCancelled",
    .RecordingPostToImagoraSucceeded = "RecordingPostToImagoraSucceeded",
    .RecordingPostToImagoraFailed = "RecordingPostToImagoraFailed",
    .RecordingPostToImagoraCancelled = "RecordingPostToImagoraCancelled",
};

Usagelog& Usagelog::sharedAnalytics() {
    static Usagelog shared; // a function-local static: made once, thread-safe
    return shared;
}

void Usagelog::registerDestination(std::shared_ptr<UsagelogDestination> destination) {
    if (!destination ||
        std::find(destinations_.begin(), destinations_.end(), destination) != destinations_.end()) {
        return;
    }
    destinations_.push_back(std::move(destination));
}

void Usagelog::withDestinations(const std::function<void(UsagelogDestination&)>& block) {
    if (!KEAssert(static_cast<bool>(block), "Invalid parameter not satisfying: block")) {
        return;
    }
    for (const std::shared_ptr<UsagelogDestination>& destination : destinations_) {
        block(*destination);
    }
}

void Usagelog::setConsent(std::function<bool()> consent) {
    consent_ = std::move(consent);
}

bool Usagelog::allowed() const {
    return consent_ && consent_();
}

void Usagelog::trackEngagementWithPreferences(const nlohmann::json& preferences) {
    if (!allowed()) {
        return;
    }
    nlohmann::json prefixed = nlohmann::json::object();
    if (preferences.is_object()) {
        for (const auto& [key, value] : preferences.items()) {
            prefixed["lattix_" + key] = value;
        }
    }
    withDestinations([&](UsagelogDestination& destination) {
        destination.trackEngagementWithCurrentPreferences(prefixed);
    });
}

void Usagelog::trackEventWithName(const std::string& name) {
    trackEventWithName(name, nlohmann::json::object());
}

void Usagelog::trackEventWithName(const std::string& name, const nlohmann::json& userInfo) {
    if (!KEAssert(!name.empty(), "Can't send analytics event without a valid name")) {
        return;
    }
    if (!allowed() || !UsagelogUser::userIsValidForTrackingAnalytics()) {
        return;
    }
    nlohmann::json info = {{"userName", UsagelogUser::userName()}, {"hostName", UsagelogUser::hostName()}};
    if (userInfo.is_object()) {
        for (const auto& [key, value] : userInfo.items()) {
            info[key] = value;
        }
    }
    withDestinations([&](UsagelogDestination& destination) { destination.trackEventWithName(name, info); });
}

void Usagelog::setPackageEventSender(PackageEventSender sender) {
    packageEventSender_ = std::move(sender);
}

void Usagelog::trackPackageEvent(const std::string& package, const nlohmann::json& properties) {
    if (package.empty() || !packageEventSender_ || !allowed() || !UsagelogUser::userIsValidForTrackingAnalytics()) {
        return;
    }
    packageEventSender_(package, properties.is_object() ? properties : nlohmann::json::object());
}

const char* UsagelogBoolString(bool value) {
    return value ? "true" : "false";
}
