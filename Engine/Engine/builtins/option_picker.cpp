#include "Engine/builtins/option_picker.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/unstructured.h"

#include <algorithm>

namespace kelvo::engine {

const EvalPort* OptionPickerPatch::chosenInput(const State& state) {
    const std::size_t count = state.patch.inputs.size();
    if (count < 2) {
        return nullptr;
    }
    const long long last = static_cast<long long>(count) - 2;
    const long long option = static_cast<long long>(state.read(kOptionPickerOptionTag));
    // Value inputs start after the Option port, whatever their tags.
    return &state.patch.inputs[static_cast<std::size_t>(std::clamp(option, 0LL, last)) + 1];
}

bool OptionPickerPatch::needsEvaluate(const State& state) {
    if (state.isDirty(kOptionPickerOptionTag) || state.portCountDirty()) {
        return true;
    }
    const EvalPort* chosen = chosenInput(state);
    return chosen != nullptr && state.isDirty(*chosen);
}

void OptionPickerPatch::evaluateSlice(State& state) {
    const EvalPort* chosen = chosenInput(state);
    if (chosen == nullptr || state.patch.outputs.empty()) {
        return;
    }
    state.write(state.patch.outputs[0].tag, state.read(*chosen));
}

Patch OptionPickerPatch::prototypeForPair(Type type, std::uint8_t subtype) {
    const Value defaultValue = Value::defaultValue(type, subtype);
    PortEditorData passthrough;
    passthrough.passthroughForPortTag = kOptionPickerOutputTag;
    Port valueInput = prototypePort(0, "", type, subtype, defaultValue);
    valueInput.editorData = static_cast<Unstructured::Map>(passthrough);

    PatchEditorData editorData;
    editorData.libraryInfo = {{"multiplexer"}, {"o"}, {kEditorDataLibraryInfoTagImportant}};
    editorData.inputCount = {2, 32};
    return prototypeRecord("Option Picker",
                           {prototypePort(kOptionPickerOptionTag, "Option", TypeInt, SubtypeNone, Value(0LL)),
                            valueInput, valueInput},
                           {prototypePort(kOptionPickerOutputTag, "", type, subtype, defaultValue)},
                           static_cast<Unstructured::Map>(editorData));
}

template class PatchMultiPrototype<OptionPickerPatch>;

} // namespace kelvo::engine
