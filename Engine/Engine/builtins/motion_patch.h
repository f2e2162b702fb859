// MotionPatch, "Device Motion" (Builtin 5008): the device motion that the renderers report, as four
// outputs: whether an acceleration is known, the acceleration, whether a rotation rate is known, and the
// rotation rate. Values pass through as the renderer measured them.
//
// It runs only in frames in which some renderer reports motion (and in its first frame, as every patch
// does). Without motion it writes both flags false and leaves the vectors; once no renderer reports
// motion any more it is skipped, so every output keeps the last reported values.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

#include <cstdint>

namespace kelvo::engine {

inline constexpr std::uint64_t kMotionHasAccelerationTag = 1001;
inline constexpr std::uint64_t kMotionAccelerationTag = 1002;
inline constexpr std::uint64_t kMotionHasRotationRateTag = 1011;
inline constexpr std::uint64_t kMotionRotationRateTag = 1012;

class MotionPatch final : public PatchPrototype {
  public:
    // While some renderer reports motion.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
