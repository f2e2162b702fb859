#include "Engine/builtins/typed_loop_patches.h"

#include "Engine/builtins/loop_patches.h"
#include "Engine/builtins/math_numbers.h"
#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/type_names.h"
#include "Base/unstructured.h"
#include "Base/value_budget.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelvo::engine {

namespace {

constexpr std::uint8_t kTypedSubtypeLoopIndex = 1; // with TypeInt

// Loop Builder
constexpr std::uint64_t kBuilderIndexTag = 100;
constexpr std::uint64_t kBuilderValuesTag = 101;
constexpr std::size_t kBuilderPrototypeInputs = 5;
constexpr std::int64_t kBuilderMinInputs = 1;
constexpr std::int64_t kBuilderMaxInputs = 32;

// Running Total, Loop Filter, Loop Select and Loop to Array
constexpr std::uint64_t kInputTag = 100;
constexpr std::uint64_t kSecondInputTag = 200; // Include, Index Loop
constexpr std::uint64_t kTypedOutputTag = 1000;

// The variant port: the one whose type tells the kind's prototypes apart, with the pair's default.
Port variantInput(std::uint64_t tag, std::string name, Type type, std::uint8_t subtype) {
    Port port = prototypePort(tag, std::move(name), type, subtype, Value::defaultValue(type, subtype));
    PortEditorData editorData;
    editorData.isVariant = true;
    port.editorData = static_cast<Unstructured::Map>(editorData);
    return port;
}

// Running Total's arithmetic per representation.
double sum(double a, double b) {
    return a + b;
}
FloatVec2 sum(const FloatVec2& a, const FloatVec2& b) {
    return {a.x + b.x, a.y + b.y};
}
FloatVec3 sum(const FloatVec3& a, const FloatVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
FloatVec4 sum(const FloatVec4& a, const FloatVec4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
long long sum(long long a, long long b) {
    return wrappingAdd(a, b);
}

// Each element as the routine's number: ints as counts and indices are read, the rest by Value.
template <class Number> Number asNumber(const Value& element) {
    if constexpr (std::is_same_v<Number, long long>) {
        return loopInteger(element);
    } else {
        return static_cast<Number>(element);
    }
}

// Each element is converted just before it is added, so the last one is converted for nothing: it is
// added into no output element, and conversions have no side effects.
template <class Number> void writeRunningTotal(PatchPrototype::State& state) {
    const std::vector<Value>& input = state.readLoop(kInputTag);
    if (input.empty()) {
        state.write(kTypedOutputTag, Value(Number{}));
        return;
    }
    std::vector<Value> totals;
    totals.reserve(input.size());
    Number total{};
    for (const Value& element : input) {
        totals.emplace_back(total);
        total = sum(total, asNumber<Number>(element));
    }
    state.writeLoop(kTypedOutputTag, std::move(totals));
}

} // namespace

// ---- Loop Builder

bool LoopBuilderPatch::loopAware() {
    return true;
}

void LoopBuilderPatch::buildLoop(State& state) {
    // Each input gives the first element of its loop (float 0.0 for an empty one), clamped only on a
    // bounded float port and never converted to the patch's type.
    const std::size_t count = state.patch.inputs.size();
    std::vector<Value> values;
    std::vector<Value> indices;
    values.reserve(count);
    indices.reserve(count);
    for (std::size_t at = 0; at < count; ++at) {
        values.push_back(state.read(state.patch.inputs[at]));
        indices.emplace_back(static_cast<long long>(at));
    }
    state.writeLoop(kBuilderValuesTag, std::move(values));
    state.writeLoop(kBuilderIndexTag, std::move(indices));
}

Patch LoopBuilderPatch::prototypeForPair(Type type, std::uint8_t subtype) {
    const Value defaultValue = Value::defaultValue(type, subtype);
    const std::vector<Port> inputs(kBuilderPrototypeInputs,
                                   prototypePort(0, "", type, subtype, defaultValue));
    Port index = prototypePort(kBuilderIndexTag, "Index", TypeInt, kTypedSubtypeLoopIndex, Value());
    TypeInfo valueType;
    valueType.type = type;
    valueType.subtype = subtype;
    Port values =
        prototypePort(kBuilderValuesTag, portNameForTypeInfo(valueType, true), type, subtype, defaultValue);
    PatchEditorData editorData;
    editorData.libraryInfo.tags = {kEditorDataLibraryInfoTagImportant};
    editorData.inputCount = {kBuilderMinInputs, kBuilderMaxInputs};
    return prototypeRecord("Loop Builder", inputs, {index, values},
                           static_cast<Unstructured::Map>(editorData));
}

// ---- Running Total

bool LoopSumPatch::loopAware() {
    return true;
}

template <Type T, std::uint8_t S> void LoopSumPatch::evaluateType(State& state) requires(supports(T, S)) {
    // The colour routine sums exactly as vec4 does: from a zero of alpha 0, alpha summed too.
    if constexpr (T == TypeFloat) {
        writeRunningTotal<double>(state);
    } else if constexpr (T == TypeVec2) {
        writeRunningTotal<FloatVec2>(state);
    } else if constexpr (T == TypeVec3) {
        writeRunningTotal<FloatVec3>(state);
    } else if constexpr (T == TypeVec4) {
        writeRunningTotal<FloatVec4>(state);
    } else {
        writeRunningTotal<long long>(state);
    }
}

Patch LoopSumPatch::prototypeForPair(Type type, std::uint8_t subtype) {
    Port input = variantInput(kInputTag, "Input", type, subtype);
    Port total = prototypePort(kTypedOutputTag, "", type, subtype, Value::defaultValue(type, subtype));
    return prototypeRecord("Running Total", {input}, {total});
}

// ---- Loop Filter

bool LoopFilterPatch::loopAware() {
    return true;
}

void LoopFilterPatch::filterLoop(State& state) {
    const std::vector<Value>& input = state.readLoop(kInputTag);
    const std::vector<Value>& include = state.readLoop(kSecondInputTag);
    std::vector<Value> result;
    // Without counts every element counts 0.
    if (!include.empty()) {
        result.reserve(input.size()); // the usual counts are 1 and 0
        const std::size_t limit = std::max(input.size(), kLoopFilterMaxLength);
        for (std::size_t at = 0; at < input.size() && result.size() < limit; ++at) {
            const long long count = loopInteger(include[at % include.size()]);
            if (count <= 0) {
                continue;
            }
            const auto repeats = static_cast<std::size_t>(std::min<long long>(count, LoopMaxCount));
            const std::size_t copies = std::min(repeats, limit - result.size());
            result.insert(result.end(), copies, input[at]);
        }
    }
    state.writeLoop(kTypedOutputTag, std::move(result));
}

Patch LoopFilterPatch::prototypeForPair(Type type, std::uint8_t subtype) {
    Port input = variantInput(kInputTag, "Input", type, subtype);
    Port include = prototypePort(kSecondInputTag, "Include", TypeInt, SubtypeNone, Value(1LL));
    Port output = prototypePort(kTypedOutputTag, "", type, subtype, Value::defaultValue(type, subtype));
    return prototypeRecord("Loop Filter", {input, include}, {output});
}

// ---- Loop Select

bool LoopSelectPatch::loopAware() {
    return true;
}

void LoopSelectPatch::selectLoop(State& state) {
    const std::vector<Value>& input = state.readLoop(kInputTag);
    const std::vector<Value>& indices = state.readLoop(kSecondInputTag);
    std::vector<Value> result;
    result.reserve(indices.size());
    for (const Value& index : indices) {
        // The remainder of the unsigned number: -1 picks the last of four elements but the first of three.
        const auto position = static_cast<std::uint64_t>(loopInteger(index));
        result.push_back(input.empty() ? nullValue() : input[position % input.size()]);
    }
    state.writeLoop(kTypedOutputTag, std::move(result));
}

Patch LoopSelectPatch::prototypeForPair(Type type, std::uint8_t subtype) {
    Port input = variantInput(kInputTag, "Input", type, subtype);
    Port indices = prototypePort(kSecondInputTag, "Index Loop", TypeInt, SubtypeNone, Value(0LL));
    Port output = prototypePort(kTypedOutputTag, "", type, subtype, Value::defaultValue(type, subtype));
    return prototypeRecord("Loop Select", {input, indices}, {output});
}

// ---- Loop to Array

bool LoopToArrayPatch::loopAware() {
    return true;
}

void LoopToArrayPatch::gatherLoop(State& state) {
    // The tree form follows each element's own kind, not the port's type.
    const std::vector<Value>& loop = state.readLoop(kInputTag);
    TreeTally tally;
    for (const Value& element : loop) {
        tally.add(element);
    }
    if (const BudgetExcess excess = tally.excess(); excess != BudgetExcess::None) {
        state.keepPreviousOverBudget(kTypedOutputTag, excess);
        return;
    }
    Unstructured::Array array;
    array.reserve(loop.size());
    for (const Value& element : loop) {
        array.push_back(element.asUnstructured());
    }
    state.write(kTypedOutputTag, Value(Unstructured(std::move(array))));
}

Patch LoopToArrayPatch::prototypeForPair(Type type, std::uint8_t subtype) {
    Port loop = variantInput(kInputTag, "Loop", type, subtype);
    Port array =
        prototypePort(kTypedOutputTag, "Array", TypeUnstructured, SubtypeNone, Value(Unstructured::Array{}));
    return prototypeRecord("Loop to Array", {loop}, {array});
}

template class PatchMultiPrototype<LoopBuilderPatch>;
template class PatchMultiPrototype<LoopSumPatch>;
template class PatchMultiPrototype<LoopFilterPatch>;
template class PatchMultiPrototype<LoopSelectPatch>;
template class PatchMultiPrototype<LoopToArrayPatch>;

} // namespace kelvo::engine
