#include "Engine/builtins/face_detection_patch.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/frame_info.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/unstructured.h"
#include "Wire/renderer_records.h"

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace kelvo::engine {

namespace {

constexpr std::uint8_t kFaceSubtypePosition = 1;
constexpr std::uint8_t kFaceSubtypeSize = 2;
constexpr std::uint8_t kFaceSubtypeRotation = 8;

// Image pixels to layer coordinates: position × factor + origin; sizes by the factors alone.
struct Mapping {
    FloatVec2 origin{0.0, 0.0};
    double fx = 1.0;
    double fy = 1.0;

    FloatVec2 position(FloatVec2 point) const { return {point.x * fx + origin.x, point.y * fy + origin.y}; }
    FloatVec2 size(FloatVec2 extent) const { return {extent.x * fx, extent.y * fy}; }
};

// The entry of the "deviceInfo" setting, or the undefined tree.
Unstructured deviceEntry(const EngineConfig* config, const char* key) {
    if (config == nullptr) {
        return Unstructured();
    }
    const auto device = config->settings.find("deviceInfo");
    if (device == config->settings.end() || device->second.mapPtr() == nullptr) {
        return Unstructured();
    }
    const Unstructured::Map& map = *device->second.mapPtr();
    const auto found = map.find(key);
    return found != map.end() ? found->second : Unstructured();
}

// How the faces of an image of `image` pixels map onto the stream layer, or pixels unchanged when no
// layer shows the stream or the image has no area to map from.
Mapping mappingFor(const PatchPrototype::State& state, FloatVec2 image) {
    const std::uint64_t layerId = state.read(kFaceDetectionStreamLayerTag).asUnstructured().asId();
    const std::optional<RenderLayer> layer = layerId != 0 ? state.getLayerInfo(layerId) : std::nullopt;
    const double ax = image.x;
    const double ay = image.y;
    if (!layer || !(ax > 0.0) || !(ay > 0.0)) {
        return Mapping{};
    }

    // The extent of the layer's parent, or of the screen for a top-level layer.
    const std::optional<RenderLayer> parent =
        layer->parentId != 0 ? state.getLayerInfo(layer->parentId) : std::nullopt;
    const FloatVec2 reference =
        parent ? parent->size : static_cast<FloatVec2>(deviceEntry(state.config, "screenSize"));

    // The layer's extent; a zero size component follows the image.
    const double sx = layer->size.x;
    const double sy = layer->size.y;
    double w = sx;
    double h = sy;
    if (sx == 0.0 && sy == 0.0) {
        const double screenScale = deviceEntry(state.config, "screenScale").asFloat();
        const double s = screenScale > 0.0 ? screenScale : 1.0;
        w = ax / s;
        h = ay / s;
    } else if (sx == 0.0) {
        w = (ax / ay) * sy;
    } else if (sy == 0.0) {
        h = (ay / ax) * sx;
    }

    // The drawn extent by the fill style, centred in the layer.
    const double k = layer->scale;
    const double imageAspect = ax / ay;
    const double layerAspect = w / h;
    double dw = 0.0;
    double dh = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    const auto widthRule = [&] {
        dw = k * w;
        dh = ay * (dw / ax);
    };
    const auto heightRule = [&] {
        dh = k * h;
        dw = (dh / ay) * ax;
    };
    switch (layer->contentMode) {
    case ContentMode::Stretch:
        // The layer's scale does not apply.
        dw = w;
        dh = h;
        break;
    case ContentMode::Fill:
        if (imageAspect > layerAspect) {
            heightRule();
        } else {
            widthRule();
        }
        break;
    case ContentMode::Fit:
        if (imageAspect > layerAspect) {
            widthRule();
        } else {
            heightRule();
        }
        break;
    default:
        // Tiles have no one place for a face: everything collapses onto the origin.
        break;
    }
    if (layer->contentMode == ContentMode::Fill || layer->contentMode == ContentMode::Fit) {
        cx = (w - dw) * 0.5;
        cy = (h - dh) * 0.5;
    }

    Mapping mapping;
    mapping.fx = dw / ax;
    mapping.fy = dh / ay;
    mapping.origin =
        FloatVec2{layer->anchor.x * (reference.x - w) + cx, layer->anchor.y * (reference.y - h) + cy};
    return mapping;
}

// A detected flag and a mapped position for a feature the face may lack.
std::pair<Value, Value> feature(const std::optional<FloatVec2>& point, const Mapping& mapping) {
    if (!point) {
        return {Value(false), Value(FloatVec2{0.0, 0.0})};
    }
    return {Value(true), Value(mapping.position(*point))};
}

} // namespace

bool FaceDetectionPatch::needsEvaluate(const State& state) {
    return state.anyInputDirty() || static_cast<bool>(state.read(kFaceDetectionEnableTag));
}

void FaceDetectionPatch::evaluate(State& state) {
    const std::vector<Face>& faces = state.faces();
    const auto maxFaces = static_cast<long long>(state.read(kFaceDetectionMaxFacesTag));
    const bool enabled = static_cast<bool>(state.read(kFaceDetectionEnableTag));
    // A count below 1 gives no slices; no more slices than a loop may have.
    const long long counted =
        std::min(maxFaces, static_cast<long long>(std::min(faces.size(), LoopMaxCount)));
    const std::size_t slices = counted > 0 ? static_cast<std::size_t>(counted) : 0;
    // Disabled, every slice reports no face.
    const bool reports = enabled && slices > 0;
    const Mapping mapping = reports ? mappingFor(state, faces.front().point) : Mapping{};

    std::array<std::vector<Value>, 10> loops;
    for (std::vector<Value>& loop : loops) {
        loop.resize(slices);
    }
    static const Face kNoFace;
    for (std::size_t slice = 0; slice < slices; ++slice) {
        const Face& face = reports ? faces[slice] : kNoFace;
        loops[0][slice] = Value(face.id != 0);
        loops[1][slice] = Value(mapping.position(face.position));
        loops[2][slice] = Value(mapping.size(face.size));
        // An integer 0 when the face has no angle.
        loops[3][slice] = face.angle ? Value(*face.angle) : Value(0LL);
        std::tie(loops[4][slice], loops[5][slice]) = feature(face.leftEye, mapping);
        std::tie(loops[6][slice], loops[7][slice]) = feature(face.rightEye, mapping);
        std::tie(loops[8][slice], loops[9][slice]) = feature(face.mouth, mapping);
    }
    for (std::size_t at = 0; at < loops.size(); ++at) {
        state.writeLoop(kFaceDetectedTag + at, std::move(loops[at]));
    }
}

Patch FaceDetectionPatch::prototypePatch() {
    Port maxFaces = prototypePort(kFaceDetectionMaxFacesTag, "Max Faces", TypeInt, SubtypeNone, Value(10LL));
    maxFaces.typeInfo.minimumValue = Value(1LL);
    std::vector<Port> inputs{
        prototypePort(kFaceDetectionEnableTag, "Enable", TypeBoolean, SubtypeNone, Value(true)),
        prototypePort(kFaceDetectionStreamLayerTag, "Stream Layer", TypeUnstructured, SubtypeLayer,
                      Value(Unstructured(0ULL))),
        std::move(maxFaces),
    };
    const FloatVec2 origin{0.0, 0.0};
    std::vector<Port> outputs{
        prototypePort(kFaceDetectedTag, "Face Detected", TypeBoolean, SubtypeNone, Value(false)),
        prototypePort(kFacePositionTag, "Face Position", TypeVec2, kFaceSubtypePosition, Value(origin)),
        prototypePort(kFaceSizeTag, "Face Size", TypeVec2, kFaceSubtypeSize, Value(origin)),
        prototypePort(kFaceAngleTag, "Face Angle", TypeFloat, kFaceSubtypeRotation, Value(0.0)),
        prototypePort(kLeftEyeDetectedTag, "Left Eye Detected", TypeBoolean, SubtypeNone, Value(false)),
        prototypePort(kLeftEyePositionTag, "Left Eye Position", TypeVec2, kFaceSubtypePosition, Value(origin)),
        prototypePort(kRightEyeDetectedTag, "Right Eye Detected", TypeBoolean, SubtypeNone, Value(false)),
        prototypePort(kRightEyePositionTag, "Right Eye Position", TypeVec2, kFaceSubtypePosition, Value(origin)),
        prototypePort(kMouthDetectedTag, "Mouth Detected", TypeBoolean, SubtypeNone, Value(false)),
        prototypePort(kMouthPositionTag, "Mouth Position", TypeVec2, kFaceSubtypePosition, Value(origin)),
    };
    return prototypeRecord("Face Detection", std::move(inputs), std::move(outputs));
}

} // namespace kelvo::engine
