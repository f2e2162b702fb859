#include "Base/easing.h"

#include "Base/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using kelvo::engine::ease;
using kelvo::engine::EasingFunction;
using kelvo::engine::easingFunctionNames;
using kelvo::engine::FloatVec2;
using kelvo::engine::FloatVec3;
using kelvo::engine::FloatVec4;
using kelvo::engine::Value;

constexpr double kEasingNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr long long kEasingInt64Max = std::numeric_limits<long long>::max();
constexpr long long kEasingInt64Min = std::numeric_limits<long long>::min();

EasingFunction curve(std::uint64_t number) {
    return static_cast<EasingFunction>(number);
}

TEST(Easing, NamesInCurveOrder) {
    const std::vector<std::string> expected = {
        "Linear",        "Quadratic In",   "Quadratic Out",     "Quadratic In-Out", "Cubic In",
        "Cubic Out",     "Cubic In-Out",   "Exponential In",    "Exponential Out",  "Exponential In-Out",
        "Sinusoidal In", "Sinusoidal Out", "Sinusoidal In-Out",
    };
    EXPECT_EQ(easingFunctionNames(), expected);
    EXPECT_EQ(easingFunctionNames()[static_cast<std::size_t>(EasingFunction::QuadraticInOut)],
              "Quadratic In-Out");
}

TEST(Easing, EveryCurveRunsFromStartToEnd) {
    for (std::uint64_t number = 0; number < 13; ++number) {
        SCOPED_TRACE(easingFunctionNames()[number]);
        EXPECT_NEAR(ease(curve(number), -3.0, 7.0, 0.0), -3.0, 1e-12);
        EXPECT_NEAR(ease(curve(number), -3.0, 7.0, 1.0), 7.0, 1e-12);
    }
    // The exponential curves return the end values themselves, even where a + (b - a) is not b.
    const double a = 0.1;
    const double b = 1e16;
    EXPECT_EQ(ease(EasingFunction::ExponentialIn, a, b, 0.0), a);
    EXPECT_EQ(ease(EasingFunction::ExponentialOut, b, a, 1.0), a);
    EXPECT_EQ(ease(EasingFunction::ExponentialInOut, a, b, 0.0), a);
    EXPECT_EQ(ease(EasingFunction::ExponentialInOut, b, a, 1.0), a);
}

TEST(Easing, WorkedValuesOnDoubles) {
    struct Row {
        EasingFunction function;
        double from;
        double to;
        double progress;
        double expected;
    };
    const Row rows[] = {
        {EasingFunction::Linear, 0, 10, 1.5, 15},
        {EasingFunction::Linear, 10, 0, -0.5, 15},
        {EasingFunction::QuadraticIn, 0, 8, 0.5, 2},
        {EasingFunction::QuadraticOut, 0, 8, 0.5, 6},
        {EasingFunction::QuadraticInOut, 0, 8, 0.25, 1},
        {EasingFunction::QuadraticInOut, 0, 8, 0.75, 7},
        {EasingFunction::QuadraticInOut, 0, 10, 1.5, 5},  // second half beyond 1: v = 2
        {EasingFunction::QuadraticInOut, 0, 10, -0.5, 5}, // first half below 0: u = -1
        {EasingFunction::CubicIn, 0, 8, 0.5, 1},
        {EasingFunction::CubicOut, 0, 8, 0.5, 7},
        {EasingFunction::CubicInOut, 0, 8, 0.25, 0.5},
        {EasingFunction::CubicInOut, 0, 8, 0.75, 7.5},
        {EasingFunction::CubicInOut, 0, 8, 0.5, 4},
        {EasingFunction::ExponentialIn, 0, 1023, 0.5, 31},
        {EasingFunction::ExponentialOut, 0, 1023, 0.5, 992},
        {EasingFunction::ExponentialInOut, 0, 2046, 0.25, 31},
        {EasingFunction::ExponentialInOut, 0, 2046, 0.75, 1023 + 992},
        {EasingFunction::ExponentialInOut, 0, 2046, 0.5, 1023},
        {EasingFunction::SinusoidalIn, 0, 1, 0.5, 0.2928932188134524},
        {EasingFunction::SinusoidalOut, 0, 1, 0.5, 0.7071067811865475},
        {EasingFunction::SinusoidalInOut, 0, 1, 0.25, 0.1464466094067262},
        {EasingFunction::SinusoidalInOut, 0, 1, 0.5, 0.5},
        {EasingFunction::SinusoidalOut, 0, 1, 2.0, 0}, // oscillates beyond 1
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << easingFunctionNames()[static_cast<std::size_t>(row.function)]
                                        << " at " << row.progress);
        EXPECT_NEAR(ease(row.function, row.from, row.to, row.progress), row.expected, 1e-12);
    }
}

