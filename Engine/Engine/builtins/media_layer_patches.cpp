#include "Engine/builtins/media_layer_patches.h"

#include "Engine/builtins/slice_states.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"
#include "Engine/resource/resource.h"

#include "Base/unstructured.h"

#include <string>
#include <utility>

namespace kelvo::engine {

namespace {

constexpr std::uint8_t kMediaSubtypeProgress = 6;
constexpr std::uint8_t kMediaSubtypeDuration = 7;
constexpr std::uint8_t kMediaSubtypeRotation = 8;
constexpr std::uint8_t kMediaSubtypeSize = 2;
constexpr std::uint8_t kSubtypeEnum = 2;

Patch layerRecord(const char* name, std::vector<Port> inputs, std::vector<Port> outputs = {}) {
    Patch patch;
    patch.name = name;
    patch.inputs = Array<Port>(std::move(inputs));
    patch.outputs = Array<Port>(std::move(outputs));
    return patch;
}

Port bounded(Port port, Value minimum, Value maximum) {
    port.typeInfo.minimumValue = std::move(minimum);
    port.typeInfo.maximumValue = std::move(maximum);
    return port;
}

Port withEditorData(Port port, std::string category, std::vector<std::string> options = {}) {
    PortEditorData editorData;
    editorData.category = std::move(category);
    editorData.enumOptions = std::move(options);
    port.editorData = static_cast<Unstructured::Map>(editorData);
    return port;
}

} // namespace

// ---- Blur effect

std::vector<Patch> BlurLayerPatch::prototypePatches() {
    std::vector<Port> inputs;
    inputs.push_back(makeLayerEnablePort());
    inputs.push_back(makeOpacityPort());
    // Listed as radius, scale, saturation; the tags are not in that order.
    inputs.push_back(bounded(makeLayerPort(171, "Blur Radius", TypeFloat, SubtypeNone, Value(20.0)),
                             Value(0.0), Value(80.0)));
    inputs.push_back(bounded(makeLayerPort(173, "Blur Scale", TypeFloat, kMediaSubtypeProgress, Value(1LL)),
                             Value(0LL), Value(1LL)));
    inputs.push_back(bounded(makeLayerPort(172, "Saturation", TypeFloat, kMediaSubtypeProgress, Value(1.8)),
                             Value(0.0), Value(4.0)));
    Patch patch = layerRecord("Blur Effect", std::move(inputs));
    patch.editorData = libraryTagged(kEditorDataLibraryInfoTagHidden);
    return {patch};
}

// ---- Particle system

std::vector<Patch> ParticleLayerPatch::prototypePatches() {
    std::vector<Port> inputs;
    inputs.push_back(makeLayerEnablePort());
    inputs.push_back(makeOpacityPort());
    inputs.push_back(makeLayerPort(2, "Position", TypeVec3, 1, Value(FloatVec3{0.0, 0.0, 0.0})));
    inputs.push_back(makeLayerPort(13, "Scale", TypeFloat, kMediaSubtypeProgress, Value(1.0)));
    inputs.push_back(makeLayerPort(11, "Color", TypeVec4, SubtypeNone, Value(FloatVec4{1.0, 1.0, 1.0, 1.0})));
    inputs.push_back(makeLayerPort(101, "Lifetime", TypeFloat, kMediaSubtypeDuration, Value(2.0)));
    inputs.push_back(makeLayerPort(102, "Birthrate", TypeFloat, SubtypeNone, Value(50.0)));
    inputs.push_back(
        makeLayerPort(110, "Color Change", TypeVec4, SubtypeNone, Value(FloatVec4{0.0, 0.0, 0.0, -1.0})));
    // Documents store the velocity default as an integer.
    inputs.push_back(makeLayerPort(103, "Velocity", TypeFloat, SubtypeNone, Value(200LL)));
    inputs.push_back(makeLayerPort(104, "Velocity Variance", TypeFloat, SubtypeNone, Value(50.0)));
    inputs.push_back(makeLayerPort(105, "Angle", TypeFloat, kMediaSubtypeRotation, Value(90.0)));
    inputs.push_back(makeLayerPort(106, "Angle Range", TypeFloat, kMediaSubtypeRotation, Value(45.0)));
    inputs.push_back(
        makeLayerPort(107, "Acceleration", TypeVec3, SubtypeNone, Value(FloatVec3{0.0, 100.0, 0.0})));
    inputs.push_back(makeLayerPort(108, "Size Range", TypeFloat, SubtypeNone, Value(0.5)));
    inputs.push_back(makeLayerPort(109, "Size Delta", TypeFloat, SubtypeNone, Value(-0.01)));
    inputs.push_back(makeLayerPort(9, "Image", TypeImage, SubtypeNone, Value::Image(0)));
    return {layerRecord("Particle System", std::move(inputs))};
}

// ---- Video layer

std::unique_ptr<IPersistent> VideoLayerPatchState::next() const {
    return std::make_unique<VideoLayerPatchState>();
}

std::unique_ptr<IPersistent> VideoLayerPatch::initialState() {
    return std::make_unique<VideoLayerPatchState>();
}

bool VideoLayerPatch::needsEvaluate(const State&) {
    return true;
}

void VideoLayerPatch::evaluate(State& state) {
    const double now = state.info().time;
    const bool play = static_cast<bool>(state.read(kVideoLayerPlayTag));
    const double rate = static_cast<double>(state.read(kVideoLayerRateTag));
    const bool scrub = static_cast<bool>(state.read(kVideoLayerScrubTag));
    const VideoLayerPatchState& previous = previousStateOf<VideoLayerPatchState>(state);

    double duration = 0.0;
    FloatVec2 naturalSize{0.0, 0.0};
    const auto videoId = static_cast<unsigned long long>(state.read(kVideoLayerVideoTag));
    if (const std::shared_ptr<const Resource> resource = state.findResource(videoId)) {
        if (const std::shared_ptr<const IVideoResource> video = resource->asVideo()) {
            duration = video->duration();
            naturalSize =
                FloatVec2{static_cast<double>(video->width()), static_cast<double>(video->height())};
        }
    }

    double currentTime = previous.currentTime;
    bool playing = false;
    if (scrub) {
        // Scrubbing sets the position as given: no wrapping, no clamping, no reset.
        currentTime = static_cast<double>(state.read(kVideoLayerScrubTimeTag));
    } else {
        if (play && rate != 0.0) {
            playing = true;
            // The first playing evaluation only starts the clock: time spent stopped is never counted.
            if (previous.wasPlaying) {
                currentTime = previous.currentTime + (now - previous.lastEvaluationTime) * rate;
            }
            const bool loop = static_cast<bool>(state.read(kVideoLayerLoopTag));
            // The overshoot past an end is dropped.
            if (rate > 0.0 && duration > 0.0 && currentTime >= duration) {
                currentTime = loop ? 0.0 : duration;
            } else if (rate < 0.0 && currentTime <= 0.0) {
                currentTime = loop ? duration : 0.0;
            }
        }
        if (state.isDirty(kVideoLayerVideoTag)) {
            currentTime = 0.0;
        }
    }

    state.write(kVideoLayerCurrentTimeTag, Value(currentTime));
    state.write(kVideoLayerDurationTag, Value(duration));
    state.write(kVideoLayerNaturalSizeTag, Value(naturalSize));

    if (VideoLayerPatchState* next = nextStateOf<VideoLayerPatchState>(state)) {
        next->wasPlaying = playing;
        next->currentTime = currentTime;
        next->lastEvaluationTime = now;
    }
}

std::vector<Patch> VideoLayerPatch::prototypePatches() {
    std::vector<Port> inputs{makeLayerEnablePort()};
    for (Port& port : makeLayerGeometryPorts()) {
        inputs.push_back(std::move(port));
    }
    inputs.push_back(makeLayerPort(kVideoLayerVideoTag, "Video", TypeVideo, SubtypeNone, Value::Video(0)));
    inputs.push_back(makeLayerPort(kVideoLayerPlayTag, "Play", TypeBoolean, SubtypeNone, Value(true)));
    // Three fill styles, not the image layer's four.
    inputs.push_back(withEditorData(makeLayerPort(26, "Fill Style", TypeInt, kSubtypeEnum, Value(2LL)), "",
                                    {"Fill", "Fit", "Stretch"}));
    inputs.push_back(withEditorData(
        makeLayerPort(kVideoLayerRateTag, "Rate", TypeFloat, kMediaSubtypeProgress, Value(1.0)), "Video"));
    inputs.push_back(withEditorData(
        makeLayerPort(kVideoLayerLoopTag, "Loop", TypeBoolean, SubtypeNone, Value(true)), "Video"));
    inputs.push_back(withEditorData(
        makeLayerPort(kVideoLayerScrubTag, "Scrub", TypeBoolean, SubtypeNone, Value(false)), "Video"));
    inputs.push_back(withEditorData(
        makeLayerPort(kVideoLayerScrubTimeTag, "Scrub Time", TypeFloat, kMediaSubtypeDuration, Value(0.0)),
        "Video"));
    inputs.push_back(
        withEditorData(bounded(makeLayerPort(146, "Volume", TypeFloat, kMediaSubtypeProgress, Value(1.0)),
                               Value(0.0), Value(1.0)),
                       "Video"));
    inputs.push_back(withEditorData(makeLayerPort(147, "Playback", TypeInt, kSubtypeEnum, Value(1LL)),
                                    "Video", {"Synchronous", "Asynchronous"}));
    for (Port& port : makeLayerShadowPorts()) {
        inputs.push_back(std::move(port));
    }

    std::vector<Port> outputs;
    outputs.push_back(
        makeLayerPort(kVideoLayerCurrentTimeTag, "Current Time", TypeFloat, kMediaSubtypeDuration, Value(0.0)));
    outputs.push_back(
        makeLayerPort(kVideoLayerDurationTag, "Duration", TypeFloat, kMediaSubtypeDuration, Value(0.0)));
    outputs.push_back(makeLayerPort(kVideoLayerNaturalSizeTag, "Natural Size", TypeVec2, kMediaSubtypeSize,
                                    Value(FloatVec2{0.0, 0.0})));

    Patch patch = layerRecord("Video File", std::move(inputs), std::move(outputs));
    patch.prototype = "builtin.layer.video";
    patch.editorData = libraryTagged(kEditorDataLibraryInfoTagMediaLayer);
    return {patch};
}

} // namespace kelvo::engine
