// ComparePatch: the class template of the comparison patches. One instance per operator tag (eq_op for
// Equals Exactly; gt_op, lt_op, gteq_op, lteq_op for the orderings) serves every patch of that kind: it
// compares each input with the next one, first to last, and writes to output tag 1 whether every pair
// holds.
//
// Shape, and why: as for the arithmetic operators, the value type compared in follows the last input
// (PatchMultiPrototype) and is bound at compile time per pair, so an evaluation is one dispatch, one read
// and lenient conversion per input and one write. The chain stops at the first pair that does not hold.
// Equality exists for every value type; the orderings only for float, boolean and int.
//
// Inputs are addressed by position. A patch with fewer than two inputs (a stored document may hold fewer
// than the prototype's minimum) writes nothing.

#pragma once

#include "Engine/builtins/patch_multi_prototype.h"
#include "Engine/evaluator/slice_batch.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace kelvo::engine {

// The operator tags.
struct eq_op {};
struct gt_op {};
struct lt_op {};
struct gteq_op {};
struct lteq_op {};

inline constexpr std::uint64_t kCompareOutputTag = 1;

// True for the pairs the orderings handle: float, boolean and int.
constexpr bool isOrderedPair(Type type, std::uint8_t subtype) {
    return subtype == SubtypeNone && (type == TypeFloat || type == TypeBoolean || type == TypeInt);
}

// Whether every input of the evaluated patch stands in Op's relation to the next one, each read in the
// current slice and converted to V; false when the patch has fewer than two inputs. Instantiated in
// compare_patches.cpp for the kinds the comparison patches use.
template <class V, class Op> Value evaluateEquals(const PatchPrototype::State& state);

template <class Op> class ComparePatch final : public PatchMultiPrototype<ComparePatch<Op>> {
  public:
    using State = PatchPrototype::State;
    static constexpr bool isEquality = std::is_same_v<Op, eq_op>;

    // A boolean of another subtype compares as int. (A vec4 of another subtype: see evaluate.)
    static constexpr SubtypeFallback subtypeFallback = SubtypeFallback::NextType;
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return isEquality ? isPrototypePair(type, subtype) : isOrderedPair(type, subtype);
    }
    // Equality also evaluates model, which has no prototype.
    static constexpr bool evaluates(Type type, std::uint8_t subtype) {
        return supports(type, subtype) || (isEquality && type == TypeModel && subtype == SubtypeNone);
    }

    // `name` is not copied: it must outlive the object (the registration passes a literal).
    ComparePatch(const char* name, std::vector<std::string> aliases, std::vector<std::string> hotkeys,
                 std::vector<std::string> tags);

    // The typed dispatch, except that equality compares a vec4 of another subtype as vectors: taken as
    // matrices, every vector would become the identity and all inputs would always be equal.
    void evaluate(State& state) override;

    template <Type T, std::uint8_t S> void evaluateType(State& state) const requires(evaluates(T, S));

    // Numbers, integers and truth values compare column by column; the other value types go slice by
    // slice.
    bool evaluatesInBatches() const override { return true; }
    bool evaluateBatch(SliceBatch& batch) override;

    // Two untagged inputs of the pair, a boolean output tagged 1 whose default is the relation between
    // two default inputs.
    template <Type T, std::uint8_t S> std::optional<Patch> prototypeByType() const requires(supports(T, S));

  private:
    const char* name_;
    std::vector<std::string> aliases_;
    std::vector<std::string> hotkeys_;
    std::vector<std::string> tags_;
};

// The routines are instantiated once, in compare_patches.cpp.
extern template class PatchMultiPrototype<ComparePatch<eq_op>>;
extern template class PatchMultiPrototype<ComparePatch<gt_op>>;
extern template class PatchMultiPrototype<ComparePatch<lt_op>>;
extern template class PatchMultiPrototype<ComparePatch<gteq_op>>;
extern template class PatchMultiPrototype<ComparePatch<lteq_op>>;
extern template class ComparePatch<eq_op>;
extern template class ComparePatch<gt_op>;
extern template class ComparePatch<lt_op>;
extern template class ComparePatch<gteq_op>;
extern template class ComparePatch<lteq_op>;

} // namespace kelvo::engine
