// Easing: maps a progress between a start and an end value to an in-between value along one of thirteen
// fixed curves. Animation patches ease numbers, integers and vectors (component by component); their
// curve input stores an index into easingFunctionNames(), so the numbering never changes.
//
// Progress is not clamped: outside [0, 1] the curves extrapolate. A curve number outside 0 to 12 gives
// the start value unchanged.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::engine {

class Value;

// Callers cast an integer port value into it, so any 64-bit number may arrive (negative ones as large).
enum class EasingFunction : std::uint64_t {
    Linear = 0,
    QuadraticIn = 1,
    QuadraticOut = 2,
    QuadraticInOut = 3,
    CubicIn = 4,
    CubicOut = 5,
    CubicInOut = 6,
    ExponentialIn = 7,
    ExponentialOut = 8,
    ExponentialInOut = 9,
    SinusoidalIn = 10,
    SinusoidalOut = 11,
    SinusoidalInOut = 12,
};

// The thirteen curve labels in number order ("Linear" first), built afresh on every call.
std::vector<std::string> easingFunctionNames();

// Typed easing, instantiated for long long, double, FloatVec2, FloatVec3 and FloatVec4. Integers ease in
// double and truncate toward zero, saturating at the 64-bit limits (NaN gives 0).
template <class T> T ease(EasingFunction function, T from, T to, double progress);

// Curve 9 (Exponential In-Out), instantiated for FloatVec3 and FloatVec4.
template <class T> T easeExponentialInOut(T from, T to, double progress);

// Eases in the kind of `to` (float, int, vec2, vec3, vec4), converting `from` leniently to that kind;
// any other kind of `to` gives the default Value (float 0.0).
Value ease(EasingFunction function, const Value& from, const Value& to, double progress);

} // namespace kelvo::engine
