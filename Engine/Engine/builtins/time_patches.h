// The clocks and the timer.
//
// - TimePatch, "Time" (Builtin 5000): the evaluator's frame clock, its time in seconds (tag 1) and its
//   frame number as an int (tag 2), written in every frame. It counts frames, not wall-clock time, and
//   restarts when the evaluator resets.
// - DeviceTimePatch, "Device Time" (Builtin 5010): the machine's local wall-clock time as whole seconds
//   since 1970-01-01 00:00:00 local time (the epoch seconds plus the zone's offset, daylight saving
//   included), an int on its float output (tag 1). The only kind that reads the system clock.
// - WaitPatch, "Wait" (Builtin 4022): a one-shot timer on the frame clock. A rising Start (tag 2) begins
//   a wait of Duration (tag 1) seconds; the output (tag 101) is false while it runs and turns true in the
//   first evaluation at which it has elapsed, then holds until the next evaluation. A running wait brings
//   an evaluation in every frame; its beginning lives in a WaitPatchState per patch and loop slice.
//
// Engines of different documents evaluate on different threads, so Device Time converts to local time
// with the reentrant call.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

#include <cstdint>
#include <ctime>
#include <memory>

namespace kelvo::engine {

inline constexpr std::uint64_t kTimeTimeTag = 1;
inline constexpr std::uint64_t kTimeFrameTag = 2;

inline constexpr std::uint64_t kDeviceTimeSecondsTag = 1;

inline constexpr std::uint64_t kWaitDurationTag = 1;
inline constexpr std::uint64_t kWaitStartTag = 2;
inline constexpr std::uint64_t kWaitOutputTag = 101;

class TimePatch final : public PatchPrototype {
  public:
    bool needsEvaluate(const State& state) override;
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class DeviceTimePatch final : public PatchPrototype {
  public:
    bool needsEvaluate(const State& state) override;
    void evaluate(State& state) override;
    Patch prototypePatch() override;

    // `now` (seconds since the UTC epoch) plus the local zone's offset from UTC at that moment, east
    // positive; `now` itself when the conversion fails.
    static long long localSeconds(std::time_t now);
};

class WaitPatchState final : public IPersistent {
  public:
    // Not running.
    std::unique_ptr<IPersistent> next() const override;

    double startTime = 0.0; // frame-clock time at which the running wait began
    bool running = false;
};

class WaitPatch final : public PatchPrototype {
  public:
    // An input changed, or this slice's wait runs.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    void evaluate(State& state) override;
    Patch prototypePatch() override;
    std::unique_ptr<IPersistent> initialState() override;
};

} // namespace kelvo::engine
