// SoundPlayerPatch, "Sound Player" (Builtin 7102): a passive patch that describes one sound to play. It
// is never evaluated and has no outputs; at the end of every frame the engine's renderer information
// reads its five inputs (Sound, Play, Reset, Loop, Settings) into the sound record that renderers fetch
// with GetSounds and play themselves (renderer_patch_info.cpp). The inputs' tags and types are that
// reading's contract.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

#include <cstdint>

namespace kelvo::engine {

inline constexpr std::uint64_t kSoundPlayerSoundTag = 1;
inline constexpr std::uint64_t kSoundPlayerPlayTag = 2;
inline constexpr std::uint64_t kSoundPlayerResetTag = 3;
inline constexpr std::uint64_t kSoundPlayerLoopTag = 4;
inline constexpr std::uint64_t kSoundPlayerSettingsTag = 5;

class SoundPlayerPatch final : public PatchPrototype {
  public:
    bool needsEvaluate(const State& state) override;
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
