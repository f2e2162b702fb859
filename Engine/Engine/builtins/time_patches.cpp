#include "Engine/builtins/time_patches.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/unstructured.h"
#include "Base/value.h"

namespace kelvo::engine {

namespace {

// Float subtype of a duration in seconds.
constexpr std::uint8_t kTimeSubtypeDuration = 7;

} // namespace

// ---- Time

bool TimePatch::needsEvaluate(const State&) {
    return true;
}

void TimePatch::evaluate(State& state) {
    const FrameInfo clock = state.info();
    state.write(kTimeTimeTag, Value(clock.time));
    state.write(kTimeFrameTag, Value(static_cast<long long>(clock.frameNumber)));
}

Patch TimePatch::prototypePatch() {
    // "Frame" defaults to the float 0.0 although the port is an int one; evaluations write ints.
    return prototypeRecord("Time", {},
                           {prototypePort(kTimeTimeTag, "Time", TypeFloat, SubtypeNone, Value(0.0)),
                            prototypePort(kTimeFrameTag, "Frame", TypeInt, SubtypeNone, Value(0.0))});
}

// ---- Device Time

bool DeviceTimePatch::needsEvaluate(const State&) {
    return true;
}

long long DeviceTimePatch::localSeconds(std::time_t now) {
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return static_cast<long long>(now);
    }
    return static_cast<long long>(now) + static_cast<long long>(local.tm_gmtoff);
}

void DeviceTimePatch::evaluate(State& state) {
    // An int on the float port, as written: whole seconds, no fraction.
    state.write(kDeviceTimeSecondsTag, Value(localSeconds(std::time(nullptr))));
}

Patch DeviceTimePatch::prototypePatch() {
    return prototypeRecord(
        "Device Time", {},
        {prototypePort(kDeviceTimeSecondsTag, "Seconds", TypeFloat, SubtypeNone, Value(0.0))});
}

// ---- Wait

std::unique_ptr<IPersistent> WaitPatchState::next() const {
    return std::make_unique<WaitPatchState>();
}

std::unique_ptr<IPersistent> WaitPatch::initialState() {
    return std::make_unique<WaitPatchState>();
}

bool WaitPatch::needsEvaluate(const State& state) {
    if (state.anyInputDirty()) {
        return true;
    }
    const auto* previous = static_cast<const WaitPatchState*>(state.previousState);
    return previous != nullptr && previous->running;
}

void WaitPatch::evaluate(State& state) {
    const auto* previous = static_cast<const WaitPatchState*>(state.previousState);
    auto* next = static_cast<WaitPatchState*>(state.nextState);
    const bool started = state.readRising(kWaitStartTag);
    const double now = state.info().time;
    // Read at every evaluation, so a change applies to the wait in progress.
    const double duration = static_cast<double>(state.read(kWaitDurationTag));

    double beginning = now;
    if (started) {
        // A Start during a wait restarts it.
        if (next != nullptr) {
            next->startTime = now;
            next->running = true;
        }
    } else if (previous == nullptr || !previous->running) {
        // Another input changed while no wait runs: the output drops and no wait begins.
        state.write(kWaitOutputTag, Value(false));
        return;
    } else {
        beginning = previous->startTime;
    }

    // A NaN duration never elapses: the wait runs, writing false, until Duration becomes a number.
    const bool elapsed = now >= beginning + duration;
    if (!elapsed && next != nullptr) {
        next->startTime = beginning;
        next->running = true;
    }
    // Once elapsed the next state stays as left above: not running, or, when Start rose in this very
    // evaluation, running from now for one more evaluation (a zero or negative duration).
    state.write(kWaitOutputTag, Value(elapsed));
}

Patch WaitPatch::prototypePatch() {
    return prototypeRecord(
        "Wait",
        {prototypePort(kWaitStartTag, "Start", TypeBoolean, SubtypePulse, Value(false)),
         prototypePort(kWaitDurationTag, "Duration", TypeFloat, kTimeSubtypeDuration, Value(1.0))},
        {prototypePort(kWaitOutputTag, "", TypeBoolean, SubtypeNone, Value(false))},
        libraryEditorData({"Timer", "Delay"}, {}, {kEditorDataLibraryInfoTagImportant}));
}

} // namespace kelvo::engine
