#include "Engine/builtins/capture_patches.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/builtins/recorder_patch_state.h"
#include "Engine/builtins/slice_states.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/type_names.h"
#include "Base/unstructured.h"

#include <array>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {

namespace {

using State = PatchPrototype::State;

// The capture id of the slice: the one its states carry, or a new one at its first evaluation.
std::uint64_t captureIdOf(State& state, const RecorderPatchState& previous) {
    return previous.captureId != 0 ? previous.captureId : state.generateID();
}

// The resource delivered for a capture index; 0 for index 0, which names no capture.
std::uint64_t delivered(const State& state, std::uint64_t captureId, std::uint16_t index) {
    return index != 0 ? state.getCapturedResourceID(captureId, index) : 0;
}

// A delivery for the followed index that the output does not show yet.
bool deliveredUnshown(const State& state, std::uint64_t captureId, std::uint16_t followed,
                      std::uint64_t shown) {
    const std::uint64_t resource = delivered(state, captureId, followed);
    return resource != 0 && resource != shown;
}

// Hands out the capture indices of one evaluation, from the slice's counter up. The counter wraps after
// 65,535 to 1 (0 names no capture); an index that already has a delivery, or that the slice still
// follows, is passed over, so a capture made after wrapping never shows an old one's resource.
class CaptureIndices {
  public:
    CaptureIndices(const State& state, std::uint64_t captureId, std::uint16_t next,
                   std::initializer_list<std::uint16_t> followed)
        : state_(state), captureId_(captureId), next_(next) {
        std::size_t at = 0;
        for (const std::uint16_t index : followed) {
            if (at < followed_.size()) {
                followed_[at++] = index;
            }
        }
    }

    std::uint16_t take() {
        std::uint16_t index = next_;
        for (unsigned tries = 0; tries < std::numeric_limits<std::uint16_t>::max() && !free(index); ++tries) {
            index = after(index);
        }
        if (index == 0) {
            index = 1;
        }
        next_ = after(index);
        return index;
    }

    // The index the next capture starts from.
    std::uint16_t next() const { return next_; }

  private:
    static std::uint16_t after(std::uint16_t index) {
        return index == std::numeric_limits<std::uint16_t>::max() ? 1 : static_cast<std::uint16_t>(index + 1);
    }

    bool free(std::uint16_t index) const {
        if (index == 0 || state_.getCapturedResourceID(captureId_, index) != 0) {
            return false;
        }
        for (const std::uint16_t followed : followed_) {
            if (followed == index) {
                return false;
            }
        }
        return true;
    }

    const State& state_;
    std::uint64_t captureId_;
    std::uint16_t next_;
    std::array<std::uint16_t, 4> followed_{};
};

// A recording (of video or of sound) from one evaluation to the next.
struct Recording {
    std::uint16_t recordingIndex = 0; // under way; 0 when none
    std::uint16_t finishedIndex = 0;  // the last stopped one, which the output follows
    std::uint64_t shown = 0;          // the resource on the output
};

// Starts a recording when `record` rises to true, stops it when it falls, and shows the delivery of the
// last stopped one once it has arrived (until then, what was shown before).
Recording stepRecording(const State& state, std::uint64_t captureId, bool record, const Recording& previous,
                        CaptureIndices& indices) {
    Recording next = previous;
    if (previous.recordingIndex == 0 && record) {
        next.recordingIndex = indices.take();
    } else if (previous.recordingIndex != 0 && !record) {
        next.recordingIndex = 0;
        next.finishedIndex = previous.recordingIndex;
    }
    const std::uint64_t resource = delivered(state, captureId, next.finishedIndex);
    next.shown = resource != 0 ? resource : previous.shown;
    return next;
}

std::uint64_t streamFor(CameraType wanted, CameraType lastCamera, CameraType active) {
    if (wanted != lastCamera) {
        return 0;
    }
    // Live only when a renderer reports the camera asked for; with none reported, it is awaited.
    if (active == wanted && active != CameraTypeNone) {
        return kCameraStreamLive;
    }
    if (wanted == CameraTypeFrontFacing) {
        return kCameraStreamAwaitingFront;
    }
    return wanted == CameraTypeRearFacing ? kCameraStreamAwaitingRear : kCameraStreamAwaitingOther;
}

Port enablePort() {
    return prototypePort(kCaptureEnableTag, "Enable", TypeBoolean, SubtypeNone, Value(false));
}

} // namespace

