// LayerInfoPatch ("Layer Info", Builtin 7100): what the render hierarchy made of the layer named by its
// Layer input: whether it is shown at all, and its size, anchor, scale and parent.
//
// It reads the hierarchy built at the end of the previous frame, so it trails the layer's own inputs by
// one frame, and it reports what was drawn rather than the layer's ports: a layer left out of the
// hierarchy (disabled, inside a disabled group, deleted, or never named) reports Enabled false with
// neutral values. A looped layer reports its first copy. It evaluates in every frame.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include <cstdint>

namespace kelvo::engine {

inline constexpr std::uint64_t kLayerInfoLayerTag = 100;
inline constexpr std::uint64_t kLayerInfoSizeTag = 1001;
inline constexpr std::uint64_t kLayerInfoAnchorTag = 1002;
inline constexpr std::uint64_t kLayerInfoScaleTag = 1003;
inline constexpr std::uint64_t kLayerInfoParentTag = 1004;
inline constexpr std::uint64_t kLayerInfoEnabledTag = 1005;

class LayerInfoPatch final : public PatchPrototype {
  public:
    // Always: the hierarchy changes without any input changing.
    bool needsEvaluate(const State& state) override;
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
