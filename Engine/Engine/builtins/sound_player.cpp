#include "Engine/builtins/sound_player.h"

#include "Engine/builtins/prototype_records.h"

#include "Base/unstructured.h"

namespace kelvo::engine {

bool SoundPlayerPatch::needsEvaluate(const State&) {
    return false;
}

void SoundPlayerPatch::evaluate(State&) {}

Patch SoundPlayerPatch::prototypePatch() {
    return prototypeRecord(
        "Sound Player",
        {prototypePort(kSoundPlayerSoundTag, "Sound", TypeSound, SubtypeNone, Value::Sound(0)),
         prototypePort(kSoundPlayerPlayTag, "Play", TypeBoolean, SubtypeNone, Value(false)),
         prototypePort(kSoundPlayerResetTag, "Reset", TypeBoolean, SubtypePulse, Value(false)),
         prototypePort(kSoundPlayerLoopTag, "Loop", TypeBoolean, SubtypeNone, Value(false)),
         prototypePort(kSoundPlayerSettingsTag, "Settings", TypeUnstructured, SubtypeNone, Value(Unstructured()))},
        {});
}

} // namespace kelvo::engine
