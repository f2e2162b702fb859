// The one-input math operators: length, square root and absolute value, each a MathPatchUnary over its
// operator tag, in six variants (float, vec2, vec3, vec4, colour, int). Length always yields a float;
// square root and absolute value yield the input's kind (a plain vec4 for a colour), component by
// component. The operations are defined, and the three kinds instantiated, in math_unary.cpp.
//
// Nothing is made finite here: NaN and the infinities pass as the operations give them. Integer results
// that no 64-bit integer holds saturate: the absolute value of the most negative integers is the largest
// integer, and the length of the most negative integer is 2^63.

#pragma once

#include "Engine/builtins/math_patch.h"

#include "Base/value.h"

#include <cstdint>

namespace kelvo::engine {

struct length_op {
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return isArithmeticPair(type, subtype);
    }
    static double apply(double x);
    static double apply(const FloatVec2& v);
    static double apply(const FloatVec3& v);
    static double apply(const FloatVec4& v);
    static double apply(long long x);
};

struct sqrt_op {
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return isArithmeticPair(type, subtype);
    }
    static double apply(double x);
    static FloatVec2 apply(const FloatVec2& v);
    static FloatVec3 apply(const FloatVec3& v);
    static FloatVec4 apply(const FloatVec4& v);
    static long long apply(long long x);
};

struct abs_op {
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return isArithmeticPair(type, subtype);
    }
    static double apply(double x);
    static FloatVec2 apply(const FloatVec2& v);
    static FloatVec3 apply(const FloatVec3& v);
    static FloatVec4 apply(const FloatVec4& v);
    static long long apply(long long x);
};

// The kinds are instantiated once, in math_unary.cpp.
extern template class MathPatchUnary<length_op>;
extern template class MathPatchUnary<sqrt_op>;
extern template class MathPatchUnary<abs_op>;
extern template class PatchMultiPrototype<MathPatchUnary<length_op>>;
extern template class PatchMultiPrototype<MathPatchUnary<sqrt_op>>;
extern template class PatchMultiPrototype<MathPatchUnary<abs_op>>;

} // namespace kelvo::engine