// ---- Camera and microphone

bool MediaCapturePatch::needsEvaluate(const State& state) {
    return state.anyInputDirty() || static_cast<bool>(state.read(kCaptureEnableTag)) || awaitsDelivery(state);
}

std::unique_ptr<IPersistent> CameraPatch::initialState() {
    return std::make_unique<CameraPatchState>();
}

bool CameraPatch::awaitsDelivery(const State& state) const {
    const CameraPatchState& previous = previousStateOf<CameraPatchState>(state);
    return previous.captureRequestIndex != 0 ||
           deliveredUnshown(state, previous.captureId, previous.finishedRecordingIndex, previous.lastVideo) ||
           deliveredUnshown(state, previous.captureId, previous.shownCaptureIndex, previous.lastImage);
}

void CameraPatch::evaluate(State& state) {
    const CameraPatchState& previous = previousStateOf<CameraPatchState>(state);
    CameraPatchState scratch;
    CameraPatchState& next =
        nextStateOf<CameraPatchState>(state) != nullptr ? *nextStateOf<CameraPatchState>(state) : scratch;
    const std::uint64_t captureId = captureIdOf(state, previous);
    const bool enabled = static_cast<bool>(state.read(kCaptureEnableTag));
    CaptureIndices indices(state, captureId, previous.nextCaptureIndex,
                           {previous.recordingIndex, previous.finishedRecordingIndex,
                            previous.captureRequestIndex, previous.shownCaptureIndex});

    std::uint64_t stream = kCameraStreamDisabled;
    next.lastCamera = CameraTypeNone;
    if (enabled) {
        const auto wanted = static_cast<CameraType>(static_cast<long long>(state.read(kCameraCameraTag)));
        stream = streamFor(wanted, previous.lastCamera, state.camera());
        next.lastCamera = wanted;
    }
    state.write(kCameraStreamTag, Value::Video(stream));

    const bool record = enabled && static_cast<bool>(state.read(kCaptureRecordTag));
    const Recording video = stepRecording(
        state, captureId, record,
        Recording{previous.recordingIndex, previous.finishedRecordingIndex, previous.lastVideo}, indices);
    next.recordingIndex = video.recordingIndex;
    next.finishedRecordingIndex = video.finishedIndex;
    next.lastVideo = video.shown;
    state.write(kCameraVideoTag, Value::Video(video.shown));

    // A still is asked for during one evaluation and followed from the next one on.
    const bool capture = enabled && state.readRising(kCameraCaptureImageTag);
    next.shownCaptureIndex = previous.captureRequestIndex != 0 && !capture ? previous.captureRequestIndex
                                                                           : previous.shownCaptureIndex;
    next.captureRequestIndex = capture ? indices.take() : 0;
    const std::uint64_t image = delivered(state, captureId, next.shownCaptureIndex);
    next.lastImage = image != 0 ? image : previous.lastImage;
    state.write(kCameraImageTag, Value::Image(next.lastImage));

    next.captureId = captureId;
    next.nextCaptureIndex = indices.next();
}

Patch CameraPatch::prototypePatch() {
    std::vector<Port> inputs{
        enablePort(), enumPort(kCameraCameraTag, "Camera", 0, cameraTypeNames()),
        prototypePort(kCaptureRecordTag, "Record Video", TypeBoolean, SubtypeNone, Value(false)),
        prototypePort(kCameraCaptureImageTag, "Capture Image", TypeBoolean, SubtypePulse, Value(false))};
    Port stream = prototypePort(kCameraStreamTag, "Stream", TypeVideo, SubtypeNone, Value::Video(0));
    PortEditorData streamData;
    streamData.hiddenValue = true;
    stream.editorData = static_cast<Unstructured::Map>(streamData);
    std::vector<Port> outputs{
        std::move(stream), prototypePort(kCameraVideoTag, "Video", TypeVideo, SubtypeNone, Value::Video(0)),
        prototypePort(kCameraImageTag, "Image", TypeImage, SubtypeNone, Value::Image(0))};
    return prototypeRecord("Camera", std::move(inputs), std::move(outputs));
}

