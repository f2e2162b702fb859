#include "Engine/builtins/keyboard_patches.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kelvo::engine {

bool KeyboardPatch::needsEvaluate(const State&) {
    return true;
}

void KeyboardPatch::evaluate(State& state) {
    const std::string key = static_cast<std::string>(state.read(kKeyboardKeyTag));
    const std::vector<std::string>& held = state.keysDown();
    const bool down = !key.empty() && std::find(held.begin(), held.end(), key) != held.end();
    state.write(kKeyboardDownTag, Value(down));
}

Patch KeyboardPatch::prototypePatch() {
    return prototypeRecord("Keyboard",
                           {prototypePort(kKeyboardKeyTag, "Key", TypeString, SubtypeNone, Value(" "))},
                           {prototypePort(kKeyboardDownTag, "Down", TypeBoolean, SubtypeNone, Value(false))},
                           libraryEditorData({}, {"k"}, {}));
}

bool DeviceButtonPatch::needsEvaluate(const State&) {
    return true;
}

void DeviceButtonPatch::evaluate(State& state) {
    state.write(kDeviceButtonBackTag, Value(state.clientButtons().deviceBack));
}

Patch DeviceButtonPatch::prototypePatch() {
    return prototypeRecord("Device Buttons", {},
                           {prototypePort(kDeviceButtonBackTag, "Back", TypeBoolean, SubtypePulse, Value())},
                           libraryEditorData({}, {}, {kEditorDataLibraryInfoTagUnimportant}));
}

} // namespace kelvo::engine
