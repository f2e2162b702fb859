#include "Engine/builtins/trigonometry.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kAngleTag = 11;
constexpr std::uint64_t kXTag = 11;
constexpr std::uint64_t kYTag = 12;
constexpr std::uint64_t kTrigOutputTag = 101;
constexpr std::uint8_t kSubtypeDegrees = 3;

// Multiplied by pi first, then divided by 180 (and back the same way), in this order.
double radians(double degrees) {
    return (degrees * std::numbers::pi) / 180.0;
}

double degrees(double radians) {
    return (radians * 180.0) / std::numbers::pi;
}

double input(const PatchPrototype::State& state, std::uint64_t tag) {
    return static_cast<double>(state.read(tag));
}

} // namespace

void ArctangentPatch::evaluate(State& state) {
    const double y = input(state, kYTag);
    const double x = input(state, kXTag);
    state.write(kTrigOutputTag, Value(degrees(std::atan2(y, x))));
}

// Y is listed first although its tag is the higher one.
Patch ArctangentPatch::prototypePatch() {
    return prototypeRecord("Arctangent",
                           {prototypePort(kYTag, "Y", TypeFloat, 0, Value(0.0)),
                            prototypePort(kXTag, "X", TypeFloat, 0, Value(1.0))},
                           {prototypePort(kTrigOutputTag, "", TypeFloat, kSubtypeDegrees, Value(0.0))},
                           libraryEditorData({"atan2", "atan"}, {}, {kEditorDataLibraryInfoTagUnimportant}));
}

void SinePatch::evaluate(State& state) {
    state.write(kTrigOutputTag, Value(std::sin(radians(input(state, kAngleTag)))));
}

Patch SinePatch::prototypePatch() {
    return prototypeRecord("Sine", {prototypePort(kAngleTag, "Angle", TypeFloat, 0, Value(0.0))},
                           {prototypePort(kTrigOutputTag, "", TypeFloat, 0, Value(0.0))},
                           libraryEditorData({"sin"}, {}, {}));
}

void CosinePatch::evaluate(State& state) {
    state.write(kTrigOutputTag, Value(std::cos(radians(input(state, kAngleTag)))));
}

Patch CosinePatch::prototypePatch() {
    return prototypeRecord("Cosine", {prototypePort(kAngleTag, "Angle", TypeFloat, 0, Value(0.0))},
                           {prototypePort(kTrigOutputTag, "", TypeFloat, 0, Value(1.0))},
                           libraryEditorData({"cos"}, {}, {}));
}

} // namespace kelvo::engine
