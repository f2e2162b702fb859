#include "Engine/builtins/switch_patches.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/unstructured.h"

#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {

// ---- Switch

std::unique_ptr<IPersistent> SwitchPatchState::next() const {
    return std::make_unique<SwitchPatchState>();
}

std::unique_ptr<IPersistent> SwitchPatch::initialState() {
    return std::make_unique<SwitchPatchState>();
}

void SwitchPatch::evaluate(State& state) {
    const auto* previous = static_cast<const SwitchPatchState*>(state.previousState);
    const bool was = previous != nullptr && previous->on;
    // All three edges are read, every time.
    const bool flip = state.readRising(kSwitchFlipTag);
    const bool turnOn = state.readRising(kSwitchTurnOnTag);
    const bool turnOff = state.readRising(kSwitchTurnOffTag);

    bool on = was;
    if (flip) {
        on = !was;
    } else if (turnOn) {
        on = true;
    } else if (turnOff) {
        on = false;
    }
    if (auto* next = static_cast<SwitchPatchState*>(state.nextState)) {
        next->on = on;
    }
    state.write(kSwitchOutputTag, Value(on));
}

Patch SwitchPatch::prototypePatch() {
    return prototypeRecord(
        "Switch",
        {prototypePort(kSwitchFlipTag, "Flip", TypeBoolean, SubtypePulse, Value(false)),
         prototypePort(kSwitchTurnOnTag, "Turn On", TypeBoolean, SubtypePulse, Value(false)),
         prototypePort(kSwitchTurnOffTag, "Turn Off", TypeBoolean, SubtypePulse, Value(false))},
        {prototypePort(kSwitchOutputTag, "On / Off", TypeBoolean, SubtypeNone, Value(false))},
        libraryEditorData({}, {"S"}, {kEditorDataLibraryInfoTagImportant}));
}

// ---- Option Switch

std::unique_ptr<IPersistent> OptionSwitchPatchState::next() const {
    return std::make_unique<OptionSwitchPatchState>();
}

std::unique_ptr<IPersistent> OptionSwitchPatch::initialState() {
    return std::make_unique<OptionSwitchPatchState>();
}

void OptionSwitchPatch::evaluate(State& state) {
    const auto* previous = static_cast<const OptionSwitchPatchState*>(state.previousState);
    long long option = previous != nullptr ? static_cast<long long>(previous->option) : 0;
    const std::size_t count = state.patch.inputs.size();
    for (std::size_t at = 0; at < count; ++at) {
        if (state.readRising(state.patch.inputs[at])) {
            option = static_cast<long long>(at);
            break;
        }
    }
    if (auto* next = static_cast<OptionSwitchPatchState*>(state.nextState)) {
        next->option = Value(option);
    }
    // A stored patch may lack the output; it still remembers the option.
    if (!state.patch.outputs.empty()) {
        state.write(state.patch.outputs[0].tag, Value(option));
    }
}

Patch OptionSwitchPatch::prototypePatch() {
    std::vector<Port> inputs;
    for (int position = 0; position < 3; ++position) {
        // The float 0.0, not false: it converts to false all the same, so an input at its default never
        // fires.
        inputs.push_back(
            prototypePort(0, "Set To " + std::to_string(position), TypeBoolean, SubtypePulse, Value()));
    }
    PatchEditorData editorData;
    editorData.libraryInfo.aliases = {"Index Switch"};
    editorData.libraryInfo.hotkeys = {"I"};
    editorData.inputCount = {2, 32};
    return prototypeRecord("Option Switch", std::move(inputs),
                           {prototypePort(kOptionSwitchOutputTag, "Option", TypeInt, SubtypeNone, Value())},
                           static_cast<Unstructured::Map>(editorData));
}

} // namespace kelvo::engine
