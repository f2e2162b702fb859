#include "Engine/builtins/transition.h"

#include "Engine/builtins/math_numbers.h"
#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include <vector>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kProgressTag = 1;
constexpr std::uint64_t kStartTag = 2;
constexpr std::uint64_t kEndTag = 3;
constexpr std::uint64_t kOutputTag = 100;
constexpr std::uint8_t kSubtypeProgress = 6;

// Difference first, then the product, then the sum.
double blend(double start, double end, double progress) {
    return (end - start) * progress + start;
}

FloatVec2 blend(const FloatVec2& start, const FloatVec2& end, double progress) {
    return {blend(start.x, end.x, progress), blend(start.y, end.y, progress)};
}

FloatVec3 blend(const FloatVec3& start, const FloatVec3& end, double progress) {
    return {blend(start.x, end.x, progress), blend(start.y, end.y, progress),
            blend(start.z, end.z, progress)};
}

FloatVec4 blend(const FloatVec4& start, const FloatVec4& end, double progress) {
    return {blend(start.x, end.x, progress), blend(start.y, end.y, progress), blend(start.z, end.z, progress),
            blend(start.w, end.w, progress)};
}

long long blend(long long start, long long end, double progress) {
    long long exact = 0;
    // A difference beyond the integer range is taken in double rather than wrapped.
    const double difference = __builtin_sub_overflow(end, start, &exact)
                                  ? static_cast<double>(end) - static_cast<double>(start)
                                  : static_cast<double>(exact);
    return truncateSaturating(difference * progress + static_cast<double>(start));
}

} // namespace

template <Type T, std::uint8_t S>
void TransitionPatch::evaluateType(State& state) const requires(supports(T, S)) {
    using V = OperatorValueType<T, S>;
    const double progress = static_cast<double>(state.read(kProgressTag));
    const V start = static_cast<V>(state.read(kStartTag));
    const V end = static_cast<V>(state.read(kEndTag));
    state.write(kOutputTag, Value(blend(start, end, progress)));
}

Patch TransitionPatch::prototypeForPair(Type type, std::uint8_t subtype) {
    PortEditorData startEditorData;
    startEditorData.passthroughForPortTag = kOutputTag;
    Port start = prototypePort(kStartTag, "Start", type, subtype, Value::defaultValue(type, subtype));
    start.editorData = static_cast<Unstructured::Map>(startEditorData);

    std::vector<Port> inputs;
    inputs.push_back(prototypePort(kProgressTag, "Progress", TypeFloat, kSubtypeProgress, Value(0.0)));
    inputs.push_back(std::move(start));
    // A float in every variant; each reads it as its own kind (1, (1, 1), ... , opaque white).
    inputs.push_back(prototypePort(kEndTag, "End", type, subtype, Value(1.0)));
    return prototypeRecord(
        "Transition", std::move(inputs),
        {prototypePort(kOutputTag, "", type, subtype, Value::defaultValue(type, subtype))},
        libraryEditorData({"Interpolate", "Lerp"}, {"t"}, {kEditorDataLibraryInfoTagImportant}));
}

template class PatchMultiPrototype<TransitionPatch>;

} // namespace kelvo::engine
