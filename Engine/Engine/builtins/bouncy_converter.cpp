#include "Engine/builtins/bouncy_converter.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kBouncinessTag = 101;
constexpr std::uint64_t kSpeedTag = 102;
constexpr std::uint64_t kFrictionTag = 1;
constexpr std::uint64_t kTensionTag = 2;

// One piece of the no-bounce friction, summed in this order: the rounding of its last bits is part of
// every spring's trajectory.
double cubic(double t, double cube, double square, double linear, double constant) {
    return linear * t + (square * (t * t) + cube * std::pow(t, 3.0)) + constant;
}

// The nearest single-precision number, as a double. Magnitudes beyond the float range round to an
// infinity, as the hardware conversion does (the language leaves that conversion undefined).
double toSinglePrecision(double x) {
    constexpr double kFirstBeyondFloat = 0x1.ffffffp127; // FLT_MAX plus half a unit in the last place
    if (std::fabs(x) >= kFirstBeyondFloat) {
        return std::copysign(std::numeric_limits<double>::infinity(), x);
    }
    return static_cast<double>(static_cast<float>(x));
}

} // namespace

double b3_nobounce(double t) {
    if (t <= 18.0) {
        return cubic(t, 0.0007, -0.031, 0.64, 1.28);
    }
    if (t > 18.0 && t <= 44.0) {
        return cubic(t, 0.000044, -0.006, 0.36, 2.0);
    }
    if (t > 44.0) {
        return cubic(t, 0.00000045, -0.000332, 0.1078, 5.84);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

void bouncy3Settings(double speed, double bounciness, double& friction, double& tension) {
    const double t = ((speed / 1.7) / 20.0) * 199.5 + 0.5;
    const double noBounce = b3_nobounce(t);
    const double b = ((bounciness / 1.7) / 20.0) * 0.8;
    const double q = 2.0 * b - b * b;
    const double f = (1.0 - q) * noBounce + q * 0.01;
    tension = toSinglePrecision(((t - 30.0) / 50.0) * 181.0 + 194.0);
    friction = toSinglePrecision(((f - 8.0) * 0.5) * 6.0 + 25.0);
}

void BouncyConverterPatch::evaluate(State& state) {
    const double bounciness = static_cast<double>(state.read(kBouncinessTag));
    const double speed = static_cast<double>(state.read(kSpeedTag));
    double friction = 0.0;
    double tension = 0.0;
    bouncy3Settings(speed, bounciness, friction, tension);
    state.write(kFrictionTag, Value(friction));
    state.write(kTensionTag, Value(tension));
}

// The output defaults are fixed numbers, not the conversion of the input defaults.
Patch BouncyConverterPatch::prototypePatch() {
    return prototypeRecord("Bouncy Converter",
                           {prototypePort(kBouncinessTag, "Bounciness", TypeFloat, 0, Value(5.0)),
                            prototypePort(kSpeedTag, "Speed", TypeFloat, 0, Value(10.0))},
                           {prototypePort(kFrictionTag, "Friction", TypeFloat, 0, Value(16.04479)),
                            prototypePort(kTensionTag, "Tension", TypeFloat, 0, Value(193.41441))},
                           libraryEditorData({}, {}, {kEditorDataLibraryInfoTagUnimportant}));
}

} // namespace kelvo::engine
