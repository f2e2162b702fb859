// The patches built on the thirteen easing curves (Base/easing.h), whose Curve inputs hold a curve's
// number and offer the curves' names.
//
// ClassicAnimationPatch, "Classic Animation": animates its output (tag 10) to the Number input (tag 1)
// over Duration seconds (tag 2) of the frame clock along a curve (tag 3). Every change of any input starts
// a new animation from the value shown at that moment, so the output does not move in the frame of the
// change; once the Duration has passed the output holds the target and the patch rests until an input
// changes. A Duration at or below the double epsilon, or NaN, reaches the target at once; a curve number
// outside 0 to 12 leaves the output where the animation started. An animation that would start from a
// value that is not a finite number (after a NaN or infinite Number) starts at its target instead, so one
// bad input does not leave the output NaN for good.
//
// CurvePatch, "Curve": the progress (tag 1) eased by a curve (tag 2) from 0 to 1, unclamped (tag 10).

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <memory>

namespace kelvo::engine {

class ClassicAnimationPatchState final : public IPersistent {
  public:
    // A fresh state: every evaluation fills all four fields.
    std::unique_ptr<IPersistent> next() const override;

    bool animating = false; // the progress was below 1 at the last evaluation
    Value startValue;       // where the current animation started
    double startTime = 0.0; // frame-clock seconds at which it started
    Value currentValue;     // the value last written to the output
};

class ClassicAnimationPatch final : public PatchPrototype {
  public:
    // When an input changed or an animation is under way.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override;
    void evaluate(State& state) override;
    Patch prototypePatch() override;
    std::unique_ptr<IPersistent> initialState() override;
};

class CurvePatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
