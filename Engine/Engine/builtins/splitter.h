// SplitterPatch: the kind of Builtin 4001, "builtin.splitter". A splitter has one input (tag 1) and one
// output (tag 2) of one value type and passes its input on, converted to that type; media values and
// paths pass unchanged whatever the type. The editor also places it, under other prototype identifiers, as
// group inputs and outputs and as wireless broadcasters and receivers (group_io.h, wireless.h): those
// records are registered under 4001 too, so this one object evaluates every patch of them alike and never
// looks at a patch's prototype identifier or name.
//
// The value type of a splitter is the TypeInfo of its last input (PatchMultiPrototype). It evaluates the
// 16 prototype pairs plus model, which has an evaluation but no prototype.
//
// Besides the kind, this file holds the record shape that the splitter and the four records-only kinds
// share (splitterFramePrototype), so that the five differ only where their records say they do.

#pragma once

#include "Engine/builtins/patch_multi_prototype.h"
#include "Engine/editor_data.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <cstdint>
#include <optional>

namespace kelvo::engine {

inline constexpr std::uint64_t kSplitterInputTag = 1;
inline constexpr std::uint64_t kSplitterOutputTag = 2;

class SplitterPatch final : public PatchMultiPrototype<SplitterPatch> {
  public:
    // The 16 pairs of kPrototypePairOrder.
    static constexpr bool supports(Type type, std::uint8_t subtype) { return isPrototypePair(type, subtype); }
    // Those and model.
    static constexpr bool evaluates(Type type, std::uint8_t subtype) {
        return supports(type, subtype) || (type == TypeModel && subtype == SubtypeNone);
    }
    // The pairs whose conversion ignores its argument: the media types and path.
    static constexpr bool is_id(Type type, std::uint8_t) {
        return type == TypeImage || type == TypeVideo || type == TypeSound || type == TypePath ||
               type == TypeModel;
    }

    // Reads input tag 1 in the current slice and writes output tag 2: a media value or a path unchanged,
    // anything else through copyValueCasting<T, S>.
    template <Type T, std::uint8_t S> void evaluateType(State& state) requires(evaluates(T, S));

    template <Type T, std::uint8_t S> static std::optional<Patch> prototypeByType() requires(supports(T, S)) {
        return prototypeForPair(T, S);
    }

  private:
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

// The routines are instantiated once, in splitter.cpp.
extern template class PatchMultiPrototype<SplitterPatch>;

// The value converted to the pair's Type by the lenient conversions of Value (the subtype changes
// nothing). Instantiated in splitter.cpp for the splitter's pairs.
template <Type T, std::uint8_t S>
requires(SplitterPatch::evaluates(T, S) && !SplitterPatch::is_id(T, S)) Value copyValueCasting(Value value);
// Media and path pairs: float 0.0, whatever the argument.
template <Type T, std::uint8_t S>
requires(SplitterPatch::evaluates(T, S) && SplitterPatch::is_id(T, S)) Value copyValueCasting(Value value);

// What sets one splitter-evaluated kind's records apart.
struct SplitterFrame {
    const char* prototype = ""; // "" for the splitter: the registry fills in "builtin.splitter"
    const char* name = "";      // the patch name
    PortEditorData input;       // of the input port, tag 1
    PortEditorData output;      // of the output port, tag 2
    PatchEditorData patchEditorData;
};

// The record of a splitter-evaluated kind for one pair: ids and builtin 0, no layers, connections or
// subpatches; an input tagged 1 and an output tagged 2, unnamed, both with the pair's TypeInfo (no bounds,
// no sentinel) and the pair's default value. Each call makes new lists.
Patch splitterFramePrototype(Type type, std::uint8_t subtype, const SplitterFrame& frame);

} // namespace kelvo::engine
