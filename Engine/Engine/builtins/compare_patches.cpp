#include "Engine/builtins/compare_patches.h"

#include "Engine/evaluator/patch_state.h"

#include "Base/path.h"
#include "Base/unstructured.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace kelvo::engine {

namespace {

// The kind a pair compares in.
template <Type T, std::uint8_t S> struct CompareKind;
template <std::uint8_t S> struct CompareKind<TypeFloat, S> { using type = double; };
template <std::uint8_t S> struct CompareKind<TypeVec2, S> { using type = FloatVec2; };
template <std::uint8_t S> struct CompareKind<TypeVec3, S> { using type = FloatVec3; };
template <std::uint8_t S> struct CompareKind<TypeVec4, S> { using type = FloatVec4; };
template <std::uint8_t S> struct CompareKind<TypeMat4, S> { using type = FloatMat4; };
template <std::uint8_t S> struct CompareKind<TypeBoolean, S> { using type = bool; };
template <std::uint8_t S> struct CompareKind<TypeInt, S> { using type = long long; };
template <std::uint8_t S> struct CompareKind<TypeImage, S> { using type = unsigned long long; };
template <std::uint8_t S> struct CompareKind<TypeVideo, S> { using type = unsigned long long; };
template <std::uint8_t S> struct CompareKind<TypeSound, S> { using type = unsigned long long; };
template <std::uint8_t S> struct CompareKind<TypeModel, S> { using type = unsigned long long; };
template <std::uint8_t S> struct CompareKind<TypePath, S> { using type = Path; };
template <std::uint8_t S> struct CompareKind<TypeString, S> { using type = std::string; };
template <std::uint8_t S> struct CompareKind<TypeUnstructured, S> { using type = Unstructured; };
template <Type T, std::uint8_t S> using CompareKindType = typename CompareKind<T, S>::type;

template <class V> V convert(const Value& value) {
    if constexpr (std::is_same_v<V, Unstructured>) {
        return Unstructured(value);
    } else {
        return static_cast<V>(value);
    }
}

// Matrices are equal only when their bytes are: -0.0 differs from 0.0 and a NaN equals the same NaN.
bool holds(eq_op, const FloatMat4& a, const FloatMat4& b) {
    return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}
template <class V> bool holds(eq_op, const V& a, const V& b) {
    return a == b;
}

// Booleans order false before true; doubles by IEEE 754, so a NaN holds no relation.
template <class V> bool holds(gt_op, const V& a, const V& b) {
    if constexpr (std::is_same_v<V, bool>) {
        return a && !b;
    } else {
        return a > b;
    }
}
template <class V> bool holds(lt_op, const V& a, const V& b) {
    if constexpr (std::is_same_v<V, bool>) {
        return !a && b;
    } else {
        return a < b;
    }
}
template <class V> bool holds(gteq_op, const V& a, const V& b) {
    if constexpr (std::is_same_v<V, bool>) {
        return !(!a && b);
    } else {
        return a >= b;
    }
}
template <class V> bool holds(lteq_op, const V& a, const V& b) {
    if constexpr (std::is_same_v<V, bool>) {
        return !(a && !b);
    } else {
        return a <= b;
    }
}

} // namespace

template <class V, class Op> Value evaluateEquals(const PatchPrototype::State& state) {
    const MutableArray<EvalPort>& inputs = state.patch.inputs;
    const std::size_t count = inputs.size();
    if (count < 2) {
        return Value(false);
    }
    V previous = convert<V>(state.read(inputs[0]));
    for (std::size_t index = 1; index < count; ++index) {
        V current = convert<V>(state.read(inputs[index]));
        if (!holds(Op{}, previous, current)) {
            return Value(false);
        }
        previous = std::move(current);
    }
    return Value(true);
}