std::unique_ptr<IPersistent> MicrophonePatch::initialState() {
    return std::make_unique<MicrophonePatchState>();
}

bool MicrophonePatch::awaitsDelivery(const State& state) const {
    const MicrophonePatchState& previous = previousStateOf<MicrophonePatchState>(state);
    return deliveredUnshown(state, previous.captureId, previous.finishedRecordingIndex, previous.lastSound);
}

void MicrophonePatch::evaluate(State& state) {
    const MicrophonePatchState& previous = previousStateOf<MicrophonePatchState>(state);
    MicrophonePatchState scratch;
    MicrophonePatchState& next = nextStateOf<MicrophonePatchState>(state) != nullptr
                                     ? *nextStateOf<MicrophonePatchState>(state)
                                     : scratch;
    const std::uint64_t captureId = captureIdOf(state, previous);
    const bool enabled = static_cast<bool>(state.read(kCaptureEnableTag));
    CaptureIndices indices(state, captureId, previous.nextCaptureIndex,
                           {previous.recordingIndex, previous.finishedRecordingIndex});

    const bool record = enabled && static_cast<bool>(state.read(kCaptureRecordTag));
    const Recording sound = stepRecording(
        state, captureId, record,
        Recording{previous.recordingIndex, previous.finishedRecordingIndex, previous.lastSound}, indices);
    next.recordingIndex = sound.recordingIndex;
    next.finishedRecordingIndex = sound.finishedIndex;
    next.lastSound = sound.shown;
    state.write(kMicrophoneSoundTag, Value::Sound(sound.shown));

    next.captureId = captureId;
    next.nextCaptureIndex = indices.next();
}

Patch MicrophonePatch::prototypePatch() {
    // No tag 2: the record input has the tag of the camera's Record Video.
    std::vector<Port> inputs{
        enablePort(), prototypePort(kCaptureRecordTag, "Record", TypeBoolean, SubtypeNone, Value(false))};
    std::vector<Port> outputs{
        prototypePort(kMicrophoneSoundTag, "Sound", TypeSound, SubtypeNone, Value::Sound(0))};
    return prototypeRecord("Microphone", std::move(inputs), std::move(outputs));
}

// ---- Haptic player

void HapticPlayerPatch::evaluate(State& state) {
    if (state.readRising(kHapticPlayTag)) {
        const std::uint64_t frame = state.info().frameNumber;
        const auto limit = static_cast<std::uint64_t>(std::numeric_limits<long long>::max());
        state.write(kHapticLastPlayTag, Value(static_cast<long long>(frame < limit ? frame : limit)));
    }
}

Patch HapticPlayerPatch::prototypePatch() {
    std::vector<Port> inputs{
        enumPort(kHapticTypeTag, "Type", 0,
                 {"Vibrate", "Selection (iOS)", "Impact Light (iOS)", "Impact Medium (iOS)",
                  "Impact Heavy (iOS)", "Notification Success (iOS)", "Notification Warning (iOS)",
                  "Notification Error (iOS)", "Alignment (macOS)", "Level Change (macOS)"}),
        prototypePort(kHapticPlayTag, "Play", TypeBoolean, SubtypePulse, Value(false))};
    Port lastPlay = prototypePort(kHapticLastPlayTag, "", TypeInt, SubtypeNone, Value(-1LL));
    PortEditorData hidden;
    hidden.hidden = true;
    lastPlay.editorData = static_cast<Unstructured::Map>(hidden);
    return prototypeRecord("Haptic Player", std::move(inputs), {std::move(lastPlay)},
                           libraryEditorData({}, {}, {kEditorDataLibraryInfoTagHidden}));
}

} // namespace kelvo::engine
