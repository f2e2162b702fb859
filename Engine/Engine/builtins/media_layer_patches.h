// The media layer kinds: the blur effect (Builtin 7009), the particle system (7005) and the video layer
// (7007).
//
// The blur and particle layers are passive like every layer patch: the render hierarchy reads their
// inputs by tag and the renderer blurs or emits from them. The video layer also keeps its video's
// playback clock: it evaluates in every frame, advances the position by the evaluator's elapsed time
// times Rate while Play is on, wraps or stops at the ends, follows Scrub Time while scrubbing, and puts
// the position, the length and the natural size of its video on its outputs, from which the render
// hierarchy hands them to renderers with the playback settings.

#pragma once

#include "Engine/builtins/layer_patch.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kelvo::engine {

inline constexpr std::uint64_t kVideoLayerVideoTag = 23;
inline constexpr std::uint64_t kVideoLayerPlayTag = 141;
inline constexpr std::uint64_t kVideoLayerScrubTag = 142;
inline constexpr std::uint64_t kVideoLayerScrubTimeTag = 143;
inline constexpr std::uint64_t kVideoLayerRateTag = 144;
inline constexpr std::uint64_t kVideoLayerLoopTag = 145;
inline constexpr std::uint64_t kVideoLayerCurrentTimeTag = 1001;
inline constexpr std::uint64_t kVideoLayerDurationTag = 1002;
inline constexpr std::uint64_t kVideoLayerNaturalSizeTag = 1004;

// Builtin 7009, "private.layer.blur": "Blur Effect", tagged hidden.
class BlurLayerPatch final : public LayerPatch {
  public:
    std::vector<Patch> prototypePatches() override;
};

// Builtin 7005, "builtin.layer.particle": "Particle System". Its Size Range input is stored and offered
// but reaches no renderer.
class ParticleLayerPatch final : public LayerPatch {
  public:
    std::vector<Patch> prototypePatches() override;
};

// The playback clock of one slice of a video layer.
class VideoLayerPatchState final : public IPersistent {
  public:
    // A zeroed state: each evaluation fills every field from the previous one.
    std::unique_ptr<IPersistent> next() const override;

    bool wasPlaying = false;         // Play on, Rate not 0 and Scrub off at that evaluation
    double currentTime = 0.0;        // seconds into the video after it
    double lastEvaluationTime = 0.0; // the evaluator's time at it
};

// Builtin 7007, "builtin.layer.video": "Video File".
class VideoLayerPatch final : public LayerPatch {
  public:
    // Always: the clock runs without any input changing.
    bool needsEvaluate(const State& state) override;
    void evaluate(State& state) override;
    std::vector<Patch> prototypePatches() override;
    std::unique_ptr<IPersistent> initialState() override;
};

} // namespace kelvo::engine
