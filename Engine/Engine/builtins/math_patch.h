// MathPatch and MathPatchUnary: the class templates of the operator patches. One instance per operator
// tag (an empty type that names the operation) serves every patch of that kind: MathPatch folds its
// operator over two to thirty-two inputs, first to last, and writes the result to output tag 1;
// MathPatchUnary applies its operation to its one input. The arithmetic operators (math_operators.h,
// math_unary.h) and the logic operators are instances of these two templates.
//
// Shape, and why: the value type a patch computes in follows its last input port (PatchMultiPrototype),
// and the operation is bound at compile time for each value type, so an evaluation is one dispatch, one
// read and conversion per input, the arithmetic and one write: no lookup, no allocation for numbers.
//
// What an operator tag provides:
//   static constexpr bool supports(Type, std::uint8_t subtype);  // the pairs it has a variant for
//   MathPatch:      static V step(V accumulator, V next);        // one step of the fold, per value type V
//   MathPatchUnary: static R apply(V input);                     // the operation, per value type V
// A prototype's output default is the operation on zero values (step(0, 0), apply(0)), which is what a
// freshly placed patch computes.
//
// Inputs are addressed by position, not by tag. An input that the patch lacks (a stored document may
// hold fewer ports than the prototype) reads as the zero of the value type, never out of range.
//
// Compile time: include this header only where an operator family is defined or registered. A family
// declares `extern template class MathPatch<its_op>;` and `extern template class
// PatchMultiPrototype<MathPatch<its_op>>;` in its header and instantiates both in its .cpp.

#pragma once

#include "Engine/builtins/patch_multi_prototype.h"
#include "Engine/evaluator/patch_state.h"
#include "Engine/evaluator/slice_batch.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {

// The value type that a variant computes in: double, FloatVec2, FloatVec3, FloatVec4 (vec4 and colour),
// bool, 64-bit integer or text. Only these pairs have one.
template <Type T, std::uint8_t S> struct OperatorValue;
template <std::uint8_t S> struct OperatorValue<TypeFloat, S> { using type = double; };
template <std::uint8_t S> struct OperatorValue<TypeVec2, S> { using type = FloatVec2; };
template <std::uint8_t S> struct OperatorValue<TypeVec3, S> { using type = FloatVec3; };
template <std::uint8_t S> struct OperatorValue<TypeVec4, S> { using type = FloatVec4; };
template <std::uint8_t S> struct OperatorValue<TypeBoolean, S> { using type = bool; };
template <std::uint8_t S> struct OperatorValue<TypeInt, S> { using type = long long; };
template <std::uint8_t S> struct OperatorValue<TypeString, S> { using type = std::string; };
template <Type T, std::uint8_t S> using OperatorValueType = typename OperatorValue<T, S>::type;

// The six variants of the arithmetic operators: float, vec2, vec3, vec4, colour and int.
constexpr bool isArithmeticPair(Type type, std::uint8_t subtype) {
    return (type == TypeFloat || type == TypeVec2 || type == TypeVec3 || type == TypeInt ||
            type == TypeVec4) &&
           (subtype == SubtypeNone || (type == TypeVec4 && subtype == SubtypeColor));
}

inline constexpr std::uint64_t kOperatorOutputTag = 1;

// Input `index` of the evaluated patch in the current slice, converted to V by the lenient conversions of
// Value; the zero of V when the patch has no such input.
template <class V> V readInputAs(const PatchPrototype::State& state, std::size_t index) {
    const MutableArray<EvalPort>& inputs = state.patch.inputs;
    if (index >= inputs.size()) {
        return V{};
    }
    return static_cast<V>(state.read(inputs[index]));
}

// The fold of a MathPatch: step(input 0, input 1), then step(accumulator, input i) for every further
// input in port order. Each input is converted to V on its own.
template <class V, class Op> Value evaluateMultiInputWithAccumulator(const PatchPrototype::State& state) {
    V accumulator = Op::step(readInputAs<V>(state, 0), readInputAs<V>(state, 1));
    const std::size_t count = state.patch.inputs.size();
    for (std::size_t index = 2; index < count; ++index) {
        accumulator = Op::step(std::move(accumulator), readInputAs<V>(state, index));
    }
    return Value(std::move(accumulator));
}

