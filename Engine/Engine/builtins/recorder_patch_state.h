// The persistent states of the camera and microphone patches, one per patch instance and loop slice.
//
// Besides the patches themselves, the renderer patch information reads them after every frame to tell
// renderers what to capture: the capture id names the patch instance to a renderer (it is drawn from the
// engine's id generator, not the patch id), and the capture indices name single recordings and stills.
// Capture indices are 16-bit counters per instance, starting at 1; 0 always means none.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/type_names.h"

#include <cstdint>
#include <memory>

namespace kelvo::engine {

// The fields both capture kinds keep.
class RecorderPatchState : public IPersistent {
  public:
    std::uint64_t captureId = 0;        // 0 until the first evaluation draws one
    std::uint16_t nextCaptureIndex = 1; // taken by the next recording or still request
};

class CameraPatchState final : public RecorderPatchState {
  public:
    // A fresh state with the initial values, not a copy: each evaluation writes every field it keeps.
    std::unique_ptr<IPersistent> next() const override { return std::make_unique<CameraPatchState>(); }

    std::uint64_t lastVideo = 0;              // video id last put on the Video output
    std::uint64_t lastImage = 0;              // image id last put on the Image output
    std::uint16_t recordingIndex = 0;         // video recording in progress
    std::uint16_t finishedRecordingIndex = 0; // last stopped recording, followed by the Video output
    std::uint16_t captureRequestIndex = 0;    // still requested at this evaluation
    std::uint16_t shownCaptureIndex = 0;      // still followed by the Image output
    CameraType lastCamera = CameraTypeNone;   // camera asked for at the last evaluation
};

class MicrophonePatchState final : public RecorderPatchState {
  public:
    // A fresh state with the initial values, not a copy.
    std::unique_ptr<IPersistent> next() const override { return std::make_unique<MicrophonePatchState>(); }

    std::uint64_t lastSound = 0;              // sound id last put on the Sound output
    std::uint16_t recordingIndex = 0;         // sound recording in progress
    std::uint16_t finishedRecordingIndex = 0; // last stopped recording, followed by the Sound output
};

} // namespace kelvo::engine
