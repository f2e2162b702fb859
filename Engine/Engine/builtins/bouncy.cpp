#include "Engine/builtins/bouncy.h"

#include "Engine/builtins/bouncy_converter.h"
#include "Engine/builtins/prototype_records.h"
#include "Engine/builtins/slice_states.h"
#include "Engine/editor_data.h"

#include <cmath>
#include <cstdint>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kNumberTag = 1;
constexpr std::uint64_t kBouncyBouncinessTag = 10;
constexpr std::uint64_t kBouncySpeedTag = 11;
constexpr std::uint64_t kBouncyProgressTag = 100;
constexpr std::uint8_t kBouncySubtypeProgress = 6;

constexpr int kBouncyStepsPerFrame = 8;
constexpr double kBouncyRestingSpeed = 0.0001;
constexpr double kRestingDistance = 0.00001;

} // namespace

std::unique_ptr<IPersistent> BouncyPatchState::next() const {
    return std::make_unique<BouncyPatchState>();
}

// Written so that a NaN on either side keeps the spring awake.
bool BouncyPatch::needsEvaluate(const State& state) {
    const double target = static_cast<double>(state.read(kNumberTag));
    const BouncyPatchState& previous = previousStateOf<BouncyPatchState>(state);
    if (!(std::fabs(previous.velocity) < kBouncyRestingSpeed)) {
        return true;
    }
    return !(std::fabs(target - previous.position) < kRestingDistance);
}

bool BouncyPatch::needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const {
    return true;
}

void BouncyPatch::evaluate(State& state) {
    const double dt = state.info().deltaTime;
    const double target = static_cast<double>(state.read(kNumberTag));
    const BouncyPatchState& previous = previousStateOf<BouncyPatchState>(state);
    double x = previous.position;
    double v = previous.velocity;

    const double speed = static_cast<double>(state.read(kBouncySpeedTag));
    const double bounciness = static_cast<double>(state.read(kBouncyBouncinessTag));
    double friction = 0.0;
    double tension = 0.0;
    bouncy3Settings(speed, bounciness, friction, tension);

    if (std::isfinite(target)) {
        const double h = dt * 0.125;
        for (int step = 0; step < kBouncyStepsPerFrame; ++step) {
            const double force = (target - x) * tension - v * friction;
            const double nextX = x + v * h;
            v = v + force * h;
            x = nextX;
        }
        if (!std::isfinite(x) || !std::isfinite(v)) {
            x = target;
            v = 0.0;
        }
    }

    state.write(kBouncyProgressTag, Value(x));
    if (auto* next = nextStateOf<BouncyPatchState>(state)) {
        next->position = x;
        next->velocity = v;
    }
}

Patch BouncyPatch::prototypePatch() {
    return prototypeRecord(
        "Kinetic Animation",
        {prototypePort(kNumberTag, "Number", TypeFloat, 0, Value(0.0)),
         prototypePort(kBouncyBouncinessTag, "Bounciness", TypeFloat, 0, Value(5.0)),
         prototypePort(kBouncySpeedTag, "Speed", TypeFloat, 0, Value(10.0))},
        {prototypePort(kBouncyProgressTag, "Progress", TypeFloat, kBouncySubtypeProgress, Value(0.0))},
        libraryEditorData({"Bouncy", "Spring", "Animation"}, {"a"}, {kEditorDataLibraryInfoTagImportant}));
}

std::unique_ptr<IPersistent> BouncyPatch::initialState() {
    return std::make_unique<BouncyPatchState>();
}

} // namespace kelvo::engine
