// The vector pack patches: "Point" and "Size" (MakeVec2Patch), "Point 3D" (MakeVec3Patch) and "Vec4"
// (MakeVec4Patch) pack plain numbers, read from input tags 1 to N, into one vector written to tag N + 1.
//
// The editor also places these patches itself to drive single components of a layer's vector input, and
// picks among their prototypes by the subtype of the output port: the output subtypes and its "isVariant"
// editor data are a contract with the editor. The subtypes play no part in the evaluation.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

#include <vector>

namespace kelvo::engine {

class MakeVec2Patch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    // "Point" (position subtype 1), then "Size" (size subtype 2).
    std::vector<Patch> prototypePatches() override;
};

class MakeVec3Patch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class MakeVec4Patch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
