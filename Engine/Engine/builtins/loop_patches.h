// LoopPatch, "Loop": turns its Count (tag 1) into the loop of int indices 0, 1, ..., n-1 on Index (tag
// 100), n being the first Count element converted to an integer and kept within 0 to LoopMaxCount. Every
// patch downstream that is not loop-aware then runs once per index.
//
// Loop-aware: the evaluator runs it in one slice, and it writes the whole Index loop at once. It keeps no
// state; one object serves every patch of the kind.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

#include <vector>

namespace kelvo::engine {

class LoopPatch final : public PatchPrototype {
  public:
    bool loopAware() override;
    void evaluate(State& state) override;
    std::vector<Patch> prototypePatches() override;
};

} // namespace kelvo::engine
