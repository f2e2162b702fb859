// The two-input arithmetic operators: add, subtract, multiply, divide, remainder, minimum, maximum and
// power, each a MathPatch over its operator tag. This header names the tags and what each supports; the
// steps are defined, and the eight kinds instantiated, in math_operators.cpp.
//
// Every floating step ends with the finiteness rule (makeFinite), component by component for vectors, so
// a later step starts from a finite value. Integer steps wrap modulo 2^64 and never trap: a zero divisor
// gives 0, and the one quotient that does not fit, the most negative integer divided by -1, wraps to
// itself (its remainder is 0).

#pragma once

#include "Engine/builtins/math_patch.h"

#include "Base/value.h"

#include <cstdint>
#include <string>

namespace kelvo::engine {

// Floating steps of an operator built from its operation on two doubles (`Op::apply`): the float step and
// the component-by-component vector steps, each component made finite on its own.
template <class Op> struct FloatingSteps {
    static double step(double a, double b);
    static FloatVec2 step(const FloatVec2& a, const FloatVec2& b);
    static FloatVec3 step(const FloatVec3& a, const FloatVec3& b);
    static FloatVec4 step(const FloatVec4& a, const FloatVec4& b);
};

struct plus_op : FloatingSteps<plus_op> {
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return isArithmeticPair(type, subtype) || (type == TypeString && subtype == SubtypeNone);
    }
    using FloatingSteps<plus_op>::step;
    static constexpr PatchPrototype::NumberBinary numberBinary = PatchPrototype::NumberBinary::Add;
    static double apply(double a, double b);
    static long long step(long long a, long long b);
    // The texts joined, no separator.
    static std::string step(std::string a, const std::string& b);
};

struct minus_op : FloatingSteps<minus_op> {
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return isArithmeticPair(type, subtype);
    }
    using FloatingSteps<minus_op>::step;
    static constexpr PatchPrototype::NumberBinary numberBinary = PatchPrototype::NumberBinary::Subtract;
    static double apply(double a, double b);
    static long long step(long long a, long long b);
};

struct mult_op : FloatingSteps<mult_op> {
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return isArithmeticPair(type, subtype);
    }
    using FloatingSteps<mult_op>::step;
    static constexpr PatchPrototype::NumberBinary numberBinary = PatchPrototype::NumberBinary::Multiply;
    static double apply(double a, double b);
    static long long step(long long a, long long b);
};

struct div_op : FloatingSteps<div_op> {
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return isArithmeticPair(type, subtype);
    }
    using FloatingSteps<div_op>::step;
    static double apply(double a, double b);
    // Truncated toward zero; 0 for a zero divisor.
    static long long step(long long a, long long b);
};

struct mod_op : FloatingSteps<mod_op> {
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return isArithmeticPair(type, subtype);
    }
    using FloatingSteps<mod_op>::step;
    // fmod: the sign of the dividend.
    static double apply(double a, double b);
    // The sign of the dividend; 0 for a zero divisor.
    static long long step(long long a, long long b);
};

struct min_op : FloatingSteps<min_op> {
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return isArithmeticPair(type, subtype);
    }
    using FloatingSteps<min_op>::step;
    // The next value only when strictly smaller: ties and NaN keep the running value.
    static double apply(double a, double b);
    static long long step(long long a, long long b);
};

struct max_op : FloatingSteps<max_op> {
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return isArithmeticPair(type, subtype);
    }
    using FloatingSteps<max_op>::step;
    static double apply(double a, double b);
    static long long step(long long a, long long b);
};

struct pow_op : FloatingSteps<pow_op> {
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return isArithmeticPair(type, subtype);
    }
    using FloatingSteps<pow_op>::step;
    static double apply(double a, double b);
    // Computed in double; a power no 64-bit integer holds gives the most negative integer.
    static long long step(long long a, long long b);
};

// The kinds and their floating steps are instantiated once, in math_operators.cpp.
extern template struct FloatingSteps<plus_op>;
extern template struct FloatingSteps<minus_op>;
extern template struct FloatingSteps<mult_op>;
extern template struct FloatingSteps<div_op>;
extern template struct FloatingSteps<mod_op>;
extern template struct FloatingSteps<min_op>;
extern template struct FloatingSteps<max_op>;
extern template struct FloatingSteps<pow_op>;
extern template class MathPatch<plus_op>;
extern template class MathPatch<minus_op>;
extern template class MathPatch<mult_op>;
extern template class MathPatch<div_op>;
extern template class MathPatch<mod_op>;
extern template class MathPatch<min_op>;
extern template class MathPatch<max_op>;
extern template class MathPatch<pow_op>;
extern template class PatchMultiPrototype<MathPatch<plus_op>>;
extern template class PatchMultiPrototype<MathPatch<minus_op>>;
extern template class PatchMultiPrototype<MathPatch<mult_op>>;
extern template class PatchMultiPrototype<MathPatch<div_op>>;
extern template class PatchMultiPrototype<MathPatch<mod_op>>;
extern template class PatchMultiPrototype<MathPatch<min_op>>;
extern template class PatchMultiPrototype<MathPatch<max_op>>;
extern template class PatchMultiPrototype<MathPatch<pow_op>>;

} // namespace kelvo::engine
