// The vector unpack patches: "Point Unpack" and "Size Unpack" (GetVec2Patch), "Point 3D Unpack"
// (GetVec3Patch) and "Vec4 Unpack" (GetVec4Patch) split the vector on input tag 100 into floats on tags
// 201 (x), 202 (y), 203 (z) and 204 (w). Any other value converts leniently first: a number or a truth
// value fills every component, a shorter vector gives zeros for the missing ones, and a text gives zeros.
//
// The input is the variant port whose type and subtype tell the two "builtin.getPoint" prototypes apart;
// the subtypes play no part in the evaluation.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

#include <vector>

namespace kelvo::engine {

class GetVec2Patch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    // "Point Unpack" (position subtype 1), then "Size Unpack" (size subtype 2).
    std::vector<Patch> prototypePatches() override;
};

class GetVec3Patch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class GetVec4Patch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
