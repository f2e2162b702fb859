// OVExceptionHandlerProvider: builds the application's crash handler from what the application says of itself
// and from the machine it runs on. The report parameters every report carries: "device_id", "Device",
// "app_id", "app_version", "build_number", "ios_version" (the system's version, under the key the reports'
// server knows), "model", "bundle_id" and "session_id" (new for every handler). The application's subclass
// gives the device identifier; the base class gives the empty string.

#pragma once

#include "Crashcatch/OVBreakpadExceptionHandler.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What the application says of itself.
struct OVApplicationInfo {
    std::string bundleIdentifier;
    std::string orvantaAppId;
    std::string shortVersion;  // "0" when empty
    std::string bundleVersion; // "0" when empty
};

class OVExceptionHandlerProvider {
  public:
    virtual ~OVExceptionHandlerProvider() = default;

    // A new handler reporting to `uploadAddress` with its reports in `exceptionDirectory`, or nothing when
    // capture is switched off or cannot be installed.
    std::shared_ptr<OVBreakpadExceptionHandler>
    provideConfiguredExceptionHandler(const std::string& uploadAddress, const OVApplicationInfo& application,
                                      const std::filesystem::path& exceptionDirectory) const;

    // The report parameters of a new handler.
    std::map<std::string, std::string> exceptionParameters(const OVApplicationInfo& application) const;

    virtual std::optional<std::string> deviceIdentifier() const { return std::string(); }

    // "major.minor.patch" of the running kernel; "0.0.0" when it cannot be had.
    static std::string osVersionString();
    // The first three numbers of a release text ("6.1.0-13-amd64" gives "6.1.0"), missing ones 0.
    static std::string osVersionFromRelease(std::string_view release);
    // The machine's product name as the firmware gives it, or empty.
    static std::string hardwareModelString();
};
