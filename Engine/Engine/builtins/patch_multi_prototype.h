// PatchMultiPrototype<Derived>: the base of every builtin kind that serves several value types with one
// object. A patch's value type is the TypeInfo of its typed port, the last of its inputs (float, subtype 0,
// when it has none); evaluate() picks the kind's routine for that (Type, subtype) pair, and
// prototypePatches() gathers one prototype per pair in one fixed order, so the editor's library lists
// every typed family alike.
//
// Why this shape: the pairs a kind handles are known when it is compiled, so the dispatch is a switch on
// two bytes and one indirect call through a table built at compile time; it allocates nothing and
// consults no map or string. The typed port is read afresh each time because the port's type may change
// with any graph change and the read is cheaper than any cache check.
//
// How a kind uses it (the kind derives from PatchMultiPrototype<Kind>, naming itself):
//
//   class MyPatch final : public PatchMultiPrototype<MyPatch> {
//     public:
//       // Pairs with a prototype. Required. Called in constant expressions.
//       static constexpr bool supports(Type type, std::uint8_t subtype);
//       // Pairs with an evaluation. Optional: by default the pairs of `supports`.
//       static constexpr bool evaluates(Type type, std::uint8_t subtype);
//       // What another subtype of vec4 or boolean selects. Optional: by default SubtypeFallback::Nothing.
//       static constexpr SubtypeFallback subtypeFallback = SubtypeFallback::NextType;
//
//       // One instance per pair that `evaluates` admits; it is never instantiated for another pair, so
//       // it may be constrained or may not compile there. Static or not, const or not.
//       template <Type T, std::uint8_t S> void evaluateType(PatchPrototype::State& state);
//       // One instance per pair that `supports` admits (model is never asked: it has no place in
//       // kPrototypePairOrder); an empty result adds no prototype. Static or not.
//       template <Type T, std::uint8_t S>
//       static std::optional<Patch> prototypeByType() requires(supports(T, S));
//   };
//
// Only the pairs of kEvaluationPairs can be selected: (0,0) (1,0) (2,0) (3,0) (3,4) (4,0) (5,0) (5,1)
// (6,0) (7,0) (8,0) (9,0) (10,0) (11,0) (12,0) (13,0) (13,1). Float, vec2, vec3, mat4, int and the media,
// path, string and model types ignore the port's subtype. vec4, boolean and unstructured compare it with
// their two subtypes; any other subtype selects nothing, or, with SubtypeFallback::NextType, vec4 selects
// mat4 and boolean selects int (unstructured still nothing). A Type above 13 selects nothing. A selected
// pair that `evaluates` rejects does nothing: no read, no write.
//
// Compile time: include this header only where a kind is defined. A kind whose routines live in its .cpp
// declares `extern template class PatchMultiPrototype<Kind>;` after the class and instantiates it
// (`template class PatchMultiPrototype<Kind>;`) in the .cpp, so only that file sees the routines.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kelvo::engine {

// A value type with its subtype, as a compile-time key of the per-type routines and prototypes.
struct TypePair {
    Type type = TypeFloat;
    std::uint8_t subtype = SubtypeNone;
    bool operator==(const TypePair&) const = default;
};

// What a vec4 port whose subtype is neither 0 nor colour, or a boolean port whose subtype is neither 0 nor
// pulse, selects.
enum class SubtypeFallback : std::uint8_t {
    Nothing,  // no routine runs
    NextType, // the routine of the next Type: mat4 for vec4, int for boolean
};

// Every pair a dispatch can select, indexed by evaluation slot.
inline constexpr std::array<TypePair, 17> kEvaluationPairs = {{
    {TypeFloat, SubtypeNone},
    {TypeVec2, SubtypeNone},
    {TypeVec3, SubtypeNone},
    {TypeVec4, SubtypeNone},
    {TypeVec4, SubtypeColor},
    {TypeMat4, SubtypeNone},
    {TypeBoolean, SubtypeNone},
    {TypeBoolean, SubtypePulse},
    {TypeInt, SubtypeNone},
    {TypeImage, SubtypeNone},
    {TypeVideo, SubtypeNone},
    {TypeSound, SubtypeNone},
    {TypePath, SubtypeNone},
    {TypeString, SubtypeNone},
    {TypeModel, SubtypeNone},
    {TypeUnstructured, SubtypeNone},
    {TypeUnstructured, SubtypeLayer},
}};

// The slot that selects no routine.
inline constexpr std::uint8_t kNoEvaluationSlot = kEvaluationPairs.size();

// The order in which every typed kind lists its prototypes: by Type, except that the two unstructured
// pairs come before string. Documents and the editor's library depend on it. Model has no place: no kind
// offers a model prototype.
inline constexpr std::array<TypePair, 16> kPrototypePairOrder = {{
    {TypeFloat, SubtypeNone},
    {TypeVec2, SubtypeNone},
    {TypeVec3, SubtypeNone},
    {TypeVec4, SubtypeNone},
    {TypeVec4, SubtypeColor},
    {TypeMat4, SubtypeNone},
    {TypeBoolean, SubtypeNone},
    {TypeBoolean, SubtypePulse},
    {TypeInt, SubtypeNone},
    {TypeImage, SubtypeNone},
    {TypeVideo, SubtypeNone},
    {TypeSound, SubtypeNone},
    {TypePath, SubtypeNone},
    {TypeUnstructured, SubtypeNone},
    {TypeUnstructured, SubtypeLayer},
    {TypeString, SubtypeNone},
}};

