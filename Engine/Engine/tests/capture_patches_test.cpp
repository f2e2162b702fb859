#include "Engine/builtins/capture_patches.h"
#include "Engine/builtins/face_detection_patch.h"
#include "Engine/builtins/media_info_patches.h"
#include "Engine/builtins/media_layer_patches.h"
#include "Engine/builtins/recorder_patch_state.h"

#include "Engine/builtin_registration.h"
#include "Engine/builtins/prototype_records.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/resource/resource.h"

#include "Base/type_names.h"
#include "Base/unstructured.h"
#include "patch_harness.h"
#include "renderer_input_rig.h"
#include "value_shorthands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::layerRef;
using testing::expectPort;
using testing::identical;
using testing::layerNode;
using testing::RendererInputRig;

constexpr std::uint64_t kCamera = 30;
constexpr std::uint64_t kMicrophone = 31;
constexpr std::uint64_t kHaptic = 32;

TypeInfo captureTypeOf(Type type, std::uint8_t subtype = SubtypeNone) {
    TypeInfo info;
    info.type = type;
    info.subtype = subtype;
    return info;
}

Unstructured::Map editorDataOf(PortEditorData data) {
    return static_cast<Unstructured::Map>(data);
}

PortEditorData enumOptions(std::vector<std::string> options) {
    PortEditorData data;
    data.enumOptions = std::move(options);
    return data;
}

// Drives capture patches as renderers do: input with the active camera, frames, the capture wishes and
// haptics fetched after each frame, and deliveries put into the engine.
struct CaptureRig : RendererInputRig {
    std::vector<CaptureSettings> captures() {
        WireRendererRequest request{};
        request.type = WireRendererRequestType::GetMediaCaptures;
        return ask(std::move(request)).getMediaCaptures.captures.captures;
    }

    bool wantsFaceTracking() {
        WireRendererRequest request;
        request.type = WireRendererRequestType::GetMediaCaptures;
        return ask(std::move(request)).getMediaCaptures.wantsFaceTracking;
    }

    std::vector<HapticSettings> haptics() {
        WireRendererRequest request{};
        request.type = WireRendererRequestType::GetSounds;
        return ask(std::move(request)).getSounds.haptics;
    }

    // The capture wish of the patch, which must be there.
    CaptureSettings captureOf(std::uint64_t captureId) {
        for (const CaptureSettings& capture : captures()) {
            if (capture.recorderId == captureId) {
                return capture;
            }
        }
        ADD_FAILURE() << "no capture " << captureId;
        return {};
    }

    void activeCamera(CameraType camera) {
        WireRendererUpdateInputRequest update;
        update.camera = camera;
        input(std::move(update));
    }

    // Hands the engine a capture as a renderer does; true when the engine took it.
    bool put(WirePutResourceRequest put) {
        WireRendererRequest request;
        request.type = WireRendererRequestType::PutResource;
        request.putResource = std::move(put);
        return !ask(std::move(request)).putResource.failed;
    }

    // Delivers a few bytes of the kind for the capture.
    bool deliver(WireResourceType type, std::uint64_t resourceId, std::uint64_t captureId,
                 std::int64_t captureIndex) {
        WirePutResourceRequest put;
        put.type = type;
        put.resourceId = resourceId;
        put.recorderId = captureId;
        put.captureIndex = captureIndex;
        ResourceFile file;
        file.type = ResourceFileType::File;
        file.data = {1, 2, 3, 4};
        put.image.file = file;
        put.image.format = ImageFormatPNG;
        put.video.file = file;
        put.video.container = MediaContainerMP4;
        put.sound.file = file;
        put.sound.container = MediaContainerM4A;
        return this->put(std::move(put));
    }

    std::uint64_t stream() { return static_cast<unsigned long long>(output(kCamera, kCameraStreamTag)); }
    std::uint64_t video() { return static_cast<unsigned long long>(output(kCamera, kCameraVideoTag)); }
    std::uint64_t image() { return static_cast<unsigned long long>(output(kCamera, kCameraImageTag)); }
    std::uint64_t sound() {
        return static_cast<unsigned long long>(output(kMicrophone, kMicrophoneSoundTag));
    }
};

// An enabled camera and microphone; the camera's capture id after the first frame.
struct RecordingRig : CaptureRig {
    RecordingRig() {
        load({with(make(BuiltinCamera, kCamera), kCaptureEnableTag, Value(true)),
              with(make(BuiltinMicrophone, kMicrophone), kCaptureEnableTag, Value(true))});
        step();
        const std::vector<CaptureSettings> all = captures();
        EXPECT_EQ(all.size(), 2u);
        if (all.size() == 2) {
            cameraId = all[0].recorderId;
            microphoneId = all[1].recorderId;
        }
    }

