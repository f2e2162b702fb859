#include "Engine/builtins/momentum_scrolling.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/builtins/slice_states.h"
#include "Engine/editor_data.h"

#include <cmath>

namespace kelvo::engine {

namespace {

constexpr int kMomentumStepsPerFrame = 8;
// Below both, nothing moves: the velocity is cleared and the position snaps onto an active band's boundary.
constexpr double kRestingForce = 0.001;
constexpr double kMomentumRestingSpeed = 0.0001;

// Written so that NaN counts as moving.
bool atRest(double force, double velocity) {
    return std::fabs(force) < kRestingForce && std::fabs(velocity) < kMomentumRestingSpeed;
}

} // namespace

std::unique_ptr<IPersistent> MomentumScrollingPatchState::next() const {
    auto state = std::make_unique<MomentumScrollingPatchState>();
    state->bandToEnd = false;
    return state;
}

double MomentumScrollingPatchState::springForce(double x) const {
    return bandActive() ? (bandTarget - x) * tension : 0.0;
}

std::unique_ptr<IPersistent> MomentumScrollingPatch::initialState() {
    return std::make_unique<MomentumScrollingPatchState>();
}

bool MomentumScrollingPatch::needsEvaluate(const State& state) {
    if (static_cast<bool>(state.read(kMomentumSampleValueTag)) || state.anyInputDirty()) {
        return true;
    }
    const auto& previous = previousStateOf<MomentumScrollingPatchState>(state);
    return !atRest(previous.springForce(previous.position), previous.velocity);
}

void MomentumScrollingPatch::evaluate(State& state) {
    const double dt = state.info().deltaTime;
    const bool sampling = static_cast<bool>(state.read(kMomentumSampleValueTag));
    const double start = static_cast<double>(state.read(kMomentumStartBoundaryTag));
    const double end = static_cast<double>(state.read(kMomentumEndBoundaryTag));
    double sample = static_cast<double>(state.read(kMomentumValueTag));
    if (std::isnan(sample)) {
        sample = 0.0;
    }
    const auto& previous = previousStateOf<MomentumScrollingPatchState>(state);

    double x = 0.0;
    double v = 0.0;
    std::int64_t count = previous.sampleCount;
    if (previous.isFresh) {
        // A new scroller starts at the End Boundary; Value is not followed yet, even while dragged.
        x = end;
    } else if (sampling) {
        // The first evaluation of a drag has no earlier sample to measure against, the second takes the
        // difference quotient, later ones the mean of it and the previous estimate.
        if (count > 0) {
            const double raw = (sample - previous.lastSample) / dt;
            v = count == 1 ? raw : raw * 0.5 + previous.velocity * 0.5;
        }
        count += 1;
        x = sample;
    } else {
        // Coasting, with the coefficients and band the previous evaluation stored.
        x = previous.position;
        v = previous.velocity;
        for (int step = 0; step < kMomentumStepsPerFrame; ++step) {
            const double force = previous.springForce(x);
            const double nextX = (dt * 0.125) * v + x;
            v = ((force - v * previous.friction) * dt) * 0.125 + v;
            x = nextX;
        }
        count = 0;
    }

    // The End Boundary wins over the Start Boundary; with Stick To Boundaries a band once active stays.
    bool bandToEnd = false;
    bool bandToStart = false;
    if (!sampling) {
        const bool stick = static_cast<bool>(state.read(kMomentumStickToBoundariesTag));
        bandToEnd = x >= end || (previous.bandToEnd && stick);
        bandToStart = !bandToEnd && (x <= start || (previous.bandToStart && stick));
    }

    if (auto* next = nextStateOf<MomentumScrollingPatchState>(state)) {
        const bool band = bandToStart || bandToEnd;
        next->bandToStart = bandToStart;
        next->bandToEnd = bandToEnd;
        next->friction = static_cast<double>(
            state.read(band ? kMomentumRubberBandFrictionTag : kMomentumScrollingFrictionTag));
        next->tension = band ? static_cast<double>(state.read(kMomentumRubberBandTensionTag)) : 0.0;
        next->position = x;
        next->velocity = v;
        next->bandTarget = bandToStart ? start : bandToEnd ? end : 0.0;
        next->lastSample = sample;
        next->sampleCount = count;
        next->isFresh = false;
        if (!sampling && atRest(next->springForce(x), v)) {
            next->velocity = 0.0;
            next->position = bandToStart ? start : bandToEnd ? end : x;
        }
    }

    // The position before any snap: a snapped position shows at the next evaluation.
    state.write(kMomentumPositionTag, Value(x));
}

Patch MomentumScrollingPatch::prototypePatch() {
    const auto number = [](std::uint64_t tag, const char* name, double value) {
        return prototypePort(tag, name, TypeFloat, SubtypeNone, Value(value));
    };
    const auto truth = [](std::uint64_t tag, const char* name) {
        return prototypePort(tag, name, TypeBoolean, SubtypeNone, Value(false));
    };
    // The frictions stand before the boundaries, whatever their tags.
    return prototypeRecord("Momentum Scrolling Engine",
                           {truth(kMomentumSampleValueTag, "Sample Value"), number(kMomentumValueTag, "Value", 0.0),
                            number(kMomentumScrollingFrictionTag, "Scrolling Friction", 4.0),
                            number(kMomentumRubberBandFrictionTag, "Rubber Band Friction", 8.0),
                            number(kMomentumStartBoundaryTag, "Start Boundary", -1.0),
                            number(kMomentumEndBoundaryTag, "End Boundary", -1.0),
                            number(kMomentumRubberBandTensionTag, "Rubber Band Tension", 100.0),
                            truth(kMomentumStickToBoundariesTag, "Stick To Boundaries")},
                           {number(kMomentumPositionTag, "", 0.0)},
                           libraryEditorData({}, {}, {kEditorDataLibraryInfoTagUnimportant}));
}

} // namespace kelvo::engine
