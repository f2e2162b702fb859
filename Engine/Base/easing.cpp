#include "Base/easing.h"

#include "Base/value.h"

#include <cmath>
#include <limits>

namespace kelvo::engine {

namespace {

constexpr double HalfPi = 1.5707963267948966;
constexpr double Pi = 3.141592653589793;
// The exponential curves are shifted and scaled by these so that they pass through 0 and 1 exactly.
constexpr double ExpOffset = 0.0009765625;         // 2^-10
constexpr double ExpScale = 0.9990234375;          // 1 - 2^-10
constexpr double ExpOutScale = 1.0009775171065494; // 1024 / 1023

bool inRange(EasingFunction function) {
    return static_cast<std::uint64_t>(function) <=
           static_cast<std::uint64_t>(EasingFunction::SinusoidalInOut);
}

// Truncation toward zero that saturates instead of being undefined: NaN gives 0.
long long truncateEasingToInteger(double number) {
    if (number != number) {
        return 0;
    }
    if (number >= 9223372036854775808.0) { // 2^63
        return std::numeric_limits<long long>::max();
    }
    if (number <= -9223372036854775808.0) {
        return std::numeric_limits<long long>::min();
    }
    return static_cast<long long>(number);
}

// b - a of two 64-bit integers as a double, without overflowing: the exact difference rounded once,
// which is what the 64-bit difference converts to whenever it fits.
double difference(long long b, long long a) {
    return static_cast<double>(static_cast<__int128>(b) - static_cast<__int128>(a));
}

// Curve 9 between its exact ends; m is the midpoint, mMinusA and bMinusM its distances to the ends.
double exponentialInOut(double a, double m, double mMinusA, double bMinusM, double t) {
    const double u = t + t;
    if (1.0 > u) {
        return a + ((std::exp2(10.0 * (u - 1.0)) - ExpOffset) / ExpScale) * mMinusA;
    }
    const double v = u - 1.0;
    return m + (1.0 - std::exp2(-10.0 * v)) * bMinusM * ExpOutScale;
}

// Every curve but the exact ends of 7 and 8 and all of 9, which depend on the value kind.
double curve(EasingFunction function, double a, double d, double t) {
    const double u = t + t;
    switch (function) {
    case EasingFunction::Linear:
        return a + d * t;
    case EasingFunction::QuadraticIn:
        return a + d * t * t;
    case EasingFunction::QuadraticOut:
        return a - (t - 2.0) * (d * t);
    case EasingFunction::QuadraticInOut: {
        if (1.0 > u) {
            return a + u * u * (d * 0.5);
        }
        const double v = u - 1.0;
        return a + ((v - 2.0) * v - 1.0) * (d * -0.5);
    }
    case EasingFunction::CubicIn:
        return a + std::pow(t, 3.0) * d;
    case EasingFunction::CubicOut:
        return a + (std::pow(t - 1.0, 3.0) + 1.0) * d;
    case EasingFunction::CubicInOut:
        if (1.0 > u) {
            return a + std::pow(u, 3.0) * (d * 0.5);
        }
        return a + (std::pow(u - 2.0, 3.0) + 2.0) * (d * 0.5);
    case EasingFunction::ExponentialIn:
        return a + ((std::exp2(10.0 * (t - 1.0)) - ExpOffset) / ExpScale) * d;
    case EasingFunction::ExponentialOut:
        return a + (1.0 - std::exp2(-10.0 * t)) * d * ExpOutScale;
    case EasingFunction::ExponentialInOut:
        return a; // eased by the callers: its midpoint depends on the value kind
    case EasingFunction::SinusoidalIn:
        return a + (d - std::cos(t * HalfPi) * d);
    case EasingFunction::SinusoidalOut:
        return a + std::sin(t * HalfPi) * d;
    case EasingFunction::SinusoidalInOut:
        return a + (std::cos(t * Pi) - 1.0) * (d * -0.5);
    }
    return a;
}

double easeDouble(EasingFunction function, double a, double b, double t) {
    if (!inRange(function)) {
        return a;
    }
    switch (function) {
    case EasingFunction::ExponentialIn:
        if (t == 0.0) {
            return a;
        }
        break;
    case EasingFunction::ExponentialOut:
        if (t == 1.0) {
            return b;
        }
        break;
    case EasingFunction::ExponentialInOut: {
        if (t == 0.0) {
            return a;
        }
        if (t == 1.0) {
            return b;
        }
        const double m = a + (b - a) * 0.5;
        return exponentialInOut(a, m, m - a, b - m, t);
    }
    default:
        break;
    }
    return curve(function, a, b - a, t);
}

long long easeInteger(EasingFunction function, long long a, long long b, double t) {
    if (!inRange(function)) {
        return a;
    }
    const double d = difference(b, a);
    switch (function) {
    case EasingFunction::ExponentialIn:
        if (t == 0.0) {
            return a;
        }
        break;
    case EasingFunction::ExponentialOut:
        if (t == 1.0) {
            return b;
        }
        break;
    case EasingFunction::ExponentialInOut: {
        if (t == 0.0) {
            return a;
        }
        if (t == 1.0) {
            return b;
        }
        // Both halves meet at the midpoint truncated to an integer.
        const long long m = truncateEasingToInteger(static_cast<double>(a) + d * 0.5);
        return truncateEasingToInteger(exponentialInOut(static_cast<double>(a), static_cast<double>(m),
                                                  difference(m, a), difference(b, m), t));
    }
    default:
        break;
    }
    return truncateEasingToInteger(curve(function, static_cast<double>(a), d, t));
}

} // namespace

std::vector<std::string> easingFunctionNames() {
    return {"Linear",        "Quadratic In",   "Quadratic Out",    "Quadratic In-Out", "Cubic In",
            "Cubic Out",     "Cubic In-Out",   "Exponential In",   "Exponential Out",  "Exponential In-Out",
            "Sinusoidal In", "Sinusoidal Out", "Sinusoidal In-Out"};
}

namespace {

double easeTyped(EasingFunction function, double from, double to, double progress) {
    return easeDouble(function, from, to, progress);
}

long long easeTyped(EasingFunction function, long long from, long long to, double progress) {
    return easeInteger(function, from, to, progress);
}

FloatVec2 easeTyped(EasingFunction function, FloatVec2 from, FloatVec2 to, double progress) {
    return {easeDouble(function, from.x, to.x, progress), easeDouble(function, from.y, to.y, progress)};
}

FloatVec3 easeTyped(EasingFunction function, FloatVec3 from, FloatVec3 to, double progress) {
    if (function == EasingFunction::ExponentialInOut) {
        return easeExponentialInOut(from, to, progress);
    }
    return {easeDouble(function, from.x, to.x, progress), easeDouble(function, from.y, to.y, progress),
            easeDouble(function, from.z, to.z, progress)};
}

FloatVec4 easeTyped(EasingFunction function, FloatVec4 from, FloatVec4 to, double progress) {
    if (function == EasingFunction::ExponentialInOut) {
        return easeExponentialInOut(from, to, progress);
    }
    return {easeDouble(function, from.x, to.x, progress), easeDouble(function, from.y, to.y, progress),
            easeDouble(function, from.z, to.z, progress), easeDouble(function, from.w, to.w, progress)};
}

FloatVec3 exponentialInOutTyped(FloatVec3 from, FloatVec3 to, double progress) {
    constexpr EasingFunction function = EasingFunction::ExponentialInOut;
    return {easeDouble(function, from.x, to.x, progress), easeDouble(function, from.y, to.y, progress),
            easeDouble(function, from.z, to.z, progress)};
}

FloatVec4 exponentialInOutTyped(FloatVec4 from, FloatVec4 to, double progress) {
    constexpr EasingFunction function = EasingFunction::ExponentialInOut;
    return {easeDouble(function, from.x, to.x, progress), easeDouble(function, from.y, to.y, progress),
            easeDouble(function, from.z, to.z, progress), easeDouble(function, from.w, to.w, progress)};
}

} // namespace

template <class T> T ease(EasingFunction function, T from, T to, double progress) {
    return easeTyped(function, from, to, progress);
}

template <class T> T easeExponentialInOut(T from, T to, double progress) {
    return exponentialInOutTyped(from, to, progress);
}

template double ease<double>(EasingFunction, double, double, double);
template long long ease<long long>(EasingFunction, long long, long long, double);
template FloatVec2 ease<FloatVec2>(EasingFunction, FloatVec2, FloatVec2, double);
template FloatVec3 ease<FloatVec3>(EasingFunction, FloatVec3, FloatVec3, double);
template FloatVec4 ease<FloatVec4>(EasingFunction, FloatVec4, FloatVec4, double);
template FloatVec3 easeExponentialInOut<FloatVec3>(FloatVec3, FloatVec3, double);
template FloatVec4 easeExponentialInOut<FloatVec4>(FloatVec4, FloatVec4, double);

Value ease(EasingFunction function, const Value& from, const Value& to, double progress) {
    switch (to.type()) {
    case TypeFloat:
        return Value(ease(function, static_cast<double>(from), static_cast<double>(to), progress));
    case TypeInt:
        return Value(ease(function, static_cast<long long>(from), static_cast<long long>(to), progress));
    case TypeVec2:
        return Value(ease(function, static_cast<FloatVec2>(from), static_cast<FloatVec2>(to), progress));
    case TypeVec3:
        return Value(ease(function, static_cast<FloatVec3>(from), static_cast<FloatVec3>(to), progress));
    case TypeVec4:
        return Value(ease(function, static_cast<FloatVec4>(from), static_cast<FloatVec4>(to), progress));
    default:
        return Value();
    }
}

} // namespace kelvo::engine
