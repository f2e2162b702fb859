// BouncyPatch, "Kinetic Animation": a number (Progress, tag 100) that follows its Number input (tag 1)
// on a damped spring, overshooting and settling as Bounciness (tag 10) and Speed (tag 11) describe. The
// spring is integrated in eight explicit Euler steps per frame over the frame interval, with the friction
// and tension of bouncy3Settings taken afresh in every evaluation. The patch keeps evaluating itself while
// the spring moves or stands away from its target, and sleeps once it rests (speed below 0.0001 and
// distance below 0.00001), without snapping onto the target.
//
// A step that cannot give finite numbers (a NaN or infinite Speed or Bounciness, or a spring so stiff that
// the integration runs away) settles the spring on its target at rest, and a target that is not a finite
// number holds the spring where it stands: the state never keeps a NaN or an infinity, so the spring moves
// again as soon as its inputs are numbers.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

#include <memory>

namespace kelvo::engine {

class BouncyPatchState final : public IPersistent {
  public:
    // A zeroed state: every evaluation fills both fields.
    std::unique_ptr<IPersistent> next() const override;

    double position = 0.0; // the value last written to the output
    double velocity = 0.0; // output units per second
};

class BouncyPatch final : public PatchPrototype {
  public:
    // While the spring moves or stands away from its target; port changes alone do not wake it.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override;
    void evaluate(State& state) override;
    Patch prototypePatch() override;
    std::unique_ptr<IPersistent> initialState() override;
};

} // namespace kelvo::engine
