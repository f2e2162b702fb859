#include "Engine/builtins/easing_patches.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/builtins/slice_states.h"
#include "Engine/editor_data.h"

#include "Base/easing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace kelvo::engine {

namespace {

constexpr std::uint8_t kEasingSubtypeProgress = 6;
constexpr std::uint8_t kEasingSubtypeDuration = 7;

constexpr std::uint64_t kAnimationNumberTag = 1;
constexpr std::uint64_t kAnimationDurationTag = 2;
constexpr std::uint64_t kAnimationCurveTag = 3;
constexpr std::uint64_t kAnimationOutputTag = 10;

constexpr std::uint64_t kCurveProgressTag = 1;
constexpr std::uint64_t kCurveCurveTag = 2;
constexpr std::uint64_t kCurveOutputTag = 10;

// An integer port value as a curve number; negative numbers become large ones, which select no curve.
EasingFunction curveOf(const Value& value) {
    return static_cast<EasingFunction>(static_cast<std::uint64_t>(static_cast<long long>(value)));
}

Port curvePort(std::uint64_t tag) {
    return enumPort(tag, "Curve", static_cast<long long>(EasingFunction::Linear), easingFunctionNames());
}

} // namespace

std::unique_ptr<IPersistent> ClassicAnimationPatchState::next() const {
    return std::make_unique<ClassicAnimationPatchState>();
}

bool ClassicAnimationPatch::needsEvaluate(const State& state) {
    return state.anyInputDirty() || previousStateOf<ClassicAnimationPatchState>(state).animating;
}

bool ClassicAnimationPatch::needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const {
    return true;
}

void ClassicAnimationPatch::evaluate(State& state) {
    const double now = state.info().time;
    const ClassicAnimationPatchState& previous = previousStateOf<ClassicAnimationPatchState>(state);

    const bool continuing = !state.anyInputDirty() && previous.animating;
    Value start = continuing ? previous.startValue : previous.currentValue;
    const double startTime = continuing ? previous.startTime : now;

    const EasingFunction curve = curveOf(state.read(kAnimationCurveTag));
    const double target = static_cast<double>(state.read(kAnimationNumberTag));
    const double duration = static_cast<double>(state.read(kAnimationDurationTag));
    if (!continuing && !std::isfinite(static_cast<double>(start))) {
        start = Value(target);
    }

    // False for NaN too.
    const bool timed = duration > std::numeric_limits<double>::epsilon();
    const double progress = timed ? std::min(1.0, (now - startTime) / duration) : 1.0;
    const Value output = ease(curve, start, Value(target), progress);
    state.write(kAnimationOutputTag, output);

    if (auto* next = nextStateOf<ClassicAnimationPatchState>(state)) {
        next->startValue = std::move(start);
        next->startTime = startTime;
        next->currentValue = output;
        next->animating = progress < 1.0;
    }
}

Patch ClassicAnimationPatch::prototypePatch() {
    return prototypeRecord(
        "Classic Animation",
        {prototypePort(kAnimationNumberTag, "Number", TypeFloat, 0, Value(0.0)),
         prototypePort(kAnimationDurationTag, "Duration", TypeFloat, kEasingSubtypeDuration, Value(0.4)),
         curvePort(kAnimationCurveTag)},
        {prototypePort(kAnimationOutputTag, "", TypeFloat, kEasingSubtypeProgress, Value(0.0))},
        libraryEditorData({}, {"c"}, {kEditorDataLibraryInfoTagImportant}));
}

std::unique_ptr<IPersistent> ClassicAnimationPatch::initialState() {
    return std::make_unique<ClassicAnimationPatchState>();
}

void CurvePatch::evaluate(State& state) {
    const double progress = static_cast<double>(state.read(kCurveProgressTag));
    const EasingFunction curve = curveOf(state.read(kCurveCurveTag));
    state.write(kCurveOutputTag, Value(ease<double>(curve, 0.0, 1.0, progress)));
}

// The input and the output share the name "Progress"; their tags tell them apart.
Patch CurvePatch::prototypePatch() {
    return prototypeRecord(
        "Curve",
        {prototypePort(kCurveProgressTag, "Progress", TypeFloat, kEasingSubtypeProgress, Value(0.0)),
         curvePort(kCurveCurveTag)},
        {prototypePort(kCurveOutputTag, "Progress", TypeFloat, kEasingSubtypeProgress, Value(0.0))});
}

} // namespace kelvo::engine
