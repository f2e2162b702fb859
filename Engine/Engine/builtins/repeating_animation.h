// RepeatingMotionPatch, "Repeating Animation": a progress that runs from 0 to 1 over Duration seconds of
// the frame clock, eased by a chosen curve, and starts over again and again, jumping back to 0 or, when
// Mirrored, running back from 1 to 0. It pauses while Enable is false and resumes where it stood; a Reset
// pulse, or a change of Duration or Mirrored, restarts the cycle forwards from 0.
//
// Each patch slice keeps its cycle in a RepeatingMotionPatchState. A cycle that ends moves its start by
// one duration only, so after a long gap the patch catches up one cycle per evaluation. A duration below
// the double epsilon (or NaN) outputs 0.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

#include <memory>

namespace kelvo::engine {

class RepeatingMotionPatchState final : public IPersistent {
  public:
    // A copy of all four fields, for the coming evaluation to update.
    std::unique_ptr<IPersistent> next() const override;

    bool forward = true;    // the cycle runs from 0 to 1
    double startTime = 0.0; // frame-clock seconds when the cycle began; 0: not started yet
    double elapsed = 0.0;   // time into the cycle at the last evaluation, before any wrap
    double value = 0.0;     // the last output
};

class RepeatingMotionPatch final : public PatchPrototype {
  public:
    // While enabled every frame; otherwise when an input changed.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override;
    void evaluate(State& state) override;
    Patch prototypePatch() override;
    std::unique_ptr<IPersistent> initialState() override;
};

} // namespace kelvo::engine
