// KERemoteDevice: a phone or tablet attached by USB (or a device peer on loopback), as the device manager
// reports it. Status 1 is ready to be a viewer, 2 is not listed (found, but no viewer app answers yet),
// any other is listed but not choosable. Two records stand for the same device when their identifiers
// are equal; the other fields are what the device last told of itself.

#pragma once

#include "Hopline/remote_device_protocol.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

inline constexpr std::int64_t kKERemoteViewerAPIVersion = kelvo::hopline::KNRemoteViewerAPIVersion;
inline constexpr std::int64_t kKERemoteDeviceStatusReady = 1;
inline constexpr std::int64_t kKERemoteDeviceStatusNotListed = 2;

struct KERemoteDevice {
    std::string name;
    std::int64_t status = 0;
    std::int64_t apiVersion = 0;
    std::string deviceIdentifier;
    // The device information of its hello, where it gave it.
    std::optional<std::string> model = std::nullopt;
    std::optional<std::array<double, 2>> screenSize = std::nullopt;
    std::optional<double> screenScale = std::nullopt;

    bool isCompatible() const { return apiVersion == kKERemoteViewerAPIVersion; }
    bool isSameDevice(const KERemoteDevice& other) const {
        return deviceIdentifier == other.deviceIdentifier;
    }
    bool operator==(const KERemoteDevice&) const = default;
};