    void record(bool on) { set(kCamera, kCaptureRecordTag, Value(on)); }
    void captureImage(bool on) { set(kCamera, kCameraCaptureImageTag, Value(on)); }

    std::uint64_t cameraId = 0;
    std::uint64_t microphoneId = 0;
};

// ---- Records

TEST(CapturePatches, RecordsCarryTheirPortsAndEditorData) {
    const Patch camera = CameraPatch().prototypePatch();
    EXPECT_EQ(camera.name, "Camera");
    EXPECT_TRUE(camera.prototype.empty());
    EXPECT_TRUE(camera.editorData.empty());
    ASSERT_EQ(camera.inputs.size(), 4u);
    expectPort(camera.inputs[0], 1, "Enable", captureTypeOf(TypeBoolean), Value(false));
    expectPort(camera.inputs[1], 2, "Camera", captureTypeOf(TypeInt, 2), Value(0LL));
    EXPECT_EQ(camera.inputs[1].editorData, editorDataOf(enumOptions({"Front-Facing", "Rear-Facing"})));
    expectPort(camera.inputs[2], 3, "Record Video", captureTypeOf(TypeBoolean), Value(false));
    expectPort(camera.inputs[3], 4, "Capture Image", captureTypeOf(TypeBoolean, SubtypePulse), Value(false));
    ASSERT_EQ(camera.outputs.size(), 3u);
    expectPort(camera.outputs[0], 10, "Stream", captureTypeOf(TypeVideo), Value::Video(0));
    PortEditorData hiddenValue;
    hiddenValue.hiddenValue = true;
    EXPECT_EQ(camera.outputs[0].editorData, editorDataOf(hiddenValue));
    expectPort(camera.outputs[1], 11, "Video", captureTypeOf(TypeVideo), Value::Video(0));
    expectPort(camera.outputs[2], 12, "Image", captureTypeOf(TypeImage), Value::Image(0));
    EXPECT_TRUE(camera.outputs[1].editorData.empty());

    const Patch microphone = MicrophonePatch().prototypePatch();
    EXPECT_EQ(microphone.name, "Microphone");
    ASSERT_EQ(microphone.inputs.size(), 2u);
    expectPort(microphone.inputs[0], 1, "Enable", captureTypeOf(TypeBoolean), Value(false));
    expectPort(microphone.inputs[1], 3, "Record", captureTypeOf(TypeBoolean), Value(false));
    ASSERT_EQ(microphone.outputs.size(), 1u);
    expectPort(microphone.outputs[0], 13, "Sound", captureTypeOf(TypeSound), Value::Sound(0));

    const Patch haptic = HapticPlayerPatch().prototypePatch();
    EXPECT_EQ(haptic.name, "Haptic Player");
    PatchEditorData hiddenTag;
    hiddenTag.libraryInfo.tags = {kEditorDataLibraryInfoTagHidden};
    EXPECT_EQ(haptic.editorData, static_cast<Unstructured::Map>(hiddenTag));
    ASSERT_EQ(haptic.inputs.size(), 2u);
    expectPort(haptic.inputs[0], 1, "Type", captureTypeOf(TypeInt, 2), Value(0LL));
    EXPECT_EQ(haptic.inputs[0].editorData,
              editorDataOf(enumOptions(
                  {"Vibrate", "Selection (iOS)", "Impact Light (iOS)", "Impact Medium (iOS)",
                   "Impact Heavy (iOS)", "Notification Success (iOS)", "Notification Warning (iOS)",
                   "Notification Error (iOS)", "Alignment (macOS)", "Level Change (macOS)"})));
    expectPort(haptic.inputs[1], 2, "Play", captureTypeOf(TypeBoolean, SubtypePulse), Value(false));
    ASSERT_EQ(haptic.outputs.size(), 1u);
    expectPort(haptic.outputs[0], 1001, "", captureTypeOf(TypeInt), Value(-1LL));
    PortEditorData hidden;
    hidden.hidden = true;
    EXPECT_EQ(haptic.outputs[0].editorData, editorDataOf(hidden));
}

TEST(CapturePatches, RegisteredUnderTheirBuiltinsWithTheirIdentifiers) {
    CaptureRig rig;
    EXPECT_EQ(rig.make(BuiltinCamera, 1).prototype, "builtin.camera");
    EXPECT_EQ(rig.make(BuiltinMicrophone, 2).prototype, "builtin.microphone");
    EXPECT_EQ(rig.make(BuiltinHapticPlayer, 3).prototype, "builtin.hapticPlayer");
}

// ---- The camera's stream

