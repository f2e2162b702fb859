// The boolean logic patches: Or and And fold their two to thirty-two inputs, Not negates its one input.
// Each is an instance of the operator templates (math_patch.h) over a tag that supports only the plain
// boolean pair, so a patch whose last input is a pulse, another type, or that has no inputs writes
// nothing. Other inputs convert to bool leniently (a non-empty text is true, a matrix false).

#pragma once

#include "Engine/builtins/math_patch.h"

#include "Base/value.h"

#include <cstdint>

namespace kelvo::engine {

constexpr bool isPlainBooleanPair(Type type, std::uint8_t subtype) {
    return type == TypeBoolean && subtype == SubtypeNone;
}

struct or_op {
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return isPlainBooleanPair(type, subtype);
    }
    static bool step(bool accumulator, bool next) { return accumulator || next; }
};

struct and_op {
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return isPlainBooleanPair(type, subtype);
    }
    static bool step(bool accumulator, bool next) { return accumulator && next; }
};

struct not_op {
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return isPlainBooleanPair(type, subtype);
    }
    static bool apply(bool input) { return !input; }
};

// The routines are instantiated once, in logic_patches.cpp.
extern template class PatchMultiPrototype<MathPatch<or_op>>;
extern template class PatchMultiPrototype<MathPatch<and_op>>;
extern template class PatchMultiPrototype<MathPatchUnary<not_op>>;
extern template class MathPatch<or_op>;
extern template class MathPatch<and_op>;
extern template class MathPatchUnary<not_op>;

} // namespace kelvo::engine
