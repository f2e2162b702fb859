// What the editor reports about itself, as the launch starts it: crash reports and usage events. Each step
// does nothing unless the user has turned its kind on (KEPreferences::sendCrashReports, sendUsageAnalytics),
// a destination is configured (service_configuration.h) and LATTIX_TELEMETRY_OFF is not set; the crash
// capture also honours OV_DISABLE_BREAKPAD. Main thread, once each, in this order.

#pragma once

#include "Preferences/service_configuration.h"

#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>

class Usagelog;

// Whether crash reports are captured and sent: the user's switch is on, an upload address is configured and
// LATTIX_TELEMETRY_OFF is not set.
bool keCrashReportsWanted(const std::optional<kelvo::preferences::CrashReportService>& service);

// Installs the crash capture when crash reports are wanted, so that a crash of this process leaves a report
// for the next launch, and from then on follows the user's switch: turned off, the capture is uninstalled
// (nothing is written while crash reports are off); turned on again, it is installed again.
void keInstallCrashHandler();
// The same with the service and report folder given (the launch: the configured ones).
void keInstallCrashHandler(const std::optional<kelvo::preferences::CrashReportService>& service,
                           const std::filesystem::path& directory);
// True while the capture is installed.
bool keCrashCaptureInstalled();

// Uploads, in the background, the reports that earlier launches left, to the configured address only (needs
// keInstallCrashHandler first).
void keUploadPendingCrashReports();

// Connects the usage-analytics front end to its destination, behind the user's consent, which is asked
// again at every event: turning it off stops the events at once.
void keStartAnalytics();
// The same for `analytics`, sending to `service` (none: consent only, no destination).
void keStartAnalytics(Usagelog& analytics,
                      const std::optional<kelvo::preferences::AnalyticsService>& service);

// The launch's usage: the engagement record with the preferences that are settings, then "appOpen".
void keSendLaunchUsage(Usagelog& analytics);

// The preferences that are settings of the editor (switches, numbers, the renderer's name), for the
// engagement record. Nothing that names a file or folder, nor any free text, is among them: the recent
// documents and the patch folders stay on the machine.
nlohmann::json keEngagementPreferences();

// A property dictionary of the Qt side (life-cycle information, the preferences) as an event's properties.
nlohmann::json keJsonOfVariantMap(const QVariantMap& map);
