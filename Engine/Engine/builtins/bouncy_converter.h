// The spring settings. Users describe a spring by Bounciness and Speed; the spring integrator needs a
// friction (damping per unit of velocity) and a tension (stiffness per unit of displacement).
// bouncy3Settings converts the one pair into the other, and BouncyConverterPatch, "Bouncy Converter"
// (Bounciness tag 101, Speed tag 102 in; Friction tag 1, Tension tag 2 out), offers it as a patch.
//
// Nothing is clamped: speeds and bouncinesses outside the usual ranges extrapolate along the same
// formulas. Both results are rounded to single precision, which the springs' frame-by-frame values
// depend on.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

namespace kelvo::engine {

// The friction of a spring of tension base `t` that just does not overshoot: a cubic in three pieces
// (up to 18, up to 44, beyond). A NaN tension base matches no piece and gives NaN.
double b3_nobounce(double t);

// Writes both results always. A NaN or infinite argument gives non-finite results, never garbage.
void bouncy3Settings(double speed, double bounciness, double& friction, double& tension);

class BouncyConverterPatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
