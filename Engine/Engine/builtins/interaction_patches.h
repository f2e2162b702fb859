// The two kinds that turn pointer input on one layer into values: InteractionPatch ("Interaction",
// Builtin 7500) follows the touches on the layer named by its Layer input (Down, Tap, Position, Force),
// HoverPatch ("Hover", Builtin 7501) the mouse pointer's hover records (Hover, Position).
//
// Both are layer looped: a layer drawn five times by a loop is five targets, each evaluated in a slice
// of its own with its own outputs (and, for the interaction, its own kept touch). A touch or hover
// record is on a copy when it hit that layer at that copy's loop index, or when it lists the layer among
// the further layers it counts as being on, whatever the index. Renderers report both; the engine never
// checks them against its layers, so a record naming a layer or index that does not exist matches
// nothing.
//
// While Enable is true both evaluate in every frame (the input changes without any port changing), and
// once more in the frame Enable turns false, to clear Down, Tap and Hover; the engine's renderer
// information reads their Layer (tag 100) and Enable (tag 1) to mark the layers that listen.

#pragma once

#include "Engine/builtins/layer_looped_patch_prototype.h"

#include "Base/value.h"
#include "Wire/renderer_records.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace kelvo::engine {

inline constexpr std::uint64_t kLayerLoopedLayerTag = 100;
inline constexpr std::uint64_t kLayerLoopedEnableTag = 1;

inline constexpr std::uint64_t kInteractionDownTag = 1001;
inline constexpr std::uint64_t kInteractionTapTag = 1003;
inline constexpr std::uint64_t kInteractionForceTag = 1005;
inline constexpr std::uint64_t kInteractionPositionTag = 1010;

inline constexpr std::uint64_t kHoverHoverTag = 1001;
inline constexpr std::uint64_t kHoverPositionTag = 1010;

// How far (in the renderer's points) a touch may move from where it was first found on the layer and
// still end in a tap. A move of exactly this much still taps.
inline constexpr double kTapMovementTolerance = 4.0;

// What one slice of an interaction patch remembers between frames.
class InteractionPatchState final : public IPersistent {
  public:
    // A full copy: a slice that is skipped or disabled keeps following the same touch.
    std::unique_ptr<IPersistent> next() const override;

    std::optional<Touch> touch; // the touch followed at the last evaluation, absent when none
    FloatVec2 startPoint{};     // where `touch` was when it became the followed touch
    bool moved = false;         // `touch` went beyond kTapMovementTolerance from startPoint at some point
};

class InteractionPatch final : public LayerLoopedPatchPrototype {
  public:
    // While enabled, and in the frame Enable falls.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    bool repeatsWithUnchangedInputAndClient() const override { return true; }
    void evaluate(State& state) override;
    Patch prototypePatch() override;
    std::unique_ptr<IPersistent> initialState() override;
};

class HoverPatch final : public LayerLoopedPatchPrototype {
  public:
    // While enabled, and in the frame Enable falls.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    bool repeatsWithUnchangedInputAndClient() const override { return true; }
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

// The layer id a Layer input names: the id of an id tree, else the tree's integer reading (a float
// truncated toward zero), taken as 64 unsigned bits; 0 for anything else.
std::uint64_t layerIdOfLayerInput(const Value& value);

} // namespace kelvo::engine
