// KEPreferences: the user's preferences, kept in an INI file in the user's configuration folder
// ("lattix-loft/preferences.ini" under $XDG_CONFIG_HOME, or ~/.config).
//
// Every key has a getter named like the key and a setter named like the key with "set" before it
// (showWelcomeWindowOnAppLaunch and setShowWelcomeWindowOnAppLaunch). A setter stores the value at once:
// the next getter call, on any thread, returns it. The file is written soon after by the event loop of the
// thread that first used the store, and when the process ends normally. A key missing from the file, or
// holding something that does not read as the key's type (or lies outside its range), gives its default; a
// setter given a number outside the key's range stores nothing.
//
// A store file that is not a regular file (a named pipe, a folder) or is larger than 16 MiB is not read: it
// is renamed to "<name>.set-aside" beside it, a line in the log says why, and the store starts on defaults.
//
// A setter that changes a value tells, on its own thread before it returns, first the observers of that key
// (observe()) and then every KEPreferencesObserver. Observers are not retained: an observer removes itself
// before it goes. A setter that stores the value already there tells nobody.

#pragma once

#include "Toolbin/notification_center.h"

#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::preferences {

enum class KEPreferenceKey {
    additionalPatchSources,
    allowExpandingBuiltinPatches,
    autoHideTouchHint,
    deviceHandVisible,
    fixedPortInspectorSizeRatio,
    highlightBackwardsConnections,
    lastLeftHanded,
    lastSelectedHandIndex,
    originDocumentScaleForPastingImages,
    pasteAsPDFDataWhenAvailable,
    pastePreferSignaraOverImage,
    presentationMode,
    recentDocumentURLs,
    rememberAdditionalWindowSettings,
    rememberOriginDocumentScaleForPastingImages,
    rendererType,
    scaleTouchHintWithForce,
    sendCrashReports,
    sendUsageAnalytics,
    shouldAutoMinimizeFloatingViewer,
    showAllGuides,
    showExecutionOrder,
    showHiddenPatchesAndPorts,
    showPerformanceTracker,
    showWelcomeWindowOnAppLaunch,
    useLargeLayerPreviews,
    useTranslucentBackground,
};

inline constexpr int kKEPreferenceKeyCount = static_cast<int>(KEPreferenceKey::useTranslucentBackground) + 1;

// The key's name, as stored and as the dictionary representation names it.
std::string_view preferenceKeyName(KEPreferenceKey key);

class KEPreferencesObserver {
  public:
    virtual void preferencesDidUpdate() = 0;

  protected:
    ~KEPreferencesObserver() = default;
};

class KEPreferences {
  public:
    KEPreferences() = delete;

    // Folders whose library patches the patch library loads, besides its own (default: none).
    static std::vector<std::string> additionalPatchSources();
    static void setAdditionalPatchSources(const std::vector<std::string>& folders);

    // Editing (default off).
    static bool allowExpandingBuiltinPatches();
    static void setAllowExpandingBuiltinPatches(bool value);

    // Pasting: prefer PDF data (default off); prefer layers over images from the design tool (default on);
    // remember the origin scale of pasted PDF images (default off) and the scale remembered (default 1,
    // positive).
    static bool pasteAsPDFDataWhenAvailable();
    static void setPasteAsPDFDataWhenAvailable(bool value);
    static bool pastePreferSignaraOverImage();
    static void setPastePreferSignaraOverImage(bool value);
    static bool rememberOriginDocumentScaleForPastingImages();
    static void setRememberOriginDocumentScaleForPastingImages(bool value);
    static double originDocumentScaleForPastingImages();
    static void setOriginDocumentScaleForPastingImages(double scale);

    // Appearance: large layer previews (default off), translucent background (default off), presentation
    // mode (default off).
    static bool useLargeLayerPreviews();
    static void setUseLargeLayerPreviews(bool value);
    static bool useTranslucentBackground();
    static void setUseTranslucentBackground(bool value);
    static bool presentationMode();
    static void setPresentationMode(bool value);

    // Window setup: whether it is remembered (default on), and the share of the layer panel's height that
    // the fixed port inspector takes (default 0.3, from 0 to 1).
    static bool rememberAdditionalWindowSettings();
    static void setRememberAdditionalWindowSettings(bool value);
    static double fixedPortInspectorSizeRatio();
    static void setFixedPortInspectorSizeRatio(double ratio);

    // The patch graph: feedback connections in red (default on), and the debugging aids (default off).
    static bool highlightBackwardsConnections();
    static void setHighlightBackwardsConnections(bool value);
    static bool showExecutionOrder();
    static void setShowExecutionOrder(bool value);
    static bool showPerformanceTracker();
    static void setShowPerformanceTracker(bool value);
    static bool showHiddenPatchesAndPorts();
    static void setShowHiddenPatchesAndPorts(bool value);
    static bool showAllGuides();
    static void setShowAllGuides(bool value);

    // The viewer: the renderer type (default empty: the renderer framework's own default type), the touch
    // hint (both default off), the hand holding the device (default: hidden, index 0, left hand) and
    // whether the floating viewer minimises itself (default off).
    static std::string rendererType();
    static void setRendererType(const std::string& type);
    static bool autoHideTouchHint();
    static void setAutoHideTouchHint(bool value);
    static bool scaleTouchHintWithForce();
    static void setScaleTouchHintWithForce(bool value);
    static bool deviceHandVisible();
    static void setDeviceHandVisible(bool value);
    static std::int64_t lastSelectedHandIndex();
    static void setLastSelectedHandIndex(std::int64_t index);
    static bool lastLeftHanded();
    static void setLastLeftHanded(bool value);
    static bool shouldAutoMinimizeFloatingViewer();
    static void setShouldAutoMinimizeFloatingViewer(bool value);

    // What leaves the machine, each only once the user has turned it on (default off): usage events, and the
    // reports of crashes, uploaded at the next launch. Both also need a destination in the service
    // configuration file and stay off while LATTIX_TELEMETRY_OFF is set (service_configuration.h).
    static bool sendUsageAnalytics();
    static void setSendUsageAnalytics(bool value);
    static bool sendCrashReports();
    static void setSendCrashReports(bool value);

    // The welcome window at launch (default on).
    // The documents opened last, most recent first, as absolute paths (default: none). The document
    // controller keeps the list short and without duplicates.
    static std::vector<std::string> recentDocumentURLs();
    static void setRecentDocumentURLs(const std::vector<std::string>& paths);
    static bool showWelcomeWindowOnAppLaunch();
    static void setShowWelcomeWindowOnAppLaunch(bool value);

    // Every key with its current value (booleans, integers, doubles, strings, string lists).
    static QVariantMap preferencesDictionaryRepresentation();

    static void addObserver(KEPreferencesObserver* observer); // adding one twice changes nothing
    static void removeObserver(KEPreferencesObserver* observer);
    // Calls `onChange` after each change of `key`, until the token goes.
    [[nodiscard]] static toolbin::NotificationToken observe(KEPreferenceKey key,
                                                            std::function<void()> onChange);

    // Moves the store to the INI file at `path` (a separate profile, tests); the current file is written
    // first. Observers are not told of the values that differ.
    static void useStoreFile(const std::string& path);
};

} // namespace kelvo::preferences
