// The keyboard and device button kinds: KeyboardPatch ("Keyboard", Builtin 5004) tells whether the key
// named by its Key input is held in any attached renderer; DeviceButtonPatch ("Device Buttons", Builtin
// 5011) reports the device's back button.
//
// Both read the renderers' combined input of the frame and keep no memory: Down and Back are levels, true
// in every frame the key or button is reported held (Back is typed as a pulse but detects no edge). They
// evaluate in every frame, since the input changes without any port changing.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include <cstdint>

namespace kelvo::engine {

inline constexpr std::uint64_t kKeyboardKeyTag = 1;
inline constexpr std::uint64_t kKeyboardDownTag = 1001;
inline constexpr std::uint64_t kDeviceButtonBackTag = 101;

class KeyboardPatch final : public PatchPrototype {
  public:
    bool needsEvaluate(const State& state) override;
    // Down when some held key is the Key's text byte for byte (no case folding, no trimming); an empty
    // Key is never down.
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class DeviceButtonPatch final : public PatchPrototype {
  public:
    bool needsEvaluate(const State& state) override;
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
