// "Round" (RoundPatch) gives a number (tag 10) rounded three ways at once, as floats: to the nearest whole
// number with halves away from zero (tag 100), down (101) and up (102). "Progress" (ProgressPatch) turns a
// Value (tag 3) within the range Start Value (tag 1) to End Value (tag 2) into a progress, 0 at the start
// and 1 at the end, unclamped (tag 100): the inverse of the float transition. A range narrower than the
// double epsilon, or a NaN width, gives 0 instead of a division by almost nothing.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

namespace kelvo::engine {

class RoundPatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class ProgressPatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
