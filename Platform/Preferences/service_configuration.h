// The destinations of usage events and crash reports. None is built in: they come from one file that whoever
// deploys the editor writes, "lattix-loft/services.json" in the user's configuration folder
// ($XDG_CONFIG_HOME, or ~/.config):
//
//   {
//     "analytics": {
//       "trackAddress": "https://…",      // events and engagement, as GET <address>/track/?data=… and
//       /engage/?data=… "appEventsAddress": "https://…",  // optional: batches of application events, POST
//       <address>/<makerAppId>/activities "token": "<32 lower-case hexadecimal digits>", "appId": "<decimal
//       digits>",      // optional: without it no application events are queued "makerAppId": "<decimal
//       digits>"  // needed with appEventsAddress
//       "testToken": "<32 lower-case hexadecimal digits>"  // optional: the test destination of the plug-ins'
//       events, which takes no application events
//     },
//     "crashReports": {
//       "uploadAddress": "https://…",     // multipart POST of each report
//       "appId": "…",                     // optional: the "app_id" field of every report
//       "compress": false                 // optional: gzip the stack file of a report before upload
//     }
//   }
//
// Addresses must be https; plain http is accepted only for 127.0.0.1, where nothing leaves the machine. A
// section that is missing or wrong leaves its service off (the reason is in `problems`). Whether anything
// is sent is still the user's choice (KEPreferences::sendUsageAnalytics, sendCrashReports), and the
// environment variable LATTIX_TELEMETRY_OFF, set to anything, turns both off whatever the rest says.

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::preferences {

struct AnalyticsService {
    std::string trackAddress;     // without a trailing "/"
    std::string appEventsAddress; // empty: no application events
    std::string token;
    std::string appId;
    std::string makerAppId;
    std::string testToken; // empty: no test destination for the plug-ins' events
};

struct CrashReportService {
    std::string uploadAddress;
    std::string appId;
    bool compress = false;
};

// ---- Web login: its own section of the same file.
//
//   "login": {
//     "socialMobileOrigin": "https://…",  // the social site's mobile pages: its login form
//     "socialOrigin": "https://…",        // the social site's main pages: where a finished step lands
//     "backlotOrigin": "https://…",       // the Backlot site's logins and programming interface
//     "backlotWebOrigin": "https://…"     // the Backlot site's main pages: its invalid-request page
//   }
//
// Each value is an origin only (scheme, host, optional port; no path, query or user name), https, or http
// on 127.0.0.1. Cookies and the request token go to these origins and nowhere else. Without the section
// nobody can log in.
struct LoginService {
    std::string socialMobileOrigin; // lower case, without a trailing "/"
    std::string socialOrigin;
    std::string backlotOrigin;
    std::string backlotWebOrigin;
};

// Posting to the media-hosting service: "imagora": {"backlotOrigin": "https://host[:port]"}, the Backlot
// site that takes the uploads and the post mutation. Without it the editor offers no upload.
struct ImagoraService {
    std::string backlotOrigin; // scheme and host (and port) only, no trailing "/"
};

// The maker's page where the plug-in kit is downloaded: "plugins": {"toolchestDownloadAddress": "https://…"}.
// Without it the plug-in install prompt's "Download Toolchest" opens nothing.
struct PluginService {
    std::string toolchestDownloadAddress;
};

struct ServiceConfiguration {
    std::optional<AnalyticsService> analytics;
    std::optional<CrashReportService> crashReports;
    std::optional<LoginService> login;
    std::optional<ImagoraService> imagora;
    std::optional<PluginService> plugins;
    std::vector<std::string> problems; // why a present section was not used, for the log
};

// "lattix-loft/services.json" in the user's configuration folder.
std::filesystem::path defaultServiceConfigurationPath();

// The services the file at `path` configures. A missing file configures none and is no problem; a file
// larger than 64 KiB, or one that is not a JSON object, configures none.
ServiceConfiguration readServiceConfiguration(const std::filesystem::path& path);
ServiceConfiguration parseServiceConfiguration(std::string_view text);

// True when LATTIX_TELEMETRY_OFF is set in the environment, to any value, even empty.
bool telemetryForcedOff();

} // namespace kelvo::preferences
