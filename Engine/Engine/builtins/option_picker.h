// OptionPickerPatch, "Option Picker" (Builtin 4000): passes the value input that its int "Option" input
// chooses to its one output. Input 0 is the Option port (tag 1); the value inputs follow it and are found
// by position, since the editor lets the user keep 2 to 32 of them, all untagged. The option is truncated
// toward zero and clamped to the value inputs, so a negative option picks the first and a large one the
// last.
//
// One body serves every value type: the chosen value goes out as it was read, never converted, so the
// typed dispatch only decides whether anything runs. The kind keeps no state; it asks per slice whether
// to run, because only the Option port, the port count and the chosen input matter: a change on an
// input that is not chosen costs no evaluation.
//
// A stored document can hold a patch with fewer than two inputs or without an output; such a patch has
// nothing to choose from or nowhere to write, and writes nothing.

#pragma once

#include "Engine/builtins/patch_multi_prototype.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <cstdint>
#include <optional>

namespace kelvo::engine {

inline constexpr std::uint64_t kOptionPickerOptionTag = 1;
inline constexpr std::uint64_t kOptionPickerOutputTag = 2;

class OptionPickerPatch final : public PatchMultiPrototype<OptionPickerPatch> {
  public:
    static constexpr SubtypeFallback subtypeFallback = SubtypeFallback::NextType;
    static constexpr bool supports(Type type, std::uint8_t subtype) { return isPrototypePair(type, subtype); }
    static constexpr bool evaluates(Type type, std::uint8_t subtype) {
        return supports(type, subtype) || (type == TypeModel && subtype == SubtypeNone);
    }

    // The Option port or the port count changed, or the input the current option chooses did.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }

    template <Type T, std::uint8_t S> void evaluateType(State& state) requires(evaluates(T, S)) {
        evaluateSlice(state);
    }
    template <Type T, std::uint8_t S> static std::optional<Patch> prototypeByType() requires(supports(T, S)) {
        return prototypeForPair(T, S);
    }

  private:
    // The in-port the slice's option chooses, or null when the patch has no value input.
    static const EvalPort* chosenInput(const State& state);
    static void evaluateSlice(State& state);
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

// The routines are instantiated once, in option_picker.cpp.
extern template class PatchMultiPrototype<OptionPickerPatch>;

} // namespace kelvo::engine
