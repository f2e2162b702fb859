#include "Engine/builtins/sample_hold.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/unstructured.h"

#include <utility>

namespace kelvo::engine {

std::unique_ptr<IPersistent> SampleHoldPatchState::next() const {
    return std::make_unique<SampleHoldPatchState>();
}

std::unique_ptr<IPersistent> SampleHoldPatch::initialState() {
    auto state = std::make_unique<SampleHoldPatchState>();
    state->isInitial = true;
    return state;
}

void SampleHoldPatch::evaluateSlice(State& state) {
    const auto* previous = static_cast<const SampleHoldPatchState*>(state.previousState);
    auto* next = static_cast<SampleHoldPatchState*>(state.nextState);
    const bool sampling = static_cast<bool>(state.read(kSampleHoldSampleTag));
    // Sampling wins: a Reset that rises while sampling is spent then and never resets later.
    const bool resetting = state.readRising(kSampleHoldResetTag);

    Value output;
    if (sampling) {
        output = state.read(kSampleHoldValueTag);
    } else if (!resetting && previous != nullptr && !previous->isInitial) {
        output = previous->heldValue;
    }
    state.write(kSampleHoldOutputTag, output);
    if (next != nullptr) {
        next->heldValue = std::move(output);
    }
}

Patch SampleHoldPatch::prototypeForPair(Type type, std::uint8_t subtype) {
    const Value defaultValue = Value::defaultValue(type, subtype);
    PortEditorData variant;
    variant.isVariant = true;
    Port value = prototypePort(kSampleHoldValueTag, "Value", type, subtype, defaultValue);
    value.editorData = static_cast<Unstructured::Map>(variant);
    return prototypeRecord(
        "Sample and Hold",
        {value, prototypePort(kSampleHoldSampleTag, "Sample", TypeBoolean, SubtypeNone, Value(false)),
         prototypePort(kSampleHoldResetTag, "Reset", TypeBoolean, SubtypeNone, Value(false))},
        {prototypePort(kSampleHoldOutputTag, "", type, subtype, defaultValue)},
        libraryEditorData({}, {}, {kEditorDataLibraryInfoTagImportant}));
}

template class PatchMultiPrototype<SampleHoldPatch>;

} // namespace kelvo::engine