// True for the 16 pairs of kPrototypePairOrder: the set that the splitter-evaluated kinds support.
constexpr bool isPrototypePair(Type type, std::uint8_t subtype) {
    for (const TypePair& pair : kPrototypePairOrder) {
        if (pair.type == type && pair.subtype == subtype) {
            return true;
        }
    }
    return false;
}

// The evaluation slot (index into kEvaluationPairs) that a typed port of that Type and subtype selects,
// or kNoEvaluationSlot.
constexpr std::uint8_t evaluationSlot(Type type, std::uint8_t subtype, SubtypeFallback fallback) {
    const bool next = fallback == SubtypeFallback::NextType;
    switch (type) {
    case TypeFloat:
        return 0;
    case TypeVec2:
        return 1;
    case TypeVec3:
        return 2;
    case TypeVec4:
        return subtype == SubtypeNone ? 3 : subtype == SubtypeColor ? 4 : next ? 5 : kNoEvaluationSlot;
    case TypeMat4:
        return 5;
    case TypeBoolean:
        return subtype == SubtypeNone ? 6 : subtype == SubtypePulse ? 7 : next ? 8 : kNoEvaluationSlot;
    case TypeInt:
        return 8;
    case TypeImage:
        return 9;
    case TypeVideo:
        return 10;
    case TypeSound:
        return 11;
    case TypePath:
        return 12;
    case TypeString:
        return 13;
    case TypeModel:
        return 14;
    case TypeUnstructured:
        return subtype == SubtypeNone ? 15 : subtype == SubtypeLayer ? 16 : kNoEvaluationSlot;
    default:
        return kNoEvaluationSlot;
    }
}

// The slot selected by the evaluated patch's typed port: its last input, or float when it has none.
std::uint8_t typedPortSlot(const PatchPrototype::State& state, SubtypeFallback fallback);

namespace detail {

template <class Kind, std::size_t Index> void appendPrototype(Kind& kind, std::vector<Patch>& patches) {
    constexpr TypePair pair = kPrototypePairOrder[Index];
    if constexpr (Kind::supports(pair.type, pair.subtype)) {
        if (std::optional<Patch> prototype = kind.template prototypeByType<pair.type, pair.subtype>()) {
            patches.push_back(std::move(*prototype));
        }
    }
}

template <class Kind, std::size_t... Indices>
void appendPrototypes(Kind& kind, std::vector<Patch>& patches, std::index_sequence<Indices...>) {
    (appendPrototype<Kind, Indices>(kind, patches), ...);
}

} // namespace detail

// The prototypes of a kind: `prototypeByType` of every pair of kPrototypePairOrder that `Kind::supports`,
// in that order, skipping empty results. Each call builds new records.
template <class Kind> std::vector<Patch> collectPrototypesByType(Kind& kind) {
    std::vector<Patch> patches;
    patches.reserve(kPrototypePairOrder.size());
    detail::appendPrototypes(kind, patches, std::make_index_sequence<kPrototypePairOrder.size()>{});
    return patches;
}

template <class Derived> class PatchMultiPrototype : public PatchPrototype {
  public:
    // Defaults a kind may hide with its own declarations (see the file comment).
    static constexpr SubtypeFallback subtypeFallback = SubtypeFallback::Nothing;
    static constexpr bool evaluates(Type type, std::uint8_t subtype) {
        return Derived::supports(type, subtype);
    }

    // Runs the routine of the pair the typed port selects, if the kind has one.
    void evaluate(State& state) override {
        static constexpr std::array<Routine, kEvaluationPairs.size() + 1> routines =
            makeRoutines(std::make_index_sequence<kEvaluationPairs.size()>{});
        if (const Routine routine = routines[typedPortSlot(state, Derived::subtypeFallback)]) {
            routine(static_cast<Derived&>(*this), state);
        }
    }

    std::vector<Patch> prototypePatches() override {
        return collectPrototypesByType(static_cast<Derived&>(*this));
    }

  private:
    using Routine = void (*)(Derived&, State&);

    template <std::size_t Slot> static void run(Derived& kind, State& state) {
        kind.template evaluateType<kEvaluationPairs[Slot].type, kEvaluationPairs[Slot].subtype>(state);
    }

    template <std::size_t Slot> static constexpr Routine routineFor() {
        if constexpr (Derived::evaluates(kEvaluationPairs[Slot].type, kEvaluationPairs[Slot].subtype)) {
            return &run<Slot>;
        } else {
            return nullptr;
        }
    }

    // One entry per slot, and a last, empty one for kNoEvaluationSlot.
    template <std::size_t... Slots>
    static constexpr std::array<Routine, sizeof...(Slots) + 1> makeRoutines(std::index_sequence<Slots...>) {
        return {routineFor<Slots>()..., nullptr};
    }
};

} // namespace kelvo::engine
