#include "Engine/builtins/clip_equals.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kClipValueTag = 1;
constexpr std::uint64_t kMinTag = 2;
constexpr std::uint64_t kMaxTag = 3;

constexpr std::uint64_t kFirstTag = 1;
constexpr std::uint64_t kSecondTag = 2;
constexpr std::uint64_t kToleranceTag = 3;

constexpr std::uint64_t kClipOutputTag = 100;

} // namespace

void ClipPatch::evaluate(State& state) {
    const double value = static_cast<double>(state.read(kClipValueTag));
    const double min = static_cast<double>(state.read(kMinTag));
    const double max = static_cast<double>(state.read(kMaxTag));
    const double belowMax = max < value ? max : value;
    state.write(kClipOutputTag, Value(belowMax > min ? belowMax : min));
}

Patch ClipPatch::prototypePatch() {
    return prototypeRecord("Clip",
                           {prototypePort(kClipValueTag, "Value", TypeFloat, 0, Value(0.0)),
                            prototypePort(kMinTag, "Min", TypeFloat, 0, Value(0.0)),
                            prototypePort(kMaxTag, "Max", TypeFloat, 0, Value(1.0))},
                           {prototypePort(kClipOutputTag, "", TypeFloat, 0, Value(0.0))},
                           libraryEditorData({"Clamp", "Range"}, {}, {}));
}

void CompareEqualsApproxPatch::evaluate(State& state) {
    const double first = static_cast<double>(state.read(kFirstTag));
    const double second = static_cast<double>(state.read(kSecondTag));
    const double tolerance = static_cast<double>(state.read(kToleranceTag));
    const double difference = std::fabs(first - second);
    const double bound = tolerance + std::numeric_limits<double>::epsilon();
    state.write(kClipOutputTag, Value(bound >= difference));
}

Patch CompareEqualsApproxPatch::prototypePatch() {
    return prototypeRecord(
        "Equals",
        {prototypePort(kFirstTag, "First Value", TypeFloat, 0, Value(0.0)),
         prototypePort(kSecondTag, "Second Value", TypeFloat, 0, Value(0.0)),
         prototypePort(kToleranceTag, "Tolerance", TypeFloat, 0, Value(0.0))},
        {prototypePort(kClipOutputTag, "", TypeBoolean, 0, Value(true))},
        libraryEditorData({kEditorDataLibraryInfoAliasMath, kEditorDataLibraryInfoAliasConditional}, {"e"},
                          {kEditorDataLibraryInfoTagImportant}));
}

} // namespace kelvo::engine
