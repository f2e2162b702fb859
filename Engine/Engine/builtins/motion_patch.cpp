#include "Engine/builtins/motion_patch.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include "Wire/renderer_records.h"

#include <optional>

namespace kelvo::engine {

bool MotionPatch::needsEvaluate(const State& state) {
    return state.motion().has_value();
}

void MotionPatch::evaluate(State& state) {
    const std::optional<RendererMotionInfo>& motion = state.motion();
    if (!motion) {
        state.write(kMotionHasAccelerationTag, Value(false));
        state.write(kMotionHasRotationRateTag, Value(false));
        return;
    }
    // The vectors go out whatever the flags say.
    state.write(kMotionHasAccelerationTag, Value(motion->hasAcceleration));
    state.write(kMotionAccelerationTag, Value(motion->acceleration));
    state.write(kMotionHasRotationRateTag, Value(motion->hasRotationRate));
    state.write(kMotionRotationRateTag, Value(motion->rotationRate));
}

Patch MotionPatch::prototypePatch() {
    const Value zero(FloatVec3{0.0, 0.0, 0.0});
    return prototypeRecord(
        "Device Motion", {},
        {prototypePort(kMotionHasAccelerationTag, "Has Acceleration", TypeBoolean, SubtypeNone, Value(false)),
         prototypePort(kMotionAccelerationTag, "Acceleration", TypeVec3, SubtypeNone, zero),
         prototypePort(kMotionHasRotationRateTag, "Has Rotation Rate", TypeBoolean, SubtypeNone, Value(false)),
         prototypePort(kMotionRotationRateTag, "Rotation Rate", TypeVec3, SubtypeNone, zero)},
        libraryEditorData({}, {}, {kEditorDataLibraryInfoTagUnimportant}));
}

} // namespace kelvo::engine