namespace {

// evaluateEquals over every slice at once.
template <class V, class Op> bool compareColumns(SliceBatch& batch) {
    const std::size_t inputs = batch.inputCount();
    if (inputs < 2) {
        return true; // the output keeps what it holds
    }
    bool* out = outputColumn<bool>(batch, kCompareOutputTag);
    if (out == nullptr) {
        return true;
    }
    const std::size_t count = batch.sliceCount();
    SliceColumn<V> previous = inputColumn<V>(batch, 0);
    std::fill(out, out + count, true);
    for (std::size_t index = 1; index < inputs; ++index) {
        const SliceColumn<V> current = inputColumn<V>(batch, index);
        for (std::size_t slice = 0; slice < count; ++slice) {
            out[slice] = out[slice] && holds(Op{}, previous[slice], current[slice]);
        }
        previous = current;
    }
    return true;
}

} // namespace

template <class Op> bool ComparePatch<Op>::evaluateBatch(SliceBatch& batch) {
    using Self = ComparePatch<Op>;
    switch (evaluationSlot(batch.typedType(), batch.typedSubtype(), subtypeFallback)) {
    case evaluationSlot(TypeFloat, SubtypeNone, SubtypeFallback::Nothing):
        return compareColumns<double, Op>(batch);
    case evaluationSlot(TypeInt, SubtypeNone, SubtypeFallback::Nothing):
        return compareColumns<long long, Op>(batch);
    case evaluationSlot(TypeBoolean, SubtypeNone, SubtypeFallback::Nothing):
        if constexpr (Self::evaluates(TypeBoolean, SubtypeNone)) {
            return compareColumns<bool, Op>(batch);
        }
        return false;
    case evaluationSlot(TypeBoolean, SubtypePulse, SubtypeFallback::Nothing):
        if constexpr (Self::evaluates(TypeBoolean, SubtypePulse)) {
            return compareColumns<bool, Op>(batch);
        }
        return false;
    default:
        return false;
    }
}

template <class Op>
ComparePatch<Op>::ComparePatch(const char* name, std::vector<std::string> aliases,
                               std::vector<std::string> hotkeys, std::vector<std::string> tags)
    : name_(name), aliases_(std::move(aliases)), hotkeys_(std::move(hotkeys)), tags_(std::move(tags)) {}

template <class Op> void ComparePatch<Op>::evaluate(State& state) {
    if constexpr (isEquality) {
        const MutableArray<EvalPort>& inputs = state.patch.inputs;
        if (inputs.size() != 0) {
            const TypeInfo& typeInfo = inputs[inputs.size() - 1].typeInfo;
            if (typeInfo.type == TypeVec4 && typeInfo.subtype != SubtypeNone &&
                typeInfo.subtype != SubtypeColor) {
                evaluateType<TypeVec4, SubtypeNone>(state);
                return;
            }
        }
    }
    PatchMultiPrototype<ComparePatch<Op>>::evaluate(state);
}

template <class Op>
template <Type T, std::uint8_t S>
void ComparePatch<Op>::evaluateType(State& state) const requires(evaluates(T, S)) {
    // Too few inputs to compare: the output keeps what it holds.
    if (state.patch.inputs.size() < 2) {
        return;
    }
    state.write(kCompareOutputTag, evaluateEquals<CompareKindType<T, S>, Op>(state));
}

template <class Op>
template <Type T, std::uint8_t S>
std::optional<Patch> ComparePatch<Op>::prototypeByType() const requires(supports(T, S)) {
    using V = CompareKindType<T, S>;
    const V zero = convert<V>(Value::defaultValue(T));
    return PatchPrototype::binary_prototype(name_, kCompareOutputTag, Value(holds(Op{}, zero, zero)), T, S,
                                            KelvoType<bool>(), aliases_, hotkeys_, tags_);
}

template class PatchMultiPrototype<ComparePatch<eq_op>>;
template class PatchMultiPrototype<ComparePatch<gt_op>>;
template class PatchMultiPrototype<ComparePatch<lt_op>>;
template class PatchMultiPrototype<ComparePatch<gteq_op>>;
template class PatchMultiPrototype<ComparePatch<lteq_op>>;
template class ComparePatch<eq_op>;
template class ComparePatch<gt_op>;
template class ComparePatch<lt_op>;
template class ComparePatch<gteq_op>;
template class ComparePatch<lteq_op>;

} // namespace kelvo::engine