TEST(CameraPatch, StreamWaitsForTheCameraAskedForAndPassesZeroOnEveryChange) {
    struct Step {
        const char* what;
        std::optional<bool> enable;
        std::optional<long long> camera;
        std::optional<CameraType> active;
        std::uint64_t stream;
    };
    const Step steps[] = {
        {"disabled", false, {}, {}, kCameraStreamDisabled},
        {"enabled: the camera differs from none", true, {}, {}, 0},
        {"no renderer reports a camera", {}, {}, {}, kCameraStreamAwaitingFront},
        {"the renderer reports the other one", {}, {}, CameraTypeRearFacing, kCameraStreamAwaitingFront},
        {"the renderer reports the front camera", {}, {}, CameraTypeFrontFacing, kCameraStreamLive},
        {"the rear camera asked for", {}, 1, {}, 0},
        {"awaiting it", {}, {}, {}, kCameraStreamAwaitingRear},
        {"reported", {}, {}, CameraTypeRearFacing, kCameraStreamLive},
        {"a camera number of no kind", {}, 5, {}, 0},
        {"awaiting it too", {}, {}, {}, kCameraStreamAwaitingOther},
        {"camera -1 asked for", {}, -1, CameraTypeNone, 0},
        {"none reported: still awaited, never live", {}, {}, {}, kCameraStreamAwaitingOther},
        {"disabled again", false, {}, {}, kCameraStreamDisabled},
    };
    CaptureRig rig;
    rig.load({rig.make(BuiltinCamera, kCamera)});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.enable) {
            rig.set(kCamera, kCaptureEnableTag, Value(*step.enable));
        }
        if (step.camera) {
            rig.set(kCamera, kCameraCameraTag, Value(*step.camera));
        }
        if (step.active) {
            rig.activeCamera(*step.active);
        }
        rig.step();
        EXPECT_TRUE(identical(rig.output(kCamera, kCameraStreamTag), Value::Video(step.stream)));
    }
}

TEST(CameraPatch, ADisabledCameraMakesItsCaptureIdAndReportsItsCameraInput) {
    CaptureRig rig;
    rig.load({rig.with(rig.make(BuiltinCamera, kCamera), kCameraCameraTag, Value(1LL))});
    rig.step();
    const std::vector<CaptureSettings> captures = rig.captures();
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_NE(captures[0].recorderId, 0u);
    EXPECT_EQ(captures[0],
              (CaptureSettings{captures[0].recorderId, RecorderType::Camera, false, 1, 0, 0, 0}));
    rig.step(3);
    EXPECT_EQ(rig.captures()[0].recorderId, captures[0].recorderId) << "the capture id lasts";
}

// ---- Capture indices

TEST(CameraPatch, RecordingsAndStillsDrawFromOneCounter) {
    RecordingRig rig;
    rig.record(true);
    rig.step();
    EXPECT_EQ(rig.captureOf(rig.cameraId).videoRequest, 1);
    rig.captureImage(true);
    rig.step();
    CaptureSettings capture = rig.captureOf(rig.cameraId);
    EXPECT_EQ(capture.videoRequest, 1);
    EXPECT_EQ(capture.imageRequest, 2);
    rig.step();
    EXPECT_EQ(rig.captureOf(rig.cameraId).imageRequest, 0) << "a still is asked for in one frame";
    rig.record(false);
    rig.captureImage(false);
    rig.step();
    EXPECT_EQ(rig.captureOf(rig.cameraId).videoRequest, 0);
    rig.record(true);
    rig.step();
    EXPECT_EQ(rig.captureOf(rig.cameraId).videoRequest, 3);

    // The microphone counts on its own.
    rig.set(kMicrophone, kCaptureRecordTag, Value(true));
    rig.step();
    EXPECT_EQ(rig.captureOf(rig.microphoneId),
              (CaptureSettings{rig.microphoneId, RecorderType::Microphone, true, 0, 0, 1, 0}));
}

TEST(CameraPatch, ARecordingAndAStillStartedTogetherTakeConsecutiveIndices) {
    RecordingRig rig;
    rig.record(true);
    rig.captureImage(true);
    rig.step();
    const CaptureSettings capture = rig.captureOf(rig.cameraId);
    EXPECT_EQ(capture.videoRequest, 1);
    EXPECT_EQ(capture.imageRequest, 2);
}

TEST(CameraPatch, NothingIsCapturedWhileDisabledAndDisablingStopsARecording) {
    RecordingRig rig;
    rig.set(kCamera, kCaptureEnableTag, Value(false));
    rig.record(true);
    rig.captureImage(true);
    rig.step();
    CaptureSettings capture = rig.captureOf(rig.cameraId);
    EXPECT_EQ(capture.videoRequest, 0);
    EXPECT_EQ(capture.imageRequest, 0);

    rig.set(kCamera, kCaptureEnableTag, Value(true));
    rig.step();
    EXPECT_EQ(rig.captureOf(rig.cameraId).videoRequest, 1) << "no index was taken while disabled";
    rig.set(kCamera, kCaptureEnableTag, Value(false));
    rig.step();
    EXPECT_EQ(rig.captureOf(rig.cameraId).videoRequest, 0);
}

