// The two memories driven by pulses. SwitchPatch, "Switch" (Builtin 4003), keeps one boolean that a
// rising Flip (tag 1) negates, a rising Turn On (tag 10) sets and a rising Turn Off (tag 11) clears, in
// that order of precedence; it shows it on tag 100. OptionSwitchPatch, "Option Switch" (Builtin 4012),
// keeps the position of the input that rose last, the lowest position winning within a frame, and shows
// it as an int on its first output; its inputs are found by position, since the editor lets the user
// keep 2 to 32 of them, all untagged.
//
// A rise is what State::readRising reports: the slice's value is true and the port changed this frame.
// Each kind evaluates only when an input changed (the default rule), keeps its memory in a state per
// patch and loop slice, and fills a fresh state from next(), which copies nothing.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <cstdint>
#include <memory>

namespace kelvo::engine {

inline constexpr std::uint64_t kSwitchFlipTag = 1;
inline constexpr std::uint64_t kSwitchTurnOnTag = 10;
inline constexpr std::uint64_t kSwitchTurnOffTag = 11;
inline constexpr std::uint64_t kSwitchOutputTag = 100;

inline constexpr std::uint64_t kOptionSwitchOutputTag = 10000;

class SwitchPatchState final : public IPersistent {
  public:
    // A state that is off.
    std::unique_ptr<IPersistent> next() const override;

    bool on = false;
};

class SwitchPatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
    std::unique_ptr<IPersistent> initialState() override;
};

class OptionSwitchPatchState final : public IPersistent {
  public:
    // A state whose option is the int 0.
    std::unique_ptr<IPersistent> next() const override;

    Value option = Value(0LL); // always an int
};

class OptionSwitchPatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
    std::unique_ptr<IPersistent> initialState() override;
};

} // namespace kelvo::engine
