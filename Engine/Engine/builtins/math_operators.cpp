#include "Engine/builtins/math_operators.h"

#include "Engine/builtins/math_numbers.h"

#include <cmath>
#include <utility>

namespace kelvo::engine {

// ---- Floating steps

template <class Op> double FloatingSteps<Op>::step(double a, double b) {
    return makeFinite(Op::apply(a, b));
}

template <class Op> FloatVec2 FloatingSteps<Op>::step(const FloatVec2& a, const FloatVec2& b) {
    return {step(a.x, b.x), step(a.y, b.y)};
}

template <class Op> FloatVec3 FloatingSteps<Op>::step(const FloatVec3& a, const FloatVec3& b) {
    return {step(a.x, b.x), step(a.y, b.y), step(a.z, b.z)};
}

template <class Op> FloatVec4 FloatingSteps<Op>::step(const FloatVec4& a, const FloatVec4& b) {
    return {step(a.x, b.x), step(a.y, b.y), step(a.z, b.z), step(a.w, b.w)};
}

// ---- Addition and subtraction

double plus_op::apply(double a, double b) {
    return a + b;
}

long long plus_op::step(long long a, long long b) {
    return wrappingAdd(a, b);
}

std::string plus_op::step(std::string a, const std::string& b) {
    a += b;
    return a;
}

double minus_op::apply(double a, double b) {
    return a - b;
}

long long minus_op::step(long long a, long long b) {
    return wrappingSubtract(a, b);
}

// ---- Multiplication and division

double mult_op::apply(double a, double b) {
    return a * b;
}

long long mult_op::step(long long a, long long b) {
    return wrappingMultiply(a, b);
}

double div_op::apply(double a, double b) {
    return a / b;
}

long long div_op::step(long long a, long long b) {
    if (b == 0) {
        return 0;
    }
    if (b == -1) {
        // The most negative integer has no positive counterpart: its quotient wraps to itself.
        return wrappingSubtract(0, a);
    }
    return a / b;
}

// ---- Remainder and power

double mod_op::apply(double a, double b) {
    return std::fmod(a, b);
}

long long mod_op::step(long long a, long long b) {
    // Every integer divides by -1 exactly; the most negative one would trap in the division.
    if (b == 0 || b == -1) {
        return 0;
    }
    return a % b;
}

double pow_op::apply(double a, double b) {
    return std::pow(a, b);
}

long long pow_op::step(long long a, long long b) {
    return truncateOrMostNegative(std::pow(static_cast<double>(a), static_cast<double>(b)));
}

// ---- Minimum and maximum

double min_op::apply(double a, double b) {
    return b < a ? b : a;
}

long long min_op::step(long long a, long long b) {
    return b < a ? b : a;
}

double max_op::apply(double a, double b) {
    return b > a ? b : a;
}

long long max_op::step(long long a, long long b) {
    return b > a ? b : a;
}

// ---- The kinds

template struct FloatingSteps<plus_op>;
template struct FloatingSteps<minus_op>;
template struct FloatingSteps<mult_op>;
template struct FloatingSteps<div_op>;
template struct FloatingSteps<mod_op>;
template struct FloatingSteps<min_op>;
template struct FloatingSteps<max_op>;
template struct FloatingSteps<pow_op>;

template class PatchMultiPrototype<MathPatch<plus_op>>;
template class PatchMultiPrototype<MathPatch<minus_op>>;
template class PatchMultiPrototype<MathPatch<mult_op>>;
template class PatchMultiPrototype<MathPatch<div_op>>;
template class PatchMultiPrototype<MathPatch<mod_op>>;
template class PatchMultiPrototype<MathPatch<min_op>>;
template class PatchMultiPrototype<MathPatch<max_op>>;
template class PatchMultiPrototype<MathPatch<pow_op>>;

template class MathPatch<plus_op>;
template class MathPatch<minus_op>;
template class MathPatch<mult_op>;
template class MathPatch<div_op>;
template class MathPatch<mod_op>;
template class MathPatch<min_op>;
template class MathPatch<max_op>;
template class MathPatch<pow_op>;

} // namespace kelvo::engine
