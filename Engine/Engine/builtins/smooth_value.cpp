#include "Engine/builtins/smooth_value.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include <cstdint>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kSmoothValueTag = 10;
constexpr std::uint64_t kSmoothResetTag = 12;
constexpr std::uint64_t kHysteresisTag = 13;
constexpr std::uint64_t kSmoothOutputTag = 100;

double previousValue(const PatchPrototype::State& state) {
    const auto* previous = dynamic_cast<const SmoothPatchState*>(state.previousState);
    return previous != nullptr ? previous->value : 0.0;
}

} // namespace

std::unique_ptr<IPersistent> SmoothPatchState::next() const {
    return std::make_unique<SmoothPatchState>();
}

bool SmoothPatch::needsEvaluate(const State& state) {
    return static_cast<double>(state.read(kSmoothValueTag)) != previousValue(state);
}

bool SmoothPatch::needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const {
    return true;
}

void SmoothPatch::evaluate(State& state) {
    const double target = static_cast<double>(state.read(kSmoothValueTag));
    const double hysteresis = static_cast<double>(state.read(kHysteresisTag));
    const double previous = previousValue(state);
    const bool reset = static_cast<bool>(state.read(kSmoothResetTag));
    const double output = reset ? target : target * (1.0 - hysteresis) + previous * hysteresis;
    state.write(kSmoothOutputTag, Value(output));
    if (auto* next = dynamic_cast<SmoothPatchState*>(state.nextState)) {
        next->value = output;
    }
}

Patch SmoothPatch::prototypePatch() {
    return prototypeRecord("Smooth Value",
                           {prototypePort(kSmoothValueTag, "Value", TypeFloat, 0, Value(0.0)),
                            prototypePort(kHysteresisTag, "Hysterisis", TypeFloat, 0, Value(0.4)),
                            prototypePort(kSmoothResetTag, "Reset", TypeBoolean, SubtypePulse, Value(false))},
                           {prototypePort(kSmoothOutputTag, "", TypeFloat, 0, Value(0.0))},
                           libraryEditorData({}, {}, {kEditorDataLibraryInfoTagUnimportant}));
}

std::unique_ptr<IPersistent> SmoothPatch::initialState() {
    return std::make_unique<SmoothPatchState>();
}

} // namespace kelvo::engine
