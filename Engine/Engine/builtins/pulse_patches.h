// The pulse sources: kinds whose outputs are pulses, booleans true during exactly one frame. A kind that
// fires writes true in the frame of the event and false in its next evaluation, and makes sure that
// evaluation comes in the very next frame; between pulses the output keeps the false it was last given.
//
// - PulsePatch, "Pulse" (Builtin 4005): the edges of the truth value of "On / Off" (tag 100) as pulses on
//   "Turned On" (tag 200) and "Turned Off" (tag 201). Its state remembers the last level and whether a
//   pulse must be cleared, which also brings the next frame's evaluation.
// - PulseOnStartPatch, "When Prototype Starts" (Builtin 4021): a pulse in frame 1 of the evaluator's
//   clock, that is when the prototype starts or restarts; it runs in frames 1 and 2 only.
// - RepeatingPulsePatch, "Repeating Pulse" (Builtin 4008): a pulse in its first evaluation and then each
//   time "Frequency" (tag 100, an interval in seconds despite its name) has passed since the last pulse,
//   on the frame clock. It runs in every frame. A pulse is always followed by a frame that clears it, so
//   pulses are at least two frames apart: an interval of zero, a negative one or any shorter than two
//   frames pulses every other frame, and one that is not a number (or infinite) pulses once.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

#include <cstdint>
#include <memory>

namespace kelvo::engine {

inline constexpr std::uint64_t kPulseInputTag = 100;
inline constexpr std::uint64_t kPulseTurnedOnTag = 200;
inline constexpr std::uint64_t kPulseTurnedOffTag = 201;

inline constexpr std::uint64_t kPulseOnStartOutputTag = 100;

inline constexpr std::uint64_t kRepeatingPulseIntervalTag = 100;
inline constexpr std::uint64_t kRepeatingPulseOutputTag = 200;

class PulsePatchState final : public IPersistent {
  public:
    // Both fields false.
    std::unique_ptr<IPersistent> next() const override;

    bool pulsing = false;   // the filling evaluation emitted a pulse, which the next frame clears
    bool lastValue = false; // the input's truth value at that evaluation
};

class PulsePatch final : public PatchPrototype {
  public:
    // An input changed, or this slice has a pulse to clear. A port count change alone does not count.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    void evaluate(State& state) override;
    Patch prototypePatch() override;
    std::unique_ptr<IPersistent> initialState() override;
};

class PulseOnStartPatch final : public PatchPrototype {
  public:
    // Frames 1 and 2 of the clock.
    bool needsEvaluate(const State& state) override;
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class RepeatingPulsePatchState final : public IPersistent {
  public:
    // pulsing false, lastPulseTime 0.0.
    std::unique_ptr<IPersistent> next() const override;

    bool pulsing = false;       // the filling evaluation wrote true, so the next one writes false
    double lastPulseTime = 0.0; // frame-clock time of the last pulse; 0.0: none yet
};

class RepeatingPulsePatch final : public PatchPrototype {
  public:
    // Always: time passes in every frame.
    bool needsEvaluate(const State& state) override;
    void evaluate(State& state) override;
    Patch prototypePatch() override;
    std::unique_ptr<IPersistent> initialState() override;
};

} // namespace kelvo::engine
