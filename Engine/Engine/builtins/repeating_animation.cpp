#include "Engine/builtins/repeating_animation.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/builtins/slice_states.h"
#include "Engine/editor_data.h"

#include "Base/easing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kEnableTag = 1;
constexpr std::uint64_t kDurationTag = 2;
constexpr std::uint64_t kCurveTag = 3;
constexpr std::uint64_t kRepeatingResetTag = 4;
constexpr std::uint64_t kMirroredTag = 5;
constexpr std::uint64_t kRepeatingProgressTag = 10;

} // namespace

std::unique_ptr<IPersistent> RepeatingMotionPatchState::next() const {
    return std::make_unique<RepeatingMotionPatchState>(*this);
}

bool RepeatingMotionPatch::needsEvaluate(const State& state) {
    return static_cast<bool>(state.read(kEnableTag)) || state.anyInputDirty();
}

bool RepeatingMotionPatch::needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const {
    return true;
}

void RepeatingMotionPatch::evaluate(State& state) {
    const double now = state.info().time;
    RepeatingMotionPatchState cycle = previousStateOf<RepeatingMotionPatchState>(state);

    const bool enabled = static_cast<bool>(state.read(kEnableTag));
    const double duration = static_cast<double>(state.read(kDurationTag));
    const long long curve = static_cast<long long>(state.read(kCurveTag));
    const bool mirrored = static_cast<bool>(state.read(kMirroredTag));

    if (state.readRising(kRepeatingResetTag) || state.isDirty(kDurationTag) || state.isDirty(kMirroredTag)) {
        cycle.elapsed = 0.0;
        cycle.value = 0.0;
        cycle.forward = true;
        cycle.startTime = now;
    } else if (cycle.startTime == 0.0) {
        cycle.startTime = now;
    }

    auto* next = nextStateOf<RepeatingMotionPatchState>(state);
    if (state.readRising(kEnableTag)) {
        // Resume where the cycle stood when it was paused.
        cycle.startTime = now - cycle.elapsed;
    } else if (!enabled) {
        state.write(kRepeatingProgressTag, Value(cycle.value));
        if (next != nullptr) {
            *next = cycle;
        }
        return;
    }

    const double elapsed = now - cycle.startTime;
    double output = 0.0;
    // Zero, negative and NaN durations (the last only from bad data) output 0.
    if (duration >= std::numeric_limits<double>::epsilon()) {
        double progress = std::min(1.0, elapsed / duration);
        if (!cycle.forward) {
            progress = 1.0 - progress;
        }
        output =
            ease<double>(static_cast<EasingFunction>(static_cast<std::uint64_t>(curve)), 0.0, 1.0, progress);
    }
    state.write(kRepeatingProgressTag, Value(output));

    // A NaN duration never ends a cycle, so the cycle start stays a number for when it changes.
    if (!std::isnan(duration) && !(elapsed < duration)) {
        if (mirrored) {
            cycle.forward = !cycle.forward;
        }
        cycle.startTime += duration;
    }
    cycle.elapsed = elapsed;
    cycle.value = output;
    if (next != nullptr) {
        *next = cycle;
    }
}

Patch RepeatingMotionPatch::prototypePatch() {
    Port curve = enumPort(kCurveTag, "Curve", static_cast<long long>(EasingFunction::QuadraticInOut),
                          easingFunctionNames());
    return prototypeRecord("Repeating Animation",
                           {prototypePort(kEnableTag, "Enable", TypeBoolean, 0, Value(true)),
                            prototypePort(kDurationTag, "Duration", TypeFloat, 0, Value(1.0)),
                            std::move(curve),
                            prototypePort(kMirroredTag, "Mirrored", TypeBoolean, 0, Value(true)),
                            prototypePort(kRepeatingResetTag, "Reset", TypeBoolean, SubtypePulse, Value(false))},
                           {prototypePort(kRepeatingProgressTag, "Progress", TypeFloat, 0, Value(0.0))},
                           libraryEditorData({"Repeating Motion"}, {"I"}, {}));
}

std::unique_ptr<IPersistent> RepeatingMotionPatch::initialState() {
    return std::make_unique<RepeatingMotionPatchState>();
}

} // namespace kelvo::engine