// ---- Deliveries

TEST(CameraPatch, TheVideoOutputFollowsTheLastStoppedRecordingOnceDelivered) {
    RecordingRig rig;
    rig.record(true);
    rig.step();
    // Delivered while recording: not followed yet.
    EXPECT_TRUE(rig.deliver(WireResourceType::Video, 7001, rig.cameraId, 1));
    rig.step();
    EXPECT_EQ(rig.video(), 0u);
    rig.record(false);
    rig.step();
    EXPECT_EQ(rig.video(), 7001u);

    rig.record(true);
    rig.step();
    rig.record(false);
    rig.step(3);
    EXPECT_EQ(rig.video(), 7001u) << "the previous recording until the new one arrives";
    EXPECT_TRUE(rig.deliver(WireResourceType::Video, 7002, rig.cameraId, 2));
    rig.step();
    EXPECT_EQ(rig.video(), 7002u);
    ASSERT_NE(rig.resources().findResource(7002), nullptr);
    EXPECT_EQ(rig.resources().findResource(7002)->name(), "Recorded Video");
}

TEST(CameraPatch, TheImageOutputFollowsAStillFromTheFrameAfterItsRequest) {
    RecordingRig rig;
    rig.captureImage(true);
    rig.step();
    ASSERT_EQ(rig.captureOf(rig.cameraId).imageRequest, 1);
    EXPECT_TRUE(rig.deliver(WireResourceType::Image, 8001, rig.cameraId, 1));
    rig.step();
    EXPECT_EQ(rig.image(), 8001u);
    // A delivery for an index nobody asked for is kept but shown by no output.
    EXPECT_TRUE(rig.deliver(WireResourceType::Image, 8002, rig.cameraId, 9));
    rig.captureImage(false);
    rig.step(2);
    EXPECT_EQ(rig.image(), 8001u);
    EXPECT_EQ(rig.video(), 0u);
}

TEST(CameraPatch, ADeliveryAfterTheLastInputChangeStillReachesTheOutput) {
    RecordingRig rig;
    rig.record(true);
    rig.step();
    // Disabling stops the recording: the one evaluation its input change causes.
    rig.set(kCamera, kCaptureEnableTag, Value(false));
    rig.step(3);
    EXPECT_EQ(rig.video(), 0u);
    EXPECT_TRUE(rig.deliver(WireResourceType::Video, 7001, rig.cameraId, 1));
    rig.step();
    EXPECT_EQ(rig.video(), 7001u);
    EXPECT_TRUE(identical(rig.output(kCamera, kCameraStreamTag), Value::Video(kCameraStreamDisabled)));
}

TEST(CameraPatch, IndicesWrapPastZeroAndPassOverOnesAlreadyDelivered) {
    RecordingRig rig;
    // A state as 65,534 captures would have left it, with an old delivery under index 1.
    auto state = std::make_unique<CameraPatchState>();
    state->captureId = rig.cameraId;
    state->nextCaptureIndex = 65535;
    state->lastCamera = CameraTypeFrontFacing;
    Evaluator::States states;
    states.push_back(std::move(state));
    rig.evaluator().setStatesForPatch(std::move(states), kCamera);
    EXPECT_TRUE(rig.deliver(WireResourceType::Video, 7001, rig.cameraId, 1));

    const auto recordOnce = [&] {
        rig.record(true);
        rig.step();
        const std::int64_t index = rig.captureOf(rig.cameraId).videoRequest;
        rig.record(false);
        rig.step();
        return index;
    };
    EXPECT_EQ(recordOnce(), 65535);
    EXPECT_EQ(recordOnce(), 2);
    EXPECT_EQ(rig.video(), 0u) << "the old delivery under index 1 is never shown";
    EXPECT_TRUE(rig.deliver(WireResourceType::Video, 7002, rig.cameraId, 2));
    rig.step();
    EXPECT_EQ(rig.video(), 7002u);
    EXPECT_EQ(recordOnce(), 3);
}

// The id of the patch's port with the tag.
std::uint64_t portId(const Patch& patch, std::uint64_t tag, bool input) {
    for (const Port& port : input ? patch.inputs : patch.outputs) {
        if (port.tag == tag) {
            return port.identifier;
        }
    }
    ADD_FAILURE() << "patch " << patch.identifier << " has no port " << tag;
    return 0;
}

