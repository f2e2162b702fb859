#include "Engine/builtins/device_info_patch.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/unstructured.h"

#include <string>
#include <vector>

namespace kelvo::engine {

namespace {

// The entry of the map, or the undefined tree.
Unstructured entry(const Unstructured::Map* map, const char* key) {
    if (map == nullptr) {
        return Unstructured();
    }
    const auto found = map->find(key);
    return found != map->end() ? found->second : Unstructured();
}

} // namespace

bool DeviceInfoPatch::needsEvaluate(const State& state) {
    // The evaluator records frame 0 until the configuration is first set, so this is never undefined.
    return state.getLastFrameNumberConfigUpdated() == state.info().frameNumber - 1;
}

void DeviceInfoPatch::evaluate(State& state) {
    const Unstructured::Map* device = nullptr;
    if (state.config != nullptr) {
        const auto found = state.config->settings.find("deviceInfo");
        if (found != state.config->settings.end()) {
            device = found->second.mapPtr();
        }
    }
    const FloatVec2 screenSize = static_cast<FloatVec2>(entry(device, "screenSize"));
    const std::string key = entry(device, "key").asString();

    state.write(kDeviceInfoConnectedTag, Value(false));
    state.write(kDeviceInfoScreenSizeTag, Value(screenSize));
    state.write(kDeviceInfoScreenScaleTag, Value(entry(device, "screenScale").asFloat()));
    state.write(kDeviceInfoIsTabletTag, Value(key.starts_with("iPad")));
    state.write(kDeviceInfoUsesMouseTag, Value(entry(device, "mouseInput").asInteger() != 0));
    state.write(kDeviceInfoIsPortraitTag, Value(screenSize.y > screenSize.x));
    state.write(kDeviceInfoDeviceTag, Value(entry(device, "displayName").asString()));
}

Patch DeviceInfoPatch::prototypePatch() {
    // Every default is float 0, whatever the port's type; the tags are not in port order.
    std::vector<Port> outputs{
        prototypePort(kDeviceInfoConnectedTag, "Connected", TypeBoolean, SubtypeNone, Value()),
        prototypePort(kDeviceInfoScreenSizeTag, "Screen Size", TypeVec2, 2, Value()),
        prototypePort(kDeviceInfoScreenScaleTag, "Screen Scale", TypeFloat, SubtypeNone, Value()),
        prototypePort(kDeviceInfoIsTabletTag, "Is iPad", TypeBoolean, SubtypeNone, Value()),
        prototypePort(kDeviceInfoIsPortraitTag, "Is Portrait", TypeBoolean, SubtypeNone, Value()),
        prototypePort(kDeviceInfoUsesMouseTag, "Uses a Mouse", TypeBoolean, SubtypeNone, Value()),
        prototypePort(kDeviceInfoDeviceTag, "Device", TypeString, SubtypeNone, Value()),
    };
    return prototypeRecord("Device Info", {}, std::move(outputs));
}

} // namespace kelvo::engine
