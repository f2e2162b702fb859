#include "Catchsetup/OVExceptionHandlerProvider.h"

#include <sys/utsname.h>
#include <uuid/uuid.h>

#include <charconv>
#include <fstream>

namespace {

std::string orZero(const std::string& text) {
    return text.empty() ? "0" : text;
}

std::string newSessionIdentifier() {
    uuid_t uuid;
    uuid_generate_random(uuid);
    char text[37];
    uuid_unparse_upper(uuid, text);
    return text;
}

} // namespace

std::shared_ptr<OVBreakpadExceptionHandler> OVExceptionHandlerProvider::provideConfiguredExceptionHandler(
    const std::string& uploadAddress, const OVApplicationInfo& application,
    const std::filesystem::path& exceptionDirectory) const {
    return OVBreakpadExceptionHandler::create(uploadAddress, exceptionParameters(application), std::nullopt,
                                              "dev", exceptionDirectory);
}

std::map<std::string, std::string>
OVExceptionHandlerProvider::exceptionParameters(const OVApplicationInfo& application) const {
    return {
        {"device_id", deviceIdentifier().value_or("")},
        // This system's kind, where the reports' server expects the name of the desktop system.
        {"Device", "Linux"},
        {"app_id", application.orvantaAppId},
        {"app_version", orZero(application.shortVersion)},
        {"build_number", orZero(application.bundleVersion)},
        {"ios_version", osVersionString()},
        {"model", hardwareModelString()},
        {"bundle_id", application.bundleIdentifier},
        {"session_id", newSessionIdentifier()},
    };
}

std::string OVExceptionHandlerProvider::osVersionString() {
    utsname system{};
    if (::uname(&system) != 0) {
        return "0.0.0";
    }
    return osVersionFromRelease(system.release);
}

std::string OVExceptionHandlerProvider::osVersionFromRelease(std::string_view release) {
    long parts[3] = {0, 0, 0};
    const char* at = release.data();
    const char* end = release.data() + release.size();
    for (long& part : parts) {
        const auto [next, error] = std::from_chars(at, end, part);
        if (error != std::errc() || part < 0) {
            part = 0;
            break;
        }
        if (next == end || *next != '.') {
            break;
        }
        at = next + 1;
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

std::string OVExceptionHandlerProvider::hardwareModelString() {
    std::ifstream in("/sys/devices/virtual/dmi/id/product_name");
    std::string model;
    std::getline(in, model);
    while (!model.empty() && (model.back() == ' ' || model.back() == '\r')) {
        model.pop_back();
    }
    return model;
}