// A red and a blue pixel as a PNG file.
const std::vector<std::uint8_t> kTwoPixelPng{
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
    0x00, 0x7b, 0x40, 0xe8, 0xdd, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0xf8, 0xcf, 0x00, 0x04, 0xff, 0x01, 0x07, 0x00, 0x01, 0xff, 0xe2, 0x23,
    0x9e, 0x59, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

TEST(CameraPatch, DeliveredCapturesReachThePatchesThatReadThem) {
    constexpr std::uint64_t kInfo = 33;
    constexpr std::uint64_t kPlayer = 34;
    CaptureRig rig;
    const Patch camera = rig.with(rig.make(BuiltinCamera, kCamera), kCaptureEnableTag, Value(true));
    const Patch info = rig.make(BuiltinLayerImageInfo, kInfo);
    const Patch player = rig.make(BuiltinLayerVideo, kPlayer);
    rig.load(
        {camera, info, player}, {layerNode(kPlayer)},
        {{kCamera, portId(camera, kCameraImageTag, false), kInfo, portId(info, kImageInfoImageTag, true)},
         {kCamera, portId(camera, kCameraVideoTag, false), kPlayer,
          portId(player, kVideoLayerVideoTag, true)}});
    rig.step();
    const std::uint64_t captureId = rig.captures().at(0).recorderId;
    // A recording under index 1 and a still under index 2, then the recording stops.
    rig.set(kCamera, kCaptureRecordTag, Value(true));
    rig.set(kCamera, kCameraCaptureImageTag, Value(true));
    rig.step();
    rig.set(kCamera, kCaptureRecordTag, Value(false));
    rig.step();

    ResourceFile png;
    png.type = ResourceFileType::File;
    png.data = kTwoPixelPng;
    WirePutResourceRequest still;
    still.type = WireResourceType::Image;
    still.resourceId = 8100;
    still.recorderId = captureId;
    still.captureIndex = 2;
    still.image = ImageResourceData{2.0, 1.0, 2.0, ImageFormatPNG, png, ResourceFile{}};
    WirePutResourceRequest clip;
    clip.type = WireResourceType::Video;
    clip.resourceId = 8200;
    clip.recorderId = captureId;
    clip.captureIndex = 1;
    clip.video.width = 320;
    clip.video.height = 240;
    clip.video.container = MediaContainerMP4;
    clip.video.duration = 3.5;
    clip.video.file = png; // the bytes are not looked at
    EXPECT_TRUE(rig.put(still));
    EXPECT_TRUE(rig.put(clip));
    rig.step(2);

    EXPECT_EQ(rig.image(), 8100u);
    EXPECT_TRUE(identical(rig.output(kInfo, kImageInfoSizeTag), Value(FloatVec2{1.0, 0.5})));
    EXPECT_TRUE(identical(rig.output(kInfo, kImageInfoScaleTag), Value(2.0)));
    EXPECT_TRUE(identical(rig.output(kInfo, kImageInfoNameTag), Value("Captured Image")));
    EXPECT_EQ(rig.video(), 8200u);
    EXPECT_TRUE(identical(rig.output(kPlayer, kVideoLayerDurationTag), Value(3.5)));
    EXPECT_TRUE(identical(rig.output(kPlayer, kVideoLayerNaturalSizeTag), Value(FloatVec2{320.0, 240.0})));
}

TEST(MicrophonePatch, TheSoundOutputFollowsTheStoppedRecording) {
    RecordingRig rig;
    rig.set(kMicrophone, kCaptureRecordTag, Value(true));
    rig.step();
    EXPECT_EQ(rig.captureOf(rig.microphoneId).soundRequest, 1);
    rig.set(kMicrophone, kCaptureRecordTag, Value(false));
    rig.step();
    EXPECT_EQ(rig.sound(), 0u);
    EXPECT_TRUE(rig.deliver(WireResourceType::Sound, 9001, rig.microphoneId, 1));
    rig.step();
    EXPECT_EQ(rig.sound(), 9001u);
    EXPECT_EQ(rig.resources().findResource(9001)->name(), "Recorded Sound");
    // A delivery for the camera's capture id does not reach the microphone.
    EXPECT_TRUE(rig.deliver(WireResourceType::Sound, 9002, rig.cameraId, 1));
    rig.step();
    EXPECT_EQ(rig.sound(), 9001u);
}

TEST(MicrophonePatch, EachLoopSliceKeepsItsOwnCaptureIdButOnlyTheFirstIsReported) {
    CaptureRig rig;
    rig.load({rig.with(rig.make(BuiltinMicrophone, kMicrophone), kCaptureEnableTag, Value(true))});
    rig.setLoop(kMicrophone, kCaptureRecordTag, {Value(true), Value(true)});
    rig.step();
    const std::vector<CaptureSettings> captures = rig.captures();
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].soundRequest, 1);
    const auto* first =
        dynamic_cast<const MicrophonePatchState*>(rig.evaluator().stateForPatchSlow(kMicrophone, 0));
    const auto* second =
        dynamic_cast<const MicrophonePatchState*>(rig.evaluator().stateForPatchSlow(kMicrophone, 1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->captureId, second->captureId);
    EXPECT_EQ(second->recordingIndex, 1);
}

