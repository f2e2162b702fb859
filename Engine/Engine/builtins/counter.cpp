#include "Engine/builtins/counter.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/builtins/slice_states.h"

#include <cstdint>
#include <limits>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kIncreaseTag = 11;
constexpr std::uint64_t kDecreaseTag = 12;
constexpr std::uint64_t kJumpTag = 13;
constexpr std::uint64_t kJumpToNumberTag = 14;
constexpr std::uint64_t kMaximumCountTag = 15;
constexpr std::uint64_t kCounterCountTag = 100;

// The remainder in 0 to maximum - 1; `maximum` is positive, so neither step can overflow.
long long wrapped(long long count, long long maximum) {
    const long long remainder = count % maximum;
    return remainder < 0 ? remainder + maximum : remainder;
}

} // namespace

std::unique_ptr<IPersistent> CounterPatchState::next() const {
    return std::make_unique<CounterPatchState>();
}

void CounterPatch::evaluate(State& state) {
    long long count = previousStateOf<CounterPatchState>(state).count;
    const bool increase = state.readRising(kIncreaseTag);
    const bool decrease = state.readRising(kDecreaseTag);
    const bool jump = state.readRising(kJumpTag);
    if (jump) {
        count = static_cast<long long>(state.read(kJumpToNumberTag));
    } else if (increase) {
        count = count < std::numeric_limits<long long>::max() ? count + 1 : count;
    } else if (decrease) {
        count = count > std::numeric_limits<long long>::min() ? count - 1 : count;
    }
    const long long maximum = static_cast<long long>(state.read(kMaximumCountTag));
    if (maximum > 0) {
        count = wrapped(count, maximum);
    }
    if (auto* next = nextStateOf<CounterPatchState>(state)) {
        next->count = count;
    }
    state.write(kCounterCountTag, Value(count));
}

Patch CounterPatch::prototypePatch() {
    return prototypeRecord("Counter",
                           {prototypePort(kIncreaseTag, "Increase", TypeBoolean, SubtypePulse, Value(false)),
                            prototypePort(kDecreaseTag, "Decrease", TypeBoolean, SubtypePulse, Value(false)),
                            prototypePort(kJumpTag, "Jump", TypeBoolean, SubtypePulse, Value(false)),
                            prototypePort(kJumpToNumberTag, "Jump to Number", TypeInt, 0, Value(0LL)),
                            prototypePort(kMaximumCountTag, "Maximum Count", TypeInt, 0, Value(0LL))},
                           {prototypePort(kCounterCountTag, "", TypeInt, 0, Value(0LL))});
}

std::unique_ptr<IPersistent> CounterPatch::initialState() {
    return std::make_unique<CounterPatchState>();
}

} // namespace kelvo::engine
