#include "Engine/builtins/combiner_patches.h"

#include "Engine/builtins/math_numbers.h"
#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include <type_traits>
#include <utility>
#include <vector>

namespace kelvo::engine {

namespace {

constexpr long long kModeAdd = 1; // "+"; every other number is "="
constexpr std::uint8_t kCombinerSubtypeProgress = 6;

// ---- Blending

// The value kind a CombinerPatch variant blends in; colour blends as vec4.
template <Type T>
using Blended = std::conditional_t<
    T == TypeFloat, double,
    std::conditional_t<T == TypeVec2, FloatVec2,
                       std::conditional_t<T == TypeVec3, FloatVec3,
                                          std::conditional_t<T == TypeVec4, FloatVec4, long long>>>>;

// One rounding per operation, in this order: "+" is v * p, then + s; "=" is v - s, then * p, then + s.
double combine(double start, double value, double progress, bool add) {
    return add ? start + value * progress : start + (value - start) * progress;
}

FloatVec2 combine(const FloatVec2& start, const FloatVec2& value, double progress, bool add) {
    return {combine(start.x, value.x, progress, add), combine(start.y, value.y, progress, add)};
}

FloatVec3 combine(const FloatVec3& start, const FloatVec3& value, double progress, bool add) {
    return {combine(start.x, value.x, progress, add), combine(start.y, value.y, progress, add),
            combine(start.z, value.z, progress, add)};
}

FloatVec4 combine(const FloatVec4& start, const FloatVec4& value, double progress, bool add) {
    return {combine(start.x, value.x, progress, add), combine(start.y, value.y, progress, add),
            combine(start.z, value.z, progress, add), combine(start.w, value.w, progress, add)};
}

// The difference wraps before it becomes a double; the sum truncates toward zero, and one no 64-bit
// integer holds, NaN included, gives the most negative integer.
long long combine(long long start, long long value, double progress, bool add) {
    const long long step = add ? value : wrappingSubtract(value, start);
    return truncateOrMostNegative(static_cast<double>(start) + static_cast<double>(step) * progress);
}

// ---- Prototype records

Port withEditorData(Port port, const PortEditorData& editorData) {
    port.editorData = static_cast<Unstructured::Map>(editorData);
    return port;
}

Port flagged(Port port, bool PortEditorData::*flag) {
    PortEditorData editorData;
    editorData.*flag = true;
    return withEditorData(std::move(port), editorData);
}

// The record both combiners share: Progress, the variant Value, the blend Type (`withMode`), then the
// hidden start, which must stay last as the typed port, and the hidden output. Value, start and output
// are of the pair and share one default.
Patch combinerRecord(Type type, std::uint8_t subtype, const char* startName, bool withMode) {
    const Value defaultValue = Value::defaultValue(type, subtype);
    std::vector<Port> inputs;
    inputs.push_back(
        prototypePort(kCombinerProgressTag, "Progress", TypeFloat, kCombinerSubtypeProgress, Value(0.0)));
    inputs.push_back(flagged(prototypePort(kCombinerValueTag, "Value", type, subtype, defaultValue),
                             &PortEditorData::isVariant));
    if (withMode) {
        inputs.push_back(enumPort(kCombinerTypeTag, "Type", 0, {"=", "+"}));
    }
    inputs.push_back(flagged(prototypePort(kCombinerStartTag, startName, type, subtype, defaultValue),
                             &PortEditorData::hidden));
    std::vector<Port> outputs;
    outputs.push_back(
        flagged(prototypePort(kCombinerOutputTag, "", type, subtype, defaultValue), &PortEditorData::hidden));
    return prototypeRecord("Layer Property Combiner", std::move(inputs), std::move(outputs),
                           libraryEditorData({}, {}, {kEditorDataLibraryInfoTagHidden}));
}

} // namespace

// ---- CombinerPatch

template <Type T, std::uint8_t S> void CombinerPatch::evaluateType(State& state) requires(supports(T, S)) {
    using V = Blended<T>;
    const V start = static_cast<V>(state.read(kCombinerStartTag));
    const V value = static_cast<V>(state.read(kCombinerValueTag));
    const double progress = static_cast<double>(state.read(kCombinerProgressTag));
    const bool add = static_cast<long long>(state.read(kCombinerTypeTag)) == kModeAdd;
    state.write(kCombinerOutputTag, Value(combine(start, value, progress, add)));
}

Patch CombinerPatch::prototypeForPair(Type type, std::uint8_t subtype) {
    return combinerRecord(type, subtype, "Start Value", true);
}

template class PatchMultiPrototype<CombinerPatch>;

// ---- CombinerBasicPatch

void CombinerBasicPatch::switchSlice(State& state) {
    const double progress = static_cast<double>(state.read(kCombinerProgressTag));
    // NaN fails the test and keeps the start.
    state.write(kCombinerOutputTag, state.read(progress >= 0.5 ? kCombinerValueTag : kCombinerStartTag));
}

Patch CombinerBasicPatch::prototypeForPair(Type type, std::uint8_t subtype) {
    return combinerRecord(type, subtype, "Start", false);
}

template class PatchMultiPrototype<CombinerBasicPatch>;

} // namespace kelvo::engine