TEST(Easing, ExponentialInAtZeroIgnoresTheDistance) {
    EXPECT_EQ(ease(EasingFunction::ExponentialIn, 1.0, Infinity, 0.0), 1.0);
    EXPECT_EQ(ease(EasingFunction::ExponentialIn, 1.0, kEasingNaN, 0.0), 1.0);
    // At 1 it is a + d, which need not be b.
    EXPECT_EQ(ease(EasingFunction::ExponentialIn, 1e16, 1.0, 1.0), 0.0);
}

TEST(Easing, CurveNumbersOutOfRangeGiveTheStart) {
    for (const std::uint64_t number : {13ULL, 1000ULL, static_cast<unsigned long long>(-1LL)}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(ease(curve(number), 2.5, 9.0, 0.5), 2.5);
        EXPECT_EQ(ease(curve(number), 7LL, 9LL, 0.5), 7LL);
        EXPECT_EQ(ease(curve(number), FloatVec3{1, 2, 3}, FloatVec3{4, 5, 6}, 0.5), (FloatVec3{1, 2, 3}));
        EXPECT_EQ(ease(curve(number), Value(2.7), Value(9LL), 0.5), Value(2LL));
    }
}

TEST(Easing, IntegersTruncateTowardZero) {
    struct Row {
        const char* name;
        EasingFunction function;
        long long from;
        long long to;
        double progress;
        long long expected;
    };
    const Row rows[] = {
        {"linear up", EasingFunction::Linear, 0, 3, 0.5, 1},
        {"linear down", EasingFunction::Linear, 0, -3, 0.5, -1},
        {"exponential in-out midpoint", EasingFunction::ExponentialInOut, 0, 5, 0.5, 2},
        {"exponential in-out first half", EasingFunction::ExponentialInOut, 0, 2046, 0.25, 31},
        {"exponential in exact start", EasingFunction::ExponentialIn, 9007199254740993, 0, 0.0,
         9007199254740993},
        {"exponential out exact end", EasingFunction::ExponentialOut, 0, 9007199254740993, 1.0,
         9007199254740993},
        {"exponential in-out exact end", EasingFunction::ExponentialInOut, 0, 9007199254740993, 1.0,
         9007199254740993},
        {"NaN progress", EasingFunction::Linear, 0, 10, kEasingNaN, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ease(row.function, row.from, row.to, row.progress), row.expected);
    }
}

TEST(Easing, ExtremeIntegersSaturateInsteadOfOverflowing) {
    struct Row {
        const char* name;
        EasingFunction function;
        long long from;
        long long to;
        double progress;
        long long expected;
    };
    const Row rows[] = {
        {"full range, halfway", EasingFunction::Linear, kEasingInt64Min, kEasingInt64Max, 0.5, 0},
        {"full range, at the end", EasingFunction::Linear, kEasingInt64Min, kEasingInt64Max, 1.0, kEasingInt64Max},
        {"full range down, at the end", EasingFunction::Linear, kEasingInt64Max, kEasingInt64Min, 1.0, kEasingInt64Min},
        {"beyond the end", EasingFunction::Linear, kEasingInt64Min, kEasingInt64Max, 2.0, kEasingInt64Max},
        {"far below", EasingFunction::Linear, 0, 10, -1e300, kEasingInt64Min},
        {"far above", EasingFunction::QuadraticIn, 0, 10, 1e300, kEasingInt64Max},
        {"infinite progress", EasingFunction::Linear, 0, -10, Infinity, kEasingInt64Min},
        {"infinity times zero distance", EasingFunction::Linear, 5, 5, Infinity, 0},
        {"exponential in-out full range, halfway", EasingFunction::ExponentialInOut, kEasingInt64Min, kEasingInt64Max, 0.5,
         0},
        {"exponential out full range, past the end", EasingFunction::ExponentialOut, kEasingInt64Min, kEasingInt64Max, 3.0,
         kEasingInt64Max},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ease(row.function, row.from, row.to, row.progress), row.expected);
    }
    for (std::uint64_t number = 0; number < 13; ++number) {
        SCOPED_TRACE(easingFunctionNames()[number]);
        const long long firstQuarter = ease(curve(number), kEasingInt64Min, kEasingInt64Max, 0.25);
        const long long lastQuarter = ease(curve(number), kEasingInt64Min, kEasingInt64Max, 0.75);
        EXPECT_GT(firstQuarter, kEasingInt64Min);
        EXPECT_LT(firstQuarter, lastQuarter);
        EXPECT_LT(lastQuarter, kEasingInt64Max);
    }
}

