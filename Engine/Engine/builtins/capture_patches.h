// The capture kinds: CameraPatch ("Camera", Builtin 7103) and MicrophonePatch ("Microphone", 7104), and
// the HapticPlayerPatch ("Haptic Player", 7108).
//
// The engine captures and plays nothing itself. After every frame the renderer patch information reports
// each camera's and microphone's wishes (enabled, which camera, the recording and still under way) from
// its input ports and the state of its first loop slice (recorder_patch_state.h); a renderer that
// recorded or captured something delivers it with a put-resource request naming the patch's capture id
// and the capture index it was asked under, and the patch puts the resource on its output once it
// follows that index. The camera's Stream output carries reserved video ids that stand for the live
// picture and its placeholders; none of them is ever a resource.
//
// A haptic player notes the frame of each rising edge of its Play input in a hidden output, which
// renderers receive with the chosen kind of haptic; a new frame number is a new play.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include <cstdint>
#include <memory>

namespace kelvo::engine {

inline constexpr std::uint64_t kCaptureEnableTag = 1;
inline constexpr std::uint64_t kCameraCameraTag = 2;
inline constexpr std::uint64_t kCaptureRecordTag = 3;
inline constexpr std::uint64_t kCameraCaptureImageTag = 4;
inline constexpr std::uint64_t kCameraStreamTag = 10;
inline constexpr std::uint64_t kCameraVideoTag = 11;
inline constexpr std::uint64_t kCameraImageTag = 12;
inline constexpr std::uint64_t kMicrophoneSoundTag = 13;

inline constexpr std::uint64_t kHapticTypeTag = 1;
inline constexpr std::uint64_t kHapticPlayTag = 2;
inline constexpr std::uint64_t kHapticLastPlayTag = 1001;

// The video ids of the camera's Stream output, reserved for camera streams (10^18 + 1 to 10^18 + 6).
inline constexpr std::uint64_t kCameraStreamLive = 1'000'000'000'000'000'001ULL;
inline constexpr std::uint64_t kCameraStreamDisabled = 1'000'000'000'000'000'003ULL;
inline constexpr std::uint64_t kCameraStreamAwaitingFront = 1'000'000'000'000'000'004ULL;
inline constexpr std::uint64_t kCameraStreamAwaitingRear = 1'000'000'000'000'000'005ULL;
inline constexpr std::uint64_t kCameraStreamAwaitingOther = 1'000'000'000'000'000'006ULL;

// What the camera and the microphone share: when they evaluate.
class MediaCapturePatch : public PatchPrototype {
  public:
    // When an input changed, while enabled, and while a capture the patch follows has been delivered but
    // is not on its output yet (so a delivery after the last input change still gets there).
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }

  protected:
    // The slice's last evaluation left a still request open, or a delivery for a followed index has
    // arrived that its output does not show.
    virtual bool awaitsDelivery(const State& state) const = 0;
};

class CameraPatch final : public MediaCapturePatch {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
    std::unique_ptr<IPersistent> initialState() override;

  protected:
    bool awaitsDelivery(const State& state) const override;
};

class MicrophonePatch final : public MediaCapturePatch {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
    std::unique_ptr<IPersistent> initialState() override;

  protected:
    bool awaitsDelivery(const State& state) const override;
};

class HapticPlayerPatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
