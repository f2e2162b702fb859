// The loop-aware kinds offered once per value type: each is a PatchMultiPrototype whose prototypes differ
// only in the type of their typed ports, and each reads and writes whole loops in one slice.
//
// - LoopBuilderPatch, "Loop Builder": the first value of each of its inputs, in input order, as one loop
//   on tag 101, with the indices 0, 1, ... on Index (tag 100). Inputs are untagged and read by position;
//   the editor keeps 1 to 32 of them, the engine takes however many there are.
// - LoopSumPatch, "Running Total": the loop on Input (tag 100) turned into its exclusive prefix sums on tag
//   1000: element i is the total of the elements before i, so the first is zero and the whole total is not
//   output. Numbers add as doubles, vectors and colours per component (alpha too), ints wrapping.
// - LoopFilterPatch, "Loop Filter": every element of Input (tag 100), in order, repeated as many times as
//   the matching element of Include (tag 200) says, Include reused from its start when shorter; 0 or less
//   drops the element.
// - LoopSelectPatch, "Loop Select": for each element of Index Loop (tag 200), the element of Input (tag
//   100) at that index modulo Input's length, the index read as an unsigned 64-bit number.
// - LoopToArrayPatch, "Loop to Array": the whole loop on Loop (tag 100) as one unstructured array on Array
//   (tag 1000), one tree per element.
//
// Elements pass as they come, never converted to the patch's type (Running Total and Loop to Array
// convert each element to what they compute). Repeat counts, indices and Running Total's ints are read
// with loopInteger.
//
// Bounds: a Loop Filter repeats one element at most LoopMaxCount times, as a Loop counts at most that far,
// and its whole output is cut at the larger of its input's length and LoopMaxCount squared, so a document
// cannot make it exhaust memory. The other kinds keep the lengths of the loops they are given.

#pragma once

#include "Engine/builtins/patch_multi_prototype.h"
#include "Engine/evaluator/frame_info.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kelvo::engine {

// The most elements a Loop Filter writes when its input is shorter.
inline constexpr std::size_t kLoopFilterMaxLength = LoopMaxCount * LoopMaxCount;

class LoopBuilderPatch final : public PatchMultiPrototype<LoopBuilderPatch> {
  public:
    static constexpr bool supports(Type type, std::uint8_t subtype) { return isPrototypePair(type, subtype); }
    static constexpr bool evaluates(Type type, std::uint8_t subtype) {
        return supports(type, subtype) || (type == TypeModel && subtype == SubtypeNone);
    }

    bool loopAware() override;

    template <Type T, std::uint8_t S> void evaluateType(State& state) requires(evaluates(T, S)) {
        buildLoop(state);
    }
    template <Type T, std::uint8_t S> static std::optional<Patch> prototypeByType() requires(supports(T, S)) {
        return prototypeForPair(T, S);
    }

  private:
    static void buildLoop(State& state);
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

class LoopSumPatch final : public PatchMultiPrototype<LoopSumPatch> {
  public:
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return (subtype == SubtypeNone && (type == TypeFloat || type == TypeVec2 || type == TypeVec3 ||
                                           type == TypeVec4 || type == TypeInt)) ||
               (type == TypeVec4 && subtype == SubtypeColor);
    }

    bool loopAware() override;

    template <Type T, std::uint8_t S> void evaluateType(State& state) requires(supports(T, S));
    template <Type T, std::uint8_t S> static std::optional<Patch> prototypeByType() requires(supports(T, S)) {
        return prototypeForPair(T, S);
    }

  private:
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

class LoopFilterPatch final : public PatchMultiPrototype<LoopFilterPatch> {
  public:
    // Another vec4 subtype runs the mat4 routine and another boolean subtype the int one; all routines
    // filter alike, so this only decides whether anything runs.
    static constexpr SubtypeFallback subtypeFallback = SubtypeFallback::NextType;
    static constexpr bool supports(Type type, std::uint8_t subtype) { return isPrototypePair(type, subtype); }
    static constexpr bool evaluates(Type type, std::uint8_t subtype) {
        return supports(type, subtype) || (type == TypeModel && subtype == SubtypeNone);
    }

    bool loopAware() override;

    template <Type T, std::uint8_t S> void evaluateType(State& state) requires(evaluates(T, S)) {
        filterLoop(state);
    }
    template <Type T, std::uint8_t S> static std::optional<Patch> prototypeByType() requires(supports(T, S)) {
        return prototypeForPair(T, S);
    }

  private:
    static void filterLoop(State& state);
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

class LoopSelectPatch final : public PatchMultiPrototype<LoopSelectPatch> {
  public:
    static constexpr bool supports(Type type, std::uint8_t subtype) { return isPrototypePair(type, subtype); }
    static constexpr bool evaluates(Type type, std::uint8_t subtype) {
        return supports(type, subtype) || (type == TypeModel && subtype == SubtypeNone);
    }

    bool loopAware() override;

    template <Type T, std::uint8_t S> void evaluateType(State& state) requires(evaluates(T, S)) {
        selectLoop(state);
    }
    template <Type T, std::uint8_t S> static std::optional<Patch> prototypeByType() requires(supports(T, S)) {
        return prototypeForPair(T, S);
    }

  private:
    static void selectLoop(State& state);
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

class LoopToArrayPatch final : public PatchMultiPrototype<LoopToArrayPatch> {
  public:
    // Not pulses, media, paths or models.
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return isPrototypePair(type, subtype) && !(type == TypeBoolean && subtype == SubtypePulse) &&
               type != TypeImage && type != TypeVideo && type != TypeSound && type != TypePath;
    }

    bool loopAware() override;

    template <Type T, std::uint8_t S> void evaluateType(State& state) requires(supports(T, S)) {
        gatherLoop(state);
    }
    template <Type T, std::uint8_t S> static std::optional<Patch> prototypeByType() requires(supports(T, S)) {
        return prototypeForPair(T, S);
    }

  private:
    static void gatherLoop(State& state);
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

// The routines are instantiated once, in typed_loop_patches.cpp.
extern template class PatchMultiPrototype<LoopBuilderPatch>;
extern template class PatchMultiPrototype<LoopSumPatch>;
extern template class PatchMultiPrototype<LoopFilterPatch>;
extern template class PatchMultiPrototype<LoopSelectPatch>;
extern template class PatchMultiPrototype<LoopToArrayPatch>;

} // namespace kelvo::engine
