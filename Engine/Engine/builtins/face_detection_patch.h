// FaceDetectionPatch ("Face Detection", Builtin 7106): the faces renderers report, one loop slice per
// face, mapped from the pixels of the camera stream's image into the coordinates of the layer showing
// that stream.
//
// The kind is complete but the engine does not register it: a patch of Builtin 7106 in a document is
// served by the null prototype and never evaluates, while the renderer patch information still asks
// renderers to track faces when its Enable input is on.
//
// The mapping follows the Stream Layer as the previous frame's render hierarchy shows it: its size (a
// zero component follows the image's aspect; both zero, the image at the device's screen scale), its
// anchor in its parent (or in the device's screen), its scale and its fill style. Without such a layer,
// or without an image size to map from, positions and sizes stay in image pixels.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include <cstdint>

namespace kelvo::engine {

inline constexpr std::uint64_t kFaceDetectionEnableTag = 1;
inline constexpr std::uint64_t kFaceDetectionStreamLayerTag = 2;
inline constexpr std::uint64_t kFaceDetectionMaxFacesTag = 3;
inline constexpr std::uint64_t kFaceDetectedTag = 100;
inline constexpr std::uint64_t kFacePositionTag = 101;
inline constexpr std::uint64_t kFaceSizeTag = 102;
inline constexpr std::uint64_t kFaceAngleTag = 103;
inline constexpr std::uint64_t kLeftEyeDetectedTag = 104;
inline constexpr std::uint64_t kLeftEyePositionTag = 105;
inline constexpr std::uint64_t kRightEyeDetectedTag = 106;
inline constexpr std::uint64_t kRightEyePositionTag = 107;
inline constexpr std::uint64_t kMouthDetectedTag = 108;
inline constexpr std::uint64_t kMouthPositionTag = 109;

class FaceDetectionPatch final : public PatchPrototype {
  public:
    // When an input changed, and in every frame while enabled.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    // Writes whole loops, one slice per face.
    bool loopAware() override { return true; }
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
