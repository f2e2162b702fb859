// OptionSenderPatch, "Option Sender" (Builtin 4020, "builtin.demultiplexer"): routes its "Value" input
// (tag 2) to the output at the position its int "Option" input (tag 1) names, and its "Default" input
// (tag 3) to every other output. The outputs are all untagged and the editor lets the user keep 2 to 32
// of them, so they are told apart by position and written by port id.
//
// The option is truncated toward zero (1.9 picks the second output, -0.5 the first); a negative option,
// one past the last output or a NaN picks none, and then every output receives the default. Value and
// default go out as they were read, never converted to the outputs' type, so one body serves every value
// type: the typed dispatch (on "Default", the last input) only decides whether anything runs. The kind is
// stateless and keeps the default evaluation rules.

#pragma once

#include "Engine/builtins/patch_multi_prototype.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <cstdint>
#include <optional>

namespace kelvo::engine {

inline constexpr std::uint64_t kOptionSenderOptionTag = 1;
inline constexpr std::uint64_t kOptionSenderValueTag = 2;
inline constexpr std::uint64_t kOptionSenderDefaultTag = 3;

class OptionSenderPatch final : public PatchMultiPrototype<OptionSenderPatch> {
  public:
    // The 16 pairs of kPrototypePairOrder.
    static constexpr bool supports(Type type, std::uint8_t subtype) { return isPrototypePair(type, subtype); }
    // Those and model.
    static constexpr bool evaluates(Type type, std::uint8_t subtype) {
        return supports(type, subtype) || (type == TypeModel && subtype == SubtypeNone);
    }

    template <Type T, std::uint8_t S> void evaluateType(State& state) requires(evaluates(T, S)) {
        routeSlice(state);
    }
    template <Type T, std::uint8_t S> static std::optional<Patch> prototypeByType() requires(supports(T, S)) {
        return prototypeForPair(T, S);
    }

  private:
    static void routeSlice(State& state);
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

// The routines are instantiated once, in option_sender.cpp.
extern template class PatchMultiPrototype<OptionSenderPatch>;

} // namespace kelvo::engine
