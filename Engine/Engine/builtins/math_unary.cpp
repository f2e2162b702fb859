#include "Engine/builtins/math_unary.h"

#include "Engine/builtins/math_numbers.h"

#include <cmath>

namespace kelvo::engine {

// ---- Length: the squares summed in component order, no rescaling

double length_op::apply(double x) {
    return std::fabs(x);
}

double length_op::apply(const FloatVec2& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

double length_op::apply(const FloatVec3& v) {
    return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
}

double length_op::apply(const FloatVec4& v) {
    return std::sqrt(((v.x * v.x + v.y * v.y) + v.z * v.z) + v.w * v.w);
}

double length_op::apply(long long x) {
    return static_cast<double>(magnitude(x));
}

// ---- Square root: negative numbers give +0.0 (-0.0 is not negative and stays)

double sqrt_op::apply(double x) {
    return x < 0.0 ? 0.0 : std::sqrt(x);
}

FloatVec2 sqrt_op::apply(const FloatVec2& v) {
    return {apply(v.x), apply(v.y)};
}

FloatVec3 sqrt_op::apply(const FloatVec3& v) {
    return {apply(v.x), apply(v.y), apply(v.z)};
}

FloatVec4 sqrt_op::apply(const FloatVec4& v) {
    return {apply(v.x), apply(v.y), apply(v.z), apply(v.w)};
}

long long sqrt_op::apply(long long x) {
    // At most about 3.04e9, well inside the integer range.
    return x < 0 ? 0 : static_cast<long long>(std::sqrt(static_cast<double>(x)));
}

// ---- Absolute value: the sign bit cleared

double abs_op::apply(double x) {
    return std::fabs(x);
}

FloatVec2 abs_op::apply(const FloatVec2& v) {
    return {apply(v.x), apply(v.y)};
}

FloatVec3 abs_op::apply(const FloatVec3& v) {
    return {apply(v.x), apply(v.y), apply(v.z)};
}

FloatVec4 abs_op::apply(const FloatVec4& v) {
    return {apply(v.x), apply(v.y), apply(v.z), apply(v.w)};
}

long long abs_op::apply(long long x) {
    // Through a double, so magnitudes beyond 2^53 round; 2^63 and above saturate.
    return truncateSaturating(std::fabs(static_cast<double>(x)));
}

// ---- The kinds

template class PatchMultiPrototype<MathPatchUnary<length_op>>;
template class PatchMultiPrototype<MathPatchUnary<sqrt_op>>;
template class PatchMultiPrototype<MathPatchUnary<abs_op>>;

template class MathPatchUnary<length_op>;
template class MathPatchUnary<sqrt_op>;
template class MathPatchUnary<abs_op>;

} // namespace kelvo::engine