TEST(Easing, VectorsEaseEachComponentAlike) {
    for (std::uint64_t number = 0; number < 13; ++number) {
        SCOPED_TRACE(easingFunctionNames()[number]);
        const EasingFunction function = curve(number);
        const double t = 0.3;
        const FloatVec4 eased = ease(function, FloatVec4{0, 1, -2, 5}, FloatVec4{10, 3, 2, -5}, t);
        EXPECT_EQ(eased.x, ease(function, 0.0, 10.0, t));
        EXPECT_EQ(eased.y, ease(function, 1.0, 3.0, t));
        EXPECT_EQ(eased.z, ease(function, -2.0, 2.0, t));
        EXPECT_EQ(eased.w, ease(function, 5.0, -5.0, t));
        const FloatVec3 eased3 = ease(function, FloatVec3{0, 1, -2}, FloatVec3{10, 3, 2}, t);
        EXPECT_EQ(eased3, (FloatVec3{eased.x, eased.y, eased.z}));
        const FloatVec2 eased2 = ease(function, FloatVec2{0, 1}, FloatVec2{10, 3}, t);
        EXPECT_EQ(eased2, (FloatVec2{eased.x, eased.y}));
    }
    const FloatVec3 inOut3 =
        kelvo::engine::easeExponentialInOut(FloatVec3{0, 0, 0}, FloatVec3{2046, 2046, 0}, 0.25);
    EXPECT_EQ(inOut3,
              ease(EasingFunction::ExponentialInOut, FloatVec3{0, 0, 0}, FloatVec3{2046, 2046, 0}, 0.25));
    const FloatVec4 inOut4 = kelvo::engine::easeExponentialInOut(FloatVec4{}, FloatVec4{1, 2, 3, 4}, 1.0);
    EXPECT_EQ(inOut4, (FloatVec4{1, 2, 3, 4}));
}

TEST(Easing, NaNComponentStaysInItsComponent) {
    const FloatVec3 eased = ease(EasingFunction::Linear, FloatVec3{0, kEasingNaN, 0}, FloatVec3{10, 10, 10}, 0.5);
    EXPECT_EQ(eased.x, 5.0);
    EXPECT_TRUE(std::isnan(eased.y));
    EXPECT_EQ(eased.z, 5.0);
}

TEST(Easing, ValuesEaseInTheKindOfTheEnd) {
    struct Row {
        const char* name;
        Value from;
        Value to;
        Value expected;
    };
    const Row rows[] = {
        {"floats", Value(0.0), Value(10.0), Value(2.5)},
        {"float start, int end: the start truncates first", Value(2.9), Value(10LL), Value(4LL)},
        {"int start, float end", Value(2LL), Value(10.0), Value(4.0)},
        {"int start, vec3 end", Value(2LL), Value(FloatVec3{6, 10, 2}), Value(FloatVec3{3, 4, 2})},
        {"vec2", Value(FloatVec2{0, 4}), Value(FloatVec2{4, 0}), Value(FloatVec2{1, 3})},
        {"vec4 start, vec2 end", Value(FloatVec4{0, 4, 9, 9}), Value(FloatVec2{4, 0}),
         Value(FloatVec2{1, 3})},
        {"vec4", Value(FloatVec4{}), Value(FloatVec4{4, 8, -4, 1}), Value(FloatVec4{1, 2, -1, 0.25})},
        {"number text start", Value("6"), Value(10.0), Value(7.0)},
        {"string end", Value(1.0), Value("10"), Value()},
        {"boolean end", Value(1.0), Value(true), Value()},
        {"matrix end", Value(1.0), Value(kelvo::engine::FloatMat4Identity), Value()},
        {"image end", Value::Image(3), Value::Image(9), Value()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Value eased = ease(EasingFunction::Linear, row.from, row.to, 0.25);
        EXPECT_EQ(eased.type(), row.expected.type());
        EXPECT_EQ(eased, row.expected);
    }
}

} // namespace
