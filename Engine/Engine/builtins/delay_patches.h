// The two delay kinds. DelayOnePatch ("Delay 1", Builtin 4002) writes at each evaluation the input of the
// patch's previous evaluation. DelayPatch ("Delay", Builtin 4009) passes each change of its Value input on
// after Duration seconds of the frame clock, for every change ("Always") or only for rises or falls; a
// change that does not wait is output at once and cancels everything still waiting.
//
// Both serve every value type with one body: the value is stored and written as it arrived, never
// converted, so the typed dispatch only decides whether anything runs. What a patch remembers between
// frames lives in a state object per patch and loop slice that the evaluator owns; each evaluation fills
// a fresh object from next(), which copies nothing.

#pragma once

#include "Engine/builtins/patch_multi_prototype.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {

inline constexpr std::uint64_t kDelayOneInputTag = 1;
inline constexpr std::uint64_t kDelayOneOutputTag = 2;

inline constexpr std::uint64_t kDelayValueTag = 1;
inline constexpr std::uint64_t kDelayDurationTag = 2;
inline constexpr std::uint64_t kDelayStyleTag = 3;
inline constexpr std::uint64_t kDelayOutputTag = 100;

// The most values one Delay slice holds waiting. A Duration that is not a number or is enormous never
// lets an entry leave, so without a bound an input that changes every frame would grow the queue for as
// long as the prototype runs. At one change per frame this is over a minute of waiting values; beyond
// it the oldest waiting value is dropped.
inline constexpr std::size_t kDelayQueueLimit = 4096;

class DelayOnePatchState final : public IPersistent {
  public:
    std::unique_ptr<IPersistent> next() const override;

    std::optional<Value> storedValue; // the input read by the evaluation that filled this state
    bool inputDirty = false;          // whether that input was dirty, so the output may not show it yet
};

class DelayOnePatch final : public PatchMultiPrototype<DelayOnePatch> {
  public:
    static constexpr SubtypeFallback subtypeFallback = SubtypeFallback::NextType;
    static constexpr bool supports(Type type, std::uint8_t subtype) { return isPrototypePair(type, subtype); }
    static constexpr bool evaluates(Type type, std::uint8_t subtype) {
        return supports(type, subtype) || (type == TypeModel && subtype == SubtypeNone);
    }

    // Evaluates while the input is dirty and once more after, to show the last value it stored.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    std::unique_ptr<IPersistent> initialState() override;

    template <Type T, std::uint8_t S> void evaluateType(State& state) requires(evaluates(T, S)) {
        evaluateSlice(state);
    }
    template <Type T, std::uint8_t S> static std::optional<Patch> prototypeByType() requires(supports(T, S)) {
        return prototypeForPair(T, S);
    }

  private:
    static void evaluateSlice(State& state);
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

class DelayPatchState final : public IPersistent {
  public:
    std::unique_ptr<IPersistent> next() const override;

    std::optional<Value> lastOutput;            // what the filling evaluation wrote
    std::deque<std::pair<double, Value>> queue; // (arrival time, value), oldest first
};

class DelayPatch final : public PatchMultiPrototype<DelayPatch> {
  public:
    static constexpr SubtypeFallback subtypeFallback = SubtypeFallback::NextType;
    static constexpr bool supports(Type type, std::uint8_t subtype) { return isPrototypePair(type, subtype); }
    static constexpr bool evaluates(Type type, std::uint8_t subtype) {
        return supports(type, subtype) || (type == TypeModel && subtype == SubtypeNone);
    }

    // Evaluates while an input is dirty or anything waits.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    std::unique_ptr<IPersistent> initialState() override;

    template <Type T, std::uint8_t S> void evaluateType(State& state) requires(evaluates(T, S)) {
        evaluateSlice(state);
    }
    template <Type T, std::uint8_t S> static std::optional<Patch> prototypeByType() requires(supports(T, S)) {
        return prototypeForPair(T, S);
    }

    // Whether a new input waits rather than going out at once, by the Style input and the last output.
    static bool shouldDelay(const Value& value, const State& state);
    // "Always", "When Increasing", "When Decreasing".
    static std::vector<std::string> getDelayWhenEnumOptions();

  private:
    static void evaluateSlice(State& state);
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

// The routines are instantiated once, in delay_patches.cpp.
extern template class PatchMultiPrototype<DelayOnePatch>;
extern template class PatchMultiPrototype<DelayPatch>;

} // namespace kelvo::engine