// ---- Haptic player

TEST(HapticPlayerPatch, ReportsTheFrameOfTheLastRisingEdgeOfPlay) {
    CaptureRig rig;
    rig.load({rig.make(BuiltinHapticPlayer, kHaptic)});
    rig.step();
    ASSERT_EQ(rig.haptics().size(), 1u);
    EXPECT_EQ(rig.haptics()[0], (HapticSettings{kHaptic, HapticType::Vibrate, -1}));

    rig.set(kHaptic, kHapticPlayTag, Value(true));
    rig.step();
    const auto played = static_cast<std::int64_t>(rig.frameNumber());
    EXPECT_EQ(rig.haptics()[0].triggerFrame, played);
    rig.step(3);
    EXPECT_EQ(rig.haptics()[0].triggerFrame, played) << "held down is one play";
    rig.set(kHaptic, kHapticTypeTag, Value(5LL));
    rig.step();
    EXPECT_EQ(rig.haptics()[0], (HapticSettings{kHaptic, HapticType::NotificationSuccess, played}));
    rig.set(kHaptic, kHapticPlayTag, Value(false));
    rig.step();
    rig.set(kHaptic, kHapticPlayTag, Value(true));
    rig.step();
    EXPECT_EQ(rig.haptics()[0].triggerFrame, static_cast<std::int64_t>(rig.frameNumber()));
}

TEST(HapticPlayerPatch, LoopedPlayWritesOnlyTheSlicesThatRise) {
    CaptureRig rig;
    rig.load({rig.make(BuiltinHapticPlayer, kHaptic)});
    rig.step();
    rig.setLoop(kHaptic, kHapticPlayTag, {Value(false), Value(true)});
    rig.step();
    const auto played = static_cast<long long>(rig.frameNumber());
    EXPECT_TRUE(identical(rig.output(kHaptic, kHapticLastPlayTag, 1), Value(played)));
    EXPECT_TRUE(identical(rig.output(kHaptic, kHapticLastPlayTag, 0), Value()));
}

// ---- Face detection

constexpr std::uint64_t kParent = 40;
constexpr std::uint64_t kStream = 41;
constexpr std::uint64_t kFaces = 42;

Face faceAt(FloatVec2 image, FloatVec2 position, FloatVec2 size, std::uint64_t id = 1) {
    Face face;
    face.id = id;
    face.point = image;
    face.position = position;
    face.size = size;
    return face;
}

struct StreamLayout {
    FloatVec2 size{400.0, 400.0};
    FloatVec2 anchor{0.5, 0.5};
    double scale = 1.0;
    long long fillStyle = 1;
    bool insideParent = true; // an 800 × 800 group; else a top-level layer in the screen
};

// A face detection patch (registered for the test: the engine leaves it out) beside the image layer
// showing the stream, inside a group or at the top level.
struct FaceRig : CaptureRig {
    explicit FaceRig(StreamLayout layout = {}, Value streamLayer = layerRef(kStream)) {
        registerKind(BuiltinFaceDetection, std::make_unique<FaceDetectionPatch>());
        Patch stream = make(BuiltinLayerLayer, kStream, 1);
        stream = with(stream, 3, Value(layout.size));
        stream = with(stream, 14, Value(layout.anchor));
        stream = with(stream, 13, Value(layout.scale));
        stream = with(stream, 26, Value(layout.fillStyle));
        Patch parent = with(make(BuiltinLayerLayer, kParent, 0), 3, Value(FloatVec2{800.0, 800.0}));
        Patch faces =
            with(make(BuiltinFaceDetection, kFaces), kFaceDetectionStreamLayerTag, std::move(streamLayer));
        std::vector<ModelLayer> layers =
            layout.insideParent ? std::vector<ModelLayer>{layerNode(kParent, {layerNode(kStream)})}
                                : std::vector<ModelLayer>{layerNode(kStream)};
        load({parent, stream, faces}, std::move(layers));
    }

    void deviceInfo(FloatVec2 screenSize, Unstructured screenScale) {
        config().set("deviceInfo",
                     Unstructured(Unstructured::Map{
                         {"screenSize", Unstructured(Unstructured::Array{Unstructured(screenSize.x),
                                                                         Unstructured(screenSize.y)})},
                         {"screenScale", std::move(screenScale)}}));
    }

    void faces(std::vector<Face> faces) {
        WireRendererUpdateInputRequest update;
        update.faces = std::move(faces);
        input(std::move(update));
    }

    std::size_t slices() { return outputLoop(kFaces, kFaceDetectedTag).size(); }
};

