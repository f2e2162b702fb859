// Usagelog: the one place through which the application and the editor report usage. A notable user action
// becomes a named event with a small object of properties; the front end adds the anonymous user identifier
// and fans the event out to every registered destination (the only one: KEMixpanelAnalyticsDestination).
//
// Nothing leaves while the user has not turned usage analytics on: the consent check (off until the launch
// installs one) is asked before anything else, the identifier included, so with consent off no identifier
// is even read. Destinations are registered at launch on the main thread, before events are sent; events
// come from the main thread.

#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Usagelog;

class UsagelogDestination {
  public:
    virtual ~UsagelogDestination() = default;
    virtual std::string name() const = 0;
    virtual void trackEngagementWithCurrentPreferences(const nlohmann::json& preferences) = 0;
    virtual void trackEventWithName(const std::string& name, const nlohmann::json& info) = 0;
};

class Usagelog {
  public:
    // The process-wide front end, made on first use with no destination and consent off.
    static Usagelog& sharedAnalytics();

    Usagelog() = default;
    Usagelog(const Usagelog&) = delete;
    Usagelog& operator=(const Usagelog&) = delete;

    // Registering the same destination again changes nothing; a null one is ignored.
    void registerDestination(std::shared_ptr<UsagelogDestination> destination);
    void withDestinations(const std::function<void(UsagelogDestination&)>& block);

    // Asked before every event; events and engagement are dropped while it answers false.
    void setConsent(std::function<bool()> consent);

    // Sends the preferences, every key prefixed "lattix_", to every destination.
    void trackEngagementWithPreferences(const nlohmann::json& preferences);

    // Sends the event with {"userName": the anonymous identifier, "hostName": ""} and then the entries of
    // `userInfo` (an object). Nothing is sent without consent or without an identifier; an empty name is a
    // programming error, logged, and nothing is sent.
    void trackEventWithName(const std::string& name);
    void trackEventWithName(const std::string& name, const nlohmann::json& userInfo);

    // Events that name a package of their own (a plug-in's), handed to the package sender the launch
    // installs (none: dropped). Nothing is handed on without consent, without the anonymous identifier, or
    // for an empty package name.
    using PackageEventSender = std::function<void(const std::string& package, const nlohmann::json& properties)>;
    void setPackageEventSender(PackageEventSender sender);
    void trackPackageEvent(const std::string& package, const nlohmann::json& properties);

  private:
    bool allowed() const;

    std::vector<std::shared_ptr<UsagelogDestination>> destinations_;
    std::function<bool()> consent_;
    PackageEventSender packageEventSender_;
};

// "true" or "false", for boolean properties of events.
const char* UsagelogBoolString(bool value);

// The names of the events; callers name an event by its field, never by a literal.
struct UsagelogEventNames {
    const char* appOpen;
    const char* appActive;
    const char* appInactive;
    const char* appClosed;
    const char* documentationOpened;
    const char* documentationClosed;
    const char* connectRemoteViewer;
    const char* disconnectedRemoteViewer;
    const char* simulatedViewerPositionChanged;
    const char* simulatedViewerDeviceChanged;
    const char* compositionOpened;
    const char* compositionClosed;
    const char* compositionSaved;
    const char* compositionSavedAs;
    const char* compositionDuplicated;
    const char* invalidEdit;
    const char* layerInsertionPopoverOpened;
    const char* layerInserted;
    const char* layerDeleted;
    const char* layerGrouped;
    const char* layerBindingCreated;
    const char* layerUsedAsMask;
    const char* layerAddedToMask;
    const char* componentCreated;
    const char* componentAddedToLibrary;
    const char* patchPopoverOpened;
    const char* insertPatch;
    const char* patchDeleted;
    const char* patchGrouped;
    const char* patchUngrouped;
    const char* patchInfoOpened;
    const char* patchInfoTabChanged;
    const char* patchInfoEdited;
    const char* patchGroupEntered;
    const char* patchAddedToLibrary;
    const char* patchLibraryFolderOpened;
    const char* connectionCreated;
    const char* connectionDestroyed;
    const char* connectionDestroyedDueToEditing;
    const char* videoInserted;
    const char* imageInserted;
    const char* soundInserted;
    const char* videoRecorded;
    const char* shareServiceMenuShown;
    const char* shareServiceSelected;
    const char* shareServiceSucceeded;
    const char* ShareServiceCancelled;
    const char* ShareServiceFailed;
    const char* RecordingWindowOpened;
    const char* RecordingRecordSucceeded;
    const char* RecordingRecordFailed;
    const char* RecordingTrimSucceeded;
    const char* RecordingTrimFailed;
    const char* RecordingTrimCancelled;
    const char* RecordingSaveToFileSucceeded;
    const char* RecordingSaveToFileFailed;
    const char* RecordingSaveToFileCancelled;
    const char* RecordingPostToImagoraSucceeded;
    const char* RecordingPostToImagoraFailed;
    const char* RecordingPostToImagoraCancelled;
};

extern const UsagelogEventNames UsagelogEvent;
