// SmoothPatch, "Smooth Value": follows its input (tag 10) with exponential smoothing. Each evaluation
// moves the output (tag 100) from the last output towards the input, V * (1 - h) + previous * h with h
// the "Hysterisis" (tag 13), until the two are equal; "Reset" (tag 12), by its level, jumps to the input.
// The patch is evaluated every frame while its output differs from its input, so the speed of approach
// follows the frame rate. Each slice keeps its last output in a SmoothPatchState.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

#include <memory>

namespace kelvo::engine {

class SmoothPatchState final : public IPersistent {
  public:
    // A state whose value is 0: every evaluation stores its output there.
    std::unique_ptr<IPersistent> next() const override;

    double value = 0.0; // the last output
};

class SmoothPatch final : public PatchPrototype {
  public:
    // While the input differs from the last output (a NaN input always differs).
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override;
    void evaluate(State& state) override;
    Patch prototypePatch() override;
    std::unique_ptr<IPersistent> initialState() override;
};

} // namespace kelvo::engine
