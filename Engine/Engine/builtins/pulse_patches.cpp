#include "Engine/builtins/pulse_patches.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/unstructured.h"
#include "Base/value.h"

namespace kelvo::engine {

// ---- Pulse

std::unique_ptr<IPersistent> PulsePatchState::next() const {
    return std::make_unique<PulsePatchState>();
}

std::unique_ptr<IPersistent> PulsePatch::initialState() {
    return std::make_unique<PulsePatchState>();
}

bool PulsePatch::needsEvaluate(const State& state) {
    if (state.anyInputDirty()) {
        return true;
    }
    const auto* previous = static_cast<const PulsePatchState*>(state.previousState);
    return previous != nullptr && previous->pulsing;
}

void PulsePatch::evaluate(State& state) {
    const auto* previous = static_cast<const PulsePatchState*>(state.previousState);
    const bool was = previous != nullptr && previous->lastValue;
    const bool now = static_cast<bool>(state.read(kPulseInputTag));
    if (auto* next = static_cast<PulsePatchState*>(state.nextState)) {
        next->lastValue = now;
        next->pulsing = was != now;
    }
    state.write(kPulseTurnedOnTag, Value(!was && now));
    state.write(kPulseTurnedOffTag, Value(was && !now));
}

Patch PulsePatch::prototypePatch() {
    return prototypeRecord(
        "Pulse", {prototypePort(kPulseInputTag, "On / Off", TypeBoolean, SubtypeNone, Value(false))},
        {prototypePort(kPulseTurnedOnTag, "Turned On", TypeBoolean, SubtypePulse, Value(false)),
         prototypePort(kPulseTurnedOffTag, "Turned Off", TypeBoolean, SubtypePulse, Value(false))},
        libraryEditorData({}, {"u"}, {kEditorDataLibraryInfoTagImportant}));
}

// ---- When Prototype Starts

bool PulseOnStartPatch::needsEvaluate(const State& state) {
    return state.info().frameNumber < 3;
}

void PulseOnStartPatch::evaluate(State& state) {
    state.write(kPulseOnStartOutputTag, Value(state.info().frameNumber == 1));
}

Patch PulseOnStartPatch::prototypePatch() {
    return prototypeRecord(
        "When Prototype Starts", {},
        {prototypePort(kPulseOnStartOutputTag, "", TypeBoolean, SubtypePulse, Value(false))},
        libraryEditorData({}, {}, {kEditorDataLibraryInfoTagImportant}));
}

// ---- Repeating Pulse

std::unique_ptr<IPersistent> RepeatingPulsePatchState::next() const {
    return std::make_unique<RepeatingPulsePatchState>();
}

std::unique_ptr<IPersistent> RepeatingPulsePatch::initialState() {
    return std::make_unique<RepeatingPulsePatchState>();
}

bool RepeatingPulsePatch::needsEvaluate(const State&) {
    return true;
}

void RepeatingPulsePatch::evaluate(State& state) {
    const auto* previous = static_cast<const RepeatingPulsePatchState*>(state.previousState);
    auto* next = static_cast<RepeatingPulsePatchState*>(state.nextState);
    const double last = previous != nullptr ? previous->lastPulseTime : 0.0;
    const bool was = previous != nullptr && previous->pulsing;
    const double interval = static_cast<double>(state.read(kRepeatingPulseIntervalTag));
    const double now = state.info().time;

    bool pulsing = false;
    double lastPulseTime = last;
    if (was) {
        // The frame after a pulse clears it, whatever the interval: at most one pulse every two frames.
        state.write(kRepeatingPulseOutputTag, Value(false));
    } else if (last == 0.0 || now >= last + interval) {
        // A NaN interval never passes, an infinite one neither: such a patch pulses once.
        state.write(kRepeatingPulseOutputTag, Value(true));
        pulsing = true;
        lastPulseTime = now;
    }
    if (next != nullptr) {
        next->pulsing = pulsing;
        next->lastPulseTime = lastPulseTime;
    }
}

Patch RepeatingPulsePatch::prototypePatch() {
    return prototypeRecord(
        "Repeating Pulse",
        {prototypePort(kRepeatingPulseIntervalTag, "Frequency", TypeFloat, SubtypeNone, Value(1.0))},
        {prototypePort(kRepeatingPulseOutputTag, "", TypeBoolean, SubtypePulse, Value(false))});
}

} // namespace kelvo::engine
