// "Clip" (ClipPatch) brings a number (tag 1) inside Min (tag 2) to Max (tag 3), writing it to tag 100:
// first the Max bound, then the Min bound, each taken whenever its strict comparison fails, so reversed
// bounds give Min, a NaN value gives Min and a NaN Min gives NaN.
//
// "Equals" (CompareEqualsApproxPatch) tells whether two numbers (tags 1 and 2) differ by at most
// Tolerance (tag 3) plus the double epsilon, an absolute slack whatever the numbers' size (tag 100). NaN
// anywhere, and two infinities of one sign, give false.
//
// Both read every input as a float and keep no state.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

namespace kelvo::engine {

class ClipPatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class CompareEqualsApproxPatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