TEST(FaceDetectionPatch, RecordAndRegistration) {
    const Patch record = FaceDetectionPatch().prototypePatch();
    EXPECT_EQ(record.name, "Face Detection");
    EXPECT_TRUE(record.editorData.empty());
    ASSERT_EQ(record.inputs.size(), 3u);
    expectPort(record.inputs[0], 1, "Enable", captureTypeOf(TypeBoolean), Value(true));
    expectPort(record.inputs[1], 2, "Stream Layer", captureTypeOf(TypeUnstructured, SubtypeLayer), layerRef(0));
    EXPECT_EQ(record.inputs[2].tag, 3u);
    EXPECT_EQ(record.inputs[2].name, "Max Faces");
    EXPECT_TRUE(identical(record.inputs[2].defaultValue, Value(10LL)));
    ASSERT_TRUE(record.inputs[2].typeInfo.minimumValue.has_value());
    EXPECT_TRUE(identical(*record.inputs[2].typeInfo.minimumValue, Value(1LL)));
    const char* names[] = {"Face Detected",      "Face Position",      "Face Size",
                           "Face Angle",         "Left Eye Detected",  "Left Eye Position",
                           "Right Eye Detected", "Right Eye Position", "Mouth Detected",
                           "Mouth Position"};
    ASSERT_EQ(record.outputs.size(), std::size(names));
    for (std::size_t at = 0; at < std::size(names); ++at) {
        EXPECT_EQ(record.outputs[at].tag, 100 + at);
        EXPECT_EQ(record.outputs[at].name, names[at]);
    }
    EXPECT_EQ(record.outputs[3].typeInfo.subtype, 8u);

    // The engine does not offer the kind; an enabled patch of it still asks renderers to track faces.
    BuiltinRegistry registry;
    testing::CountingIds ids;
    registerBuiltinKinds(registry, ids);
    for (const Patch& offered : registry.prototypePatches()) {
        EXPECT_NE(offered.builtin, BuiltinFaceDetection);
    }
    CaptureRig rig;
    Patch unregistered;
    unregistered.identifier = kFaces;
    unregistered.builtin = BuiltinFaceDetection;
    Port enable = prototypePort(1, "Enable", TypeBoolean, SubtypeNone, Value(true));
    enable.identifier = kFaces * 1000 + 1;
    unregistered.inputs = Array<Port>(std::vector<Port>{enable});
    rig.load({unregistered});
    rig.step();
    EXPECT_TRUE(rig.wantsFaceTracking());
}

