// MomentumScrollingPatch, "Momentum Scrolling Engine" (Builtin 4010): turns a dragged number into a
// scroll position with momentum. While Sample Value is true the output follows Value and the drag's
// velocity is estimated; released, the position coasts on and slows by Scrolling Friction. At or beyond
// a boundary (Start Boundary below, End Boundary above) a damped spring, the rubber band, pulls it back
// with Rubber Band Friction and Rubber Band Tension, and once nothing moves it snaps onto the boundary.
//
// The motion is integrated in eight explicit Euler steps per frame over the frame interval, with the
// coefficients the previous evaluation stored: a change of a friction or the tension acts one frame
// late. The patch runs while it is dragged, while an input changes and while it moves; at rest it is not
// evaluated at all. Its memory is one MomentumScrollingPatchState per loop slice.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

#include <cstdint>
#include <memory>

namespace kelvo::engine {

inline constexpr std::uint64_t kMomentumSampleValueTag = 1;
inline constexpr std::uint64_t kMomentumValueTag = 2;
inline constexpr std::uint64_t kMomentumStartBoundaryTag = 3;
inline constexpr std::uint64_t kMomentumEndBoundaryTag = 4;
inline constexpr std::uint64_t kMomentumScrollingFrictionTag = 5;
inline constexpr std::uint64_t kMomentumRubberBandFrictionTag = 6;
inline constexpr std::uint64_t kMomentumRubberBandTensionTag = 7;
inline constexpr std::uint64_t kMomentumStickToBoundariesTag = 8;
inline constexpr std::uint64_t kMomentumPositionTag = 100;

class MomentumScrollingPatchState final : public IPersistent {
  public:
    // Default-constructed, the state of a slice never evaluated (what initialState makes).
    MomentumScrollingPatchState() = default;
    // A fresh state like the default one but without the band to the End Boundary: every evaluation fills
    // all fields.
    std::unique_ptr<IPersistent> next() const override;

    // The spring force at x: (bandTarget - x) * tension while a band is active, else 0.
    double springForce(double x) const;
    bool bandActive() const { return bandToStart || bandToEnd; }

    double tension = 0.0;        // of the band, for the coming integration; 0 without a band
    double friction = 0.0;       // for the coming integration
    std::int64_t sampleCount = 0; // consecutive evaluations with Sample Value true
    bool isFresh = true;         // no evaluation has filled this state
    double lastSample = 0.0;     // Value as the last evaluation read it (NaN read as 0)
    double position = 0.0;
    double velocity = 0.0; // Value units per second
    bool bandToStart = false;
    bool bandToEnd = true; // at most one of the two is set in a filled state
    double bandTarget = 0.0; // the boundary a band pulls to, 0 without a band
};

class MomentumScrollingPatch final : public PatchPrototype {
  public:
    // While dragged, when an input changed, or while the previous state still moves or feels the band.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    void evaluate(State& state) override;
    Patch prototypePatch() override;
    std::unique_ptr<IPersistent> initialState() override;
};

} // namespace kelvo::engine
