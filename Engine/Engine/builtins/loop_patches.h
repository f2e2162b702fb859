// The untyped loop-aware kinds: they make loops and inspect them, reading and writing whole loops.
//
// - LoopPatch, "Loop": turns its Count (tag 1) into the loop of int indices 0, 1, ..., n-1 on Index (tag
//   100), n being the first Count element as an integer (loopInteger) kept within 0 to LoopMaxCount.
//   Every patch downstream that is not loop-aware then runs once per index.
// - LoopCountPatch, "Loop Count": the number of elements of the loop on Loop (tag 100), uncapped, as one
//   int on tag 1000.
// - ArrayToLoopPatch, "Loop Over Array": the elements of every array on Array (tag 1), in order, as the
//   loop of unstructured Items (tag 100) with their positions in their own array as Index (tag 101).
//   Elements that are not arrays add nothing; nested arrays stay whole. The loops are not capped: they
//   hold data that already exists.
// - LoopAnyPatch, "Any": one truth value per group of consecutive elements of Loop (tag 100), true when
//   any element of the group is; Grouping (tag 110) gives the groups' sizes, -1 running to the loop's end.
//
// Loop-aware: the evaluator runs each patch in one slice. None keeps state; one object serves every
// patch of its kind.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <vector>

namespace kelvo::engine {

// A count, index or integer element as the loop and structure kinds read it: Value's lenient integer,
// except that a floating number that no 64-bit integer holds (NaN, the infinities, 2^63 and beyond, below
// -2^63) gives the most negative integer rather than saturating. Floating sources are floats, a vector's
// x, a tree's float node and a text read as a number.
long long loopInteger(const Value& value);

class LoopPatch final : public PatchPrototype {
  public:
    bool loopAware() override;
    void evaluate(State& state) override;
    std::vector<Patch> prototypePatches() override;
};

class LoopCountPatch final : public PatchPrototype {
  public:
    bool loopAware() override;
    void evaluate(State& state) override;
    std::vector<Patch> prototypePatches() override;
};

class ArrayToLoopPatch final : public PatchPrototype {
  public:
    bool loopAware() override;
    void evaluate(State& state) override;
    std::vector<Patch> prototypePatches() override;
};

class LoopAnyPatch final : public PatchPrototype {
  public:
    bool loopAware() override;
    void evaluate(State& state) override;
    std::vector<Patch> prototypePatches() override;
};

} // namespace kelvo::engine
