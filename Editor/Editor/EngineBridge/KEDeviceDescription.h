// What the engine bridge needs of the devices a prototype is previewed on: a device's key (how a root
// patch names its selected device) and its dictionary form (what the engine's device information patch
// reads). The device library's descriptions implement it; the bridge holds them only to hand them back.

#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class KEDeviceDescription {
  public:
    virtual ~KEDeviceDescription() = default;

    // Unique among the known devices; empty for a device the editor does not take.
    virtual std::string key() const = 0;
    // The description as a JSON-like dictionary, sent to the engine as its "deviceInfo" setting.
    virtual nlohmann::json serialized() const = 0;
};

using KEDeviceDescriptionRef = std::shared_ptr<const KEDeviceDescription>;

// The devices the editor knows, in the device library's order. Any thread.
using KEDeviceList = std::function<std::vector<KEDeviceDescriptionRef>()>;