TEST(FaceDetectionPatch, MapsFacesIntoTheStreamLayerByItsFillStyle) {
    struct Row {
        const char* name;
        StreamLayout layout;
        FloatVec2 image;
        FloatVec2 position, size;
        FloatVec2 mappedPosition, mappedSize;
    };
    const Row rows[] = {
        {"fit: the width rule", {}, {800, 400}, {400, 200}, {100, 100}, {400, 400}, {50, 50}},
        {"fill: the height rule",
         {.fillStyle = 0},
         {800, 400},
         {400, 200},
         {100, 100},
         {400, 400},
         {100, 100}},
        {"fit at scale 2", {.scale = 2.0}, {800, 400}, {0, 0}, {100, 100}, {0, 200}, {100, 100}},
        {"stretch ignores the scale",
         {.anchor = {0, 0}, .scale = 2.0, .fillStyle = 2},
         {800, 400},
         {800, 400},
         {100, 100},
         {400, 400},
         {50, 100}},
        {"tile collapses onto the origin",
         {.fillStyle = 3},
         {800, 400},
         {400, 200},
         {100, 100},
         {200, 200},
         {0, 0}},
        {"a zero height follows the image",
         {.size = {390, 0}, .anchor = {0, 0}, .fillStyle = 2},
         {1280, 720},
         {1280, 720},
         {0, 0},
         {390, 219.375},
         {0, 0}},
        {"a zero width follows the image",
         {.size = {0, 360}, .anchor = {0, 0}, .fillStyle = 2},
         {1280, 640},
         {1280, 640},
         {0, 0},
         {720, 360},
         {0, 0}},
        {"a top-level layer is placed in the screen",
         {.fillStyle = 2, .insideParent = false},
         {800, 400},
         {400, 200},
         {0, 0},
         {500, 300},
         {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FaceRig rig(row.layout);
        rig.deviceInfo({1000, 600}, Unstructured(2.0));
        Face face = faceAt(row.image, row.position, row.size);
        face.angle = 0.25;
        face.leftEye = row.position;
        rig.faces({face});
        rig.step(2); // the mapping follows last frame's layers
        ASSERT_EQ(rig.slices(), 1u);
        EXPECT_TRUE(identical(rig.output(kFaces, kFaceDetectedTag), Value(true)));
        EXPECT_TRUE(identical(rig.output(kFaces, kFacePositionTag), Value(row.mappedPosition)));
        EXPECT_TRUE(identical(rig.output(kFaces, kFaceSizeTag), Value(row.mappedSize)));
        EXPECT_TRUE(identical(rig.output(kFaces, kFaceAngleTag), Value(0.25)));
        EXPECT_TRUE(identical(rig.output(kFaces, kLeftEyeDetectedTag), Value(true)));
        EXPECT_TRUE(identical(rig.output(kFaces, kLeftEyePositionTag), Value(row.mappedPosition)));
        EXPECT_TRUE(identical(rig.output(kFaces, kRightEyeDetectedTag), Value(false)));
        EXPECT_TRUE(identical(rig.output(kFaces, kMouthPositionTag), Value(FloatVec2{0, 0})));
    }
}

TEST(FaceDetectionPatch, ASizelessLayerShowsTheImageAtTheScreenScale) {
    struct Row {
        const char* name;
        Unstructured screenScale;
        FloatVec2 mapped;
    };
    const Row rows[] = {
        {"scale 2", Unstructured(2.0), {640, 360}},
        {"scale 0 counts as 1", Unstructured(0.0), {1280, 720}},
        {"no number counts as 1", Unstructured("two"), {1280, 720}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FaceRig rig({.size = {0, 0}, .anchor = {0, 0}, .fillStyle = 2});
        rig.deviceInfo({375, 667}, row.screenScale);
        rig.faces({faceAt({1280, 720}, {1280, 720}, {0, 0})});
        rig.step(2);
        EXPECT_TRUE(identical(rig.output(kFaces, kFacePositionTag), Value(row.mapped)));
    }
}

TEST(FaceDetectionPatch, WithoutALayerOrAnImageSizeFacesStayInImagePixels) {
    struct Row {
        const char* name;
        Value streamLayer;
        FloatVec2 image;
    };
    const Row rows[] = {
        {"no layer named", layerRef(0), {800, 400}},
        {"a layer not in the hierarchy", layerRef(12345), {800, 400}},
        {"an image without a width", layerRef(kStream), {0, 400}},
        {"an image without any size", layerRef(kStream), {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FaceRig rig({}, row.streamLayer);
        rig.faces({faceAt(row.image, {30, 40}, {10, 20})});
        rig.step(2);
        EXPECT_TRUE(identical(rig.output(kFaces, kFacePositionTag), Value(FloatVec2{30, 40})));
        EXPECT_TRUE(identical(rig.output(kFaces, kFaceSizeTag), Value(FloatVec2{10, 20})));
    }
}

TEST(FaceDetectionPatch, SlicesCountTheFacesUpToMaxFacesAndNeverReadPastTheList) {
    const std::vector<Face> three{faceAt({800, 400}, {1, 1}, {1, 1}, 11),
                                  faceAt({800, 400}, {2, 2}, {2, 2}, 0),
                                  faceAt({800, 400}, {3, 3}, {3, 3}, 13)};
    struct Row {
        const char* name;
        std::vector<Face> faces;
        long long maxFaces;
        bool enabled;
        std::vector<Value> detected;
    };
    const Row rows[] = {
        {"no faces", {}, 10, true, {}},
        {"three faces", three, 10, true, {Value(true), Value(false), Value(true)}},
        {"at most two", three, 2, true, {Value(true), Value(false)}},
        {"a negative maximum", three, -4, true, {}},
        {"disabled with one face", {three[0]}, 10, false, {Value(false)}},
        {"disabled with three faces", three, 10, false, {Value(false), Value(false), Value(false)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FaceRig rig({}, layerRef(0));
        rig.set(kFaces, kFaceDetectionMaxFacesTag, Value(row.maxFaces));
        rig.set(kFaces, kFaceDetectionEnableTag, Value(row.enabled));
        rig.faces(row.faces);
        rig.step();
        const Loop& detected = rig.outputLoop(kFaces, kFaceDetectedTag);
        ASSERT_EQ(detected.size(), row.detected.size());
        for (std::size_t at = 0; at < detected.size(); ++at) {
            EXPECT_TRUE(identical(detected[at], row.detected[at])) << "slice " << at;
        }
        for (std::uint64_t tag = kFaceDetectedTag; tag <= kMouthPositionTag; ++tag) {
            EXPECT_EQ(rig.outputLoop(kFaces, tag).size(), row.detected.size()) << "output " << tag;
        }
        if (!row.enabled) {
            for (std::size_t at = 0; at < detected.size(); ++at) {
                EXPECT_TRUE(identical(rig.output(kFaces, kFacePositionTag, at), Value(FloatVec2{0, 0})));
                EXPECT_TRUE(identical(rig.output(kFaces, kFaceAngleTag, at), Value(0LL)));
                EXPECT_TRUE(identical(rig.output(kFaces, kMouthDetectedTag, at), Value(false)));
            }
        }
    }
}

} // namespace
} // namespace kelvo::engine