// out[i] = step(a[i], b[i]) over the slices, with the broadcast cases unswitched so that the loops
// vectorize. `out` may be `a`'s data.
template <class V, class Step>
void combineColumns(V* out, std::size_t count, SliceColumn<V> a, SliceColumn<V> b, Step step) {
    if (a.broadcast && b.broadcast) {
        const V value = step(a.data[0], b.data[0]);
        std::fill(out, out + count, value);
    } else if (a.broadcast) {
        const V first = a.data[0];
        for (std::size_t slice = 0; slice < count; ++slice) {
            out[slice] = step(first, b.data[slice]);
        }
    } else if (b.broadcast) {
        const V second = b.data[0];
        for (std::size_t slice = 0; slice < count; ++slice) {
            out[slice] = step(a.data[slice], second);
        }
    } else {
        for (std::size_t slice = 0; slice < count; ++slice) {
            out[slice] = step(a.data[slice], b.data[slice]);
        }
    }
}

// evaluateMultiInputWithAccumulator over every slice at once: the fold of the inputs' columns, a missing
// input reading the zero of V.
template <class V, class Op> bool foldColumns(SliceBatch& batch) {
    V* out = outputColumn<V>(batch, kOperatorOutputTag);
    if (out == nullptr) {
        return true; // the writes would be dropped, and reading changes nothing
    }
    static constexpr V zero{};
    const SliceColumn<V> none{&zero, true};
    const std::size_t count = batch.sliceCount();
    const std::size_t inputs = batch.inputCount();
    const auto step = [](V a, V b) { return Op::step(a, b); };
    if (count == 1 && inputs == 2) {
        out[0] = step(inputColumn<V>(batch, 0).data[0], inputColumn<V>(batch, 1).data[0]);
        return true;
    }
    combineColumns<V>(out, count, inputs > 0 ? inputColumn<V>(batch, 0) : none,
                      inputs > 1 ? inputColumn<V>(batch, 1) : none, step);
    for (std::size_t index = 2; index < inputs; ++index) {
        combineColumns<V>(out, count, SliceColumn<V>{out, false}, inputColumn<V>(batch, index), step);
    }
    return true;
}

// The fold of a single slice of numbers, for MathPatch's number routine; missing inputs read 0.
template <class Op> double foldNumbers(const double* const* inputs, std::size_t count) {
    double accumulator = Op::step(count > 0 ? *inputs[0] : 0.0, count > 1 ? *inputs[1] : 0.0);
    for (std::size_t index = 2; index < count; ++index) {
        accumulator = Op::step(accumulator, *inputs[index]);
    }
    return accumulator;
}

