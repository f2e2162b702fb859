// TransitionPatch, "Transition": blends linearly from Start (tag 2) to End (tag 3) by Progress (tag 1),
// (End - Start) * Progress + Start, written to tag 100, in six variants chosen by the last input: float,
// vec2, vec3, vec4, colour (component by component, alpha like the rest) and int. Progress is not
// clamped, so the result extrapolates beyond Start and End.
//
// The int variant blends in double and truncates toward zero; a difference End - Start beyond the
// integer range is taken in double, and a result no 64-bit integer holds saturates (a NaN progress
// gives 0).

#pragma once

#include "Engine/builtins/math_patch.h"
#include "Engine/builtins/patch_multi_prototype.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <cstdint>
#include <optional>

namespace kelvo::engine {

class TransitionPatch final : public PatchMultiPrototype<TransitionPatch> {
  public:
    static constexpr SubtypeFallback subtypeFallback = SubtypeFallback::NextType;
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return isArithmeticPair(type, subtype);
    }

    // Reads Progress as a number and Start and End as the variant's value type, writes the blend to tag 100.
    template <Type T, std::uint8_t S> void evaluateType(State& state) const requires(supports(T, S));

    template <Type T, std::uint8_t S>
    requires(supports(T, S)) static std::optional<Patch> prototypeByType() { return prototypeForPair(T, S); }

  private:
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

// The routines are instantiated once, in transition.cpp.
extern template class PatchMultiPrototype<TransitionPatch>;

} // namespace kelvo::engine
