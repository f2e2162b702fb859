// The kinds that turn pointer and touch input into values, read from the renderers' combined input of
// the frame rather than from ports: MousePatch ("Mouse", Builtin 5001) reports whether any touch is down
// and one position, TrackpadPatch ("Trackpad", 5003) lists the trackpad contacts and TouchesPatch
// ("Touches", 5005) the screen touches, each as an array of small maps.
//
// Positions, forces and identifiers pass through exactly as the renderers reported them: no hit testing,
// scaling or sorting happens here. The three keep no memory and evaluate in every frame, since the input
// changes without any port changing.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

#include <cstdint>

namespace kelvo::engine {

inline constexpr std::uint64_t kMouseDownTag = 100;
inline constexpr std::uint64_t kMouseLocationTag = 200;
inline constexpr std::uint64_t kTrackpadTouchesTag = 1;
inline constexpr std::uint64_t kTouchesLayerTag = 100;
inline constexpr std::uint64_t kTouchesTouchesTag = 1000;

class MousePatch final : public PatchPrototype {
  public:
    bool needsEvaluate(const State& state) override;
    // Down follows the touches; Location the first touch, else the pointer, else it stays.
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class TrackpadPatch final : public PatchPrototype {
  public:
    bool needsEvaluate(const State& state) override;
    // One {"id", "point"} map per contact.
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class TouchesPatch final : public PatchPrototype {
  public:
    bool needsEvaluate(const State& state) override;
    // One {"id", "point", "force"} map per touch; "point" is the position on the layer that the hidden
    // "_layer" input names when the touch's top-most layer is that one, else the position on the screen.
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