template <class Op> class MathPatch final : public PatchMultiPrototype<MathPatch<Op>> {
  public:
    using State = PatchPrototype::State;

    // A vec4 of another subtype selects mat4 and a boolean of another subtype int, which an operator
    // supports or not like any other pair.
    static constexpr SubtypeFallback subtypeFallback = SubtypeFallback::NextType;
    static constexpr bool supports(Type type, std::uint8_t subtype) { return Op::supports(type, subtype); }

    // `name` is not copied: it must outlive the object (the registration passes a literal).
    MathPatch(const char* name, std::vector<std::string> aliases, std::vector<std::string> hotkeys,
              std::vector<std::string> tags)
        : name_(name), aliases_(std::move(aliases)), hotkeys_(std::move(hotkeys)), tags_(std::move(tags)) {}

    template <Type T, std::uint8_t S>
    requires(supports(T, S)) void evaluateType(State& state) const {
        state.write(kOperatorOutputTag,
                    evaluateMultiInputWithAccumulator<OperatorValueType<T, S>, Op>(state));
    }

    // Numbers, integers and truth values fold column by column; the other value types go slice by slice.
    bool evaluatesInBatches() const override { return true; }
    bool evaluateBatch(SliceBatch& batch) override {
        switch (evaluationSlot(batch.typedType(), batch.typedSubtype(), subtypeFallback)) {
        case evaluationSlot(TypeFloat, SubtypeNone, SubtypeFallback::Nothing):
            return batchFor<TypeFloat, SubtypeNone>(batch);
        case evaluationSlot(TypeInt, SubtypeNone, SubtypeFallback::Nothing):
            return batchFor<TypeInt, SubtypeNone>(batch);
        case evaluationSlot(TypeBoolean, SubtypeNone, SubtypeFallback::Nothing):
            return batchFor<TypeBoolean, SubtypeNone>(batch);
        case evaluationSlot(TypeBoolean, SubtypePulse, SubtypeFallback::Nothing):
            return batchFor<TypeBoolean, SubtypePulse>(batch);
        default:
            return false;
        }
    }
    PatchPrototype::NumberRoutine numberRoutine(Type type, std::uint8_t subtype) const override {
        if constexpr (supports(TypeFloat, SubtypeNone)) {
            if (evaluationSlot(type, subtype, subtypeFallback) ==
                evaluationSlot(TypeFloat, SubtypeNone, SubtypeFallback::Nothing)) {
                PatchPrototype::NumberRoutine routine{&foldNumbers<Op>, kOperatorOutputTag};
                if constexpr (requires { Op::numberBinary; }) {
                    routine.binary = Op::numberBinary;
                }
                return routine;
            }
        }
        return {};
    }

    // Two untagged inputs of the pair, one output of the computed type (a colour computes a plain vec4).
    template <Type T, std::uint8_t S>
    requires(supports(T, S)) std::optional<Patch> prototypeByType()
    const {
        using V = OperatorValueType<T, S>;
        return PatchPrototype::binary_prototype(name_, kOperatorOutputTag, Value(Op::step(V{}, V{})), T, S,
                                                KelvoType<V>(), aliases_, hotkeys_, tags_);
    }

  private:
    // The pair's fold, or false (slice by slice) for a pair without an evaluation.
    template <Type T, std::uint8_t S> static bool batchFor(SliceBatch& batch) {
        if constexpr (supports(T, S)) {
            return foldColumns<OperatorValueType<T, S>, Op>(batch);
        } else {
            return false;
        }
    }

    const char* name_;
    std::vector<std::string> aliases_;
    std::vector<std::string> hotkeys_;
    std::vector<std::string> tags_;
};

template <class Op> class MathPatchUnary final : public PatchMultiPrototype<MathPatchUnary<Op>> {
  public:
    using State = PatchPrototype::State;

    static constexpr SubtypeFallback subtypeFallback = SubtypeFallback::NextType;
    static constexpr bool supports(Type type, std::uint8_t subtype) { return Op::supports(type, subtype); }

    // `name` is not copied: it must outlive the object (the registration passes a literal).
    MathPatchUnary(const char* name, std::vector<std::string> aliases, std::vector<std::string> hotkeys,
                   std::vector<std::string> tags)
        : name_(name), aliases_(std::move(aliases)), hotkeys_(std::move(hotkeys)), tags_(std::move(tags)) {}

    // The value comes from the first input, whatever the last one (which chose the variant) is.
    template <Type T, std::uint8_t S>
    requires(supports(T, S)) void evaluateType(State& state) const {
        using V = OperatorValueType<T, S>;
        state.write(kOperatorOutputTag, Value(Op::apply(readInputAs<V>(state, 0))));
    }

    template <Type T, std::uint8_t S>
    requires(supports(T, S)) std::optional<Patch> prototypeByType()
    const {
        using V = OperatorValueType<T, S>;
        using R = decltype(Op::apply(V{}));
        return PatchPrototype::unary_prototype(name_, kOperatorOutputTag, Value(Op::apply(V{})), T, S,
                                               KelvoType<R>(), aliases_, hotkeys_, tags_);
    }

  private:
    const char* name_;
    std::vector<std::string> aliases_;
    std::vector<std::string> hotkeys_;
    std::vector<std::string> tags_;
};

} // namespace kelvo::engine
