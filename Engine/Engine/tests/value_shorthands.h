#pragma once

// Short spellings of the values the patch tests feed in and read back, shared so that every test of the
// engine spells a float, a vector or a layer reference the same way.

#include "Base/unstructured.h"
#include "Base/value.h"

#include <cstdint>
#include <limits>

namespace kelvo::engine::testing {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr long long kMaxInt = std::numeric_limits<long long>::max();
inline constexpr long long kMinInt = std::numeric_limits<long long>::min();

inline Value F(double x) {
    return Value(x);
}
inline Value I(long long x) {
    return Value(x);
}
inline Value V2(double x, double y) {
    return Value(FloatVec2{x, y});
}
inline Value V3(double x, double y, double z) {
    return Value(FloatVec3{x, y, z});
}
inline Value V4(double x, double y, double z, double w) {
    return Value(FloatVec4{x, y, z, w});
}
inline Value S(const char* text) {
    return Value(text);
}

// A layer port's value: the layer's id.
inline Value layerRef(std::uint64_t id) {
    return Value(Unstructured(static_cast<unsigned long long>(id)));
}

inline double number(const Value& value) {
    return static_cast<double>(value);
}

} // namespace kelvo::engine::testing
