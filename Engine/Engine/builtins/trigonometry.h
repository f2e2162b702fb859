// The trigonometry patches, all in degrees: "Sine" and "Cosine" of an angle (tag 11), and "Arctangent",
// the direction in degrees (-180 to 180) from the origin to the point (X tag 11, Y tag 12). Each writes one
// float to tag 101. Degrees convert through the double nearest pi with no rounding or snapping, so the
// sine of 180 is about 1.2e-16, not 0.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

namespace kelvo::engine {

class ArctangentPatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class SinePatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class CosinePatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
