// What the editor reports about itself, as the launch starts it: crash reports and usage events. Each step
// does nothing unless the user has turned its kind on (KEPreferences::sendCrashReports, sendUsageAnalytics),
// a destination is configured (service_configuration.h) and LATTIX_TELEMETRY_OFF is not set; the crash
// capture also honours OV_DISABLE_BREAKPAD. Main thread, once each, in this order.

#pragma once

#include <QVariantMap>

#include <nlohmann/json.hpp>

// Installs the crash capture, so that a crash of this process leaves a report for the next launch.
void keInstallCrashHandler();

// Uploads, in the background, the reports that earlier launches left (needs keInstallCrashHandler first).
void keUploadPendingCrashReports();

// Connects the usage-analytics front end to its destination, behind the user's consent, which is asked
// again at every event: turning it off stops the events at once.
void keStartAnalytics();

// A property dictionary of the Qt side (life-cycle information, the preferences) as an event's properties.
nlohmann::json keJsonOfVariantMap(const QVariantMap& map);
