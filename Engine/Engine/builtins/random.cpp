#include "Engine/builtins/random.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/evaluator/patch_state.h"

#include <chrono>
#include <exception>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kRandomizeTag = 1;
constexpr std::uint64_t kRandomStartTag = 2;
constexpr std::uint64_t kRandomEndTag = 3;
constexpr std::uint64_t kRandomValueTag = 10;

std::uint32_t deviceSeed() {
    try {
        std::random_device device("/dev/urandom");
        return static_cast<std::uint32_t>(device());
    } catch (const std::exception&) {
        // No readable random device (a sandbox): the clock still differs from engine to engine.
        return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

} // namespace

RandomPatch::RandomPatch() : generator_(deviceSeed()) {}

RandomPatch::RandomPatch(std::uint32_t seed) : generator_(seed) {}

bool RandomPatch::needsEvaluate(const State& state) {
    return state.readRising(kRandomizeTag);
}

bool RandomPatch::needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const {
    return true;
}

void RandomPatch::evaluate(State& state) {
    const double start = static_cast<double>(state.read(kRandomStartTag));
    const double end = static_cast<double>(state.read(kRandomEndTag));
    const double low = static_cast<double>(generator_());
    const double high = static_cast<double>(generator_());
    // 64 random bits scaled to [0, 1]; the sum rounds to 2^64 only at the very top.
    const double unit = (high * 4294967296.0 + low) * 0x1p-64;
    state.write(kRandomValueTag, Value(unit * (end - start) + start));
}

Patch RandomPatch::prototypePatch() {
    return prototypeRecord(
        "Random",
        {prototypePort(kRandomizeTag, "Randomize", TypeBoolean, SubtypePulse, Value(false)),
         prototypePort(kRandomStartTag, "Start Value", TypeFloat, 0, Value(0.0)),
         prototypePort(kRandomEndTag, "End Value", TypeFloat, 0, Value(1.0))},
        {prototypePort(kRandomValueTag, "Value", TypeFloat, 0, Value(0.0))});
}

} // namespace kelvo::engine
