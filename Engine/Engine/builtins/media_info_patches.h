// What the engine knows of a video layer and of an image: VideoInfoPatch ("Video Info", Builtin 7101)
// and ImageInfoPatch ("Image Info", Builtin 7105).
//
// Video Info reports the playback position and the length that the render hierarchy of the previous
// frame gave the layer named on its Layer input: what was sent to renderers, one frame behind the video
// layer's own outputs. Image Info reports the size in points, the scale and the name of the image
// resource its Image input names. It evaluates when that input changes and when the store's resource
// under the named id comes, goes or is replaced, so an image that arrives after its id still shows.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include <cstdint>
#include <memory>

namespace kelvo::engine {

class Resource;

inline constexpr std::uint64_t kVideoInfoLayerTag = 100;
inline constexpr std::uint64_t kVideoInfoCurrentTimeTag = 1001;
inline constexpr std::uint64_t kVideoInfoDurationTag = 1002;

inline constexpr std::uint64_t kImageInfoImageTag = 100;
inline constexpr std::uint64_t kImageInfoSizeTag = 1001;
inline constexpr std::uint64_t kImageInfoScaleTag = 1002;
inline constexpr std::uint64_t kImageInfoNameTag = 1003;

class VideoInfoPatch final : public PatchPrototype {
  public:
    // When the Layer input changed, and in every frame while it names a layer.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

// The resource one slice of an image info last answered from; expired or empty when it answered from
// none.
class ImageInfoPatchState final : public IPersistent {
  public:
    std::unique_ptr<IPersistent> next() const override;

    std::weak_ptr<const Resource> answeredFrom;
};

class ImageInfoPatch final : public PatchPrototype {
  public:
    // When the Image input changed, or the store's resource under its id is not the one last answered
    // from.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    void evaluate(State& state) override;
    Patch prototypePatch() override;
    std::unique_ptr<IPersistent> initialState() override;
};

} // namespace kelvo::engine
