// Number rules shared by the math, transition and animation patches: which floating results are kept,
// how 64-bit integers wrap, and how a double becomes an integer.
//
// Why they exist: C++ leaves signed overflow and out-of-range float-to-integer casts undefined, while
// patches promise a definite result for every input a document can hold. Integer arithmetic therefore
// runs in unsigned 64-bit arithmetic, which wraps modulo 2^64, and converts back (C++20 defines that
// conversion as two's complement); doubles become integers only through the two conversions below.

#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvo::engine {

// The operator patches' finiteness rule: NaN and the infinities become +0.0; every finite value, -0.0 and
// subnormals included, is kept.
inline double makeFinite(double number) {
    return std::isfinite(number) ? number : 0.0;
}

// Two's complement arithmetic modulo 2^64.
inline long long wrappingAdd(long long a, long long b) {
    return static_cast<long long>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

inline long long wrappingSubtract(long long a, long long b) {
    return static_cast<long long>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

inline long long wrappingMultiply(long long a, long long b) {
    return static_cast<long long>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

// The magnitude of a 64-bit integer; that of the most negative one, 2^63, fits in the unsigned type.
inline std::uint64_t magnitude(long long a) {
    const auto bits = static_cast<std::uint64_t>(a);
    return a < 0 ? std::uint64_t{0} - bits : bits;
}

inline constexpr double kTwoToThe63 = 9223372036854775808.0;

// Truncation toward zero that saturates at the 64-bit limits; NaN gives 0.
inline long long truncateSaturating(double number) {
    if (std::isnan(number)) {
        return 0;
    }
    if (number >= kTwoToThe63) {
        return std::numeric_limits<long long>::max();
    }
    if (number < -kTwoToThe63) {
        return std::numeric_limits<long long>::min();
    }
    return static_cast<long long>(number);
}

// Truncation toward zero where a value no 64-bit integer holds (NaN, the infinities, 2^63 and above, below
// -2^63) gives the most negative integer, as the integer power patch documents.
inline long long truncateOrMostNegative(double number) {
    if (!(number >= -kTwoToThe63 && number < kTwoToThe63)) {
        return std::numeric_limits<long long>::min();
    }
    return static_cast<long long>(number);
}

} // namespace kelvo::engine
