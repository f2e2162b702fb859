// SampleHoldPatch, "Sample and Hold" (Builtin 4006): passes its Value input (tag 1) to its output (tag
// 100) while Sample (tag 2) is true, and otherwise keeps putting out what it put out last. While Sample
// is false, a rising Reset (tag 3), and the first evaluation of a slice, put out the float 0.0 instead:
// the float, whatever the patch's value type, since what the patch holds is a whole Value of whatever
// kind arrived.
//
// Sample acts by its level, Reset by its edge. The held value lives in a SampleHoldPatchState per patch
// and loop slice; each evaluation fills a fresh state from next(), which copies nothing.

#pragma once

#include "Engine/builtins/patch_multi_prototype.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace kelvo::engine {

inline constexpr std::uint64_t kSampleHoldValueTag = 1;
inline constexpr std::uint64_t kSampleHoldSampleTag = 2;
inline constexpr std::uint64_t kSampleHoldResetTag = 3;
inline constexpr std::uint64_t kSampleHoldOutputTag = 100;

class SampleHoldPatchState final : public IPersistent {
  public:
    // A state holding the float 0.0 and not initial.
    std::unique_ptr<IPersistent> next() const override;

    Value heldValue;        // what the filling evaluation wrote
    bool isInitial = false; // only the state of initialState(): no evaluation has run yet
};

class SampleHoldPatch final : public PatchMultiPrototype<SampleHoldPatch> {
  public:
    static constexpr SubtypeFallback subtypeFallback = SubtypeFallback::NextType;
    static constexpr bool supports(Type type, std::uint8_t subtype) { return isPrototypePair(type, subtype); }
    static constexpr bool evaluates(Type type, std::uint8_t subtype) {
        return supports(type, subtype) || (type == TypeModel && subtype == SubtypeNone);
    }

    std::unique_ptr<IPersistent> initialState() override;

    template <Type T, std::uint8_t S> void evaluateType(State& state) requires(evaluates(T, S)) {
        evaluateSlice(state);
    }
    template <Type T, std::uint8_t S> static std::optional<Patch> prototypeByType() requires(supports(T, S)) {
        return prototypeForPair(T, S);
    }

  private:
    static void evaluateSlice(State& state);
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

// The routines are instantiated once, in sample_hold.cpp.
extern template class PatchMultiPrototype<SampleHoldPatch>;

} // namespace kelvo::engine
