#include "Wire/renderer_records.h"

#include "Wire/codec.h"
#include "Wire/wire_wire.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kelvo::engine {

std::string rendererRequestName(WireRendererRequestType type) {
    switch (type) {
    case WireRendererRequestType::GetLayers:
        return "the layers request";
    case WireRendererRequestType::GetSounds:
        return "the sounds request";
    case WireRendererRequestType::GetMediaCaptures:
        return "the media captures request";
    case WireRendererRequestType::GetResource:
        return "the request for a resource";
    case WireRendererRequestType::GetConfig:
        return "the settings request";
    case WireRendererRequestType::PutResource:
        return "the request to put a resource";
    case WireRendererRequestType::UpdateInput:
        return "the input update";
    case WireRendererRequestType::Step:
        return "the step request";
    case WireRendererRequestType::ForcePrimary:
        return "the request to become the primary renderer";
    }
    return "a renderer request of kind " + std::to_string(static_cast<int>(type));
}

// ---------------------------------------------------------------------------------------------------
// Behaviour of the records

bool StrokeSettings::isVisible() const {
    const bool spansSomething =
        lineCap != LineCap::Butt || std::fabs(start - end) >= std::numeric_limits<double>::epsilon();
    return width > 0.0001 && color.w > 0.01 && spansSomething;
}

bool RenderLayer::operator==(const RenderLayer& other) const {
    const auto fields = [](const RenderLayer& layer) {
        return std::tie(layer.type, layer.id, layer.loopIndex, layer.loopCount, layer.parentId,
                        layer.interactive, layer.hover, layer.position, layer.anchor, layer.size, layer.pivot,
                        layer.rotation, layer.backgroundColor, layer.opacity, layer.scale, layer.shadow,
                        layer.resourceId, layer.contentMode, layer.foregroundColor, layer.particles,
                        layer.stroke, layer.path, layer.gradient, layer.video, layer.blur, layer.text);
    };
    return fields(*this) == fields(other) &&
           std::memcmp(&transform, &other.transform, sizeof(FloatMat4)) == 0;
}

std::ostream& operator<<(std::ostream& out, const RenderLayer& layer) {
    return out << layer.id;
}

// Depth first with an explicit stack, so a deep tree costs heap, not call stack. For each node: its masked
// layers (at its level, marked), its own line, then its sublayers (one level deeper, marked as it is).
std::ostream& operator<<(std::ostream& out, const RenderLayerHierarchy& hierarchy) {
    struct Step {
        const RenderLayerHierarchy* node;
        std::size_t level;
        bool marked;
        bool emit; // write the node's line rather than expand it
    };
    std::vector<Step> pending{{&hierarchy, 0, false, false}};
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        if (step.emit) {
            out << std::string(step.level + 1, '-') << (step.marked ? "v" : "") << step.node->layer << '\n';
            out.flush();
            continue;
        }
        for (auto it = step.node->sublayers.rbegin(); it != step.node->sublayers.rend(); ++it) {
            pending.push_back({&*it, step.level + 1, step.marked, false});
        }
        pending.push_back({step.node, step.level, step.marked, true});
        for (auto it = step.node->maskedLayers.rbegin(); it != step.node->maskedLayers.rend(); ++it) {
            pending.push_back({&*it, step.level, true, false});
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Wire codecs. Each record is written as the array of its fields in wire order; where that order differs
// from the declared one (Touch, RenderLayer, RenderLayerHierarchy) the lists below are the protocol.
// Nested hierarchies recurse once per level; the message's nesting limit bounds that depth.

// Internal linkage, but declared in the records' namespace (not an unnamed one) so that the codec's list
// and optional templates find them by argument-dependent lookup.
using wire::Object;
using wire::Writer;

// The resource payloads are shared with the editor protocol, whose codec defines them.
void encodeWire(Writer& w, const ImageResourceData& r);
void decodeWire(const Object& o, ImageResourceData& r);
void encodeWire(Writer& w, const VideoResourceData& r);
void decodeWire(const Object& o, VideoResourceData& r);
void encodeWire(Writer& w, const SoundResourceData& r);
void decodeWire(const Object& o, SoundResourceData& r);
void encodeWire(Writer& w, const ModelResourceData& r);
void decodeWire(const Object& o, ModelResourceData& r);

// Input records.

static void encodeWire(Writer& w, const Touch& t) {
    wire::encodeFields(w, t.location, t.force, t.id, t.layerId, t.loopIndex, t.reserved, t.layerLocation,
                       t.layerIds);
}
static void decodeWire(const Object& o, Touch& t) {
    wire::decodeFields(o, t.location, t.force, t.id, t.layerId, t.loopIndex, t.reserved, t.layerLocation,
                       t.layerIds);
}

static void encodeWire(Writer& w, const ClientButtons& b) {
    wire::encodeFields(w, b.browserBack, b.browserForward, b.deviceBack);
}
static void decodeWire(const Object& o, ClientButtons& b) {
    wire::decodeFields(o, b.browserBack, b.browserForward, b.deviceBack);
}

static void encodeWire(Writer& w, const RendererMotionInfo& m) {
    wire::encodeFields(w, m.hasAcceleration, m.acceleration, m.hasRotationRate, m.rotationRate);
}
static void decodeWire(const Object& o, RendererMotionInfo& m) {
    wire::decodeFields(o, m.hasAcceleration, m.acceleration, m.hasRotationRate, m.rotationRate);
}

static void encodeWire(Writer& w, const Face& f) {
    wire::encodeFields(w, f.id, f.point, f.position, f.size, f.angle, f.leftEye, f.rightEye, f.mouth);
}
static void decodeWire(const Object& o, Face& f) {
    wire::decodeFields(o, f.id, f.point, f.position, f.size, f.angle, f.leftEye, f.rightEye, f.mouth);
}

static void encodeWire(Writer& w, const RendererTextInput& t) {
    wire::encodeFields(w, t.layerId, t.sequence, t.text, t.enterPressed);
}
static void decodeWire(const Object& o, RendererTextInput& t) {
    wire::decodeFields(o, t.layerId, t.sequence, t.text, t.enterPressed);
}

// Request payloads.

static void encodeWire(Writer& w, const WireGetLayersRequest& r) {
    wire::encodeFields(w, r.frameRenderTime);
}
static void decodeWire(const Object& o, WireGetLayersRequest& r) {
    wire::decodeFields(o, r.frameRenderTime);
}

static void encodeWire(Writer& w, const WireGetSoundsRequest& r) {
    wire::encodeFields(w, r.reserved);
}
static void decodeWire(const Object& o, WireGetSoundsRequest& r) {
    wire::decodeFields(o, r.reserved);
}

static void encodeWire(Writer& w, const WireGetMediaCapturesRequest& r) {
    wire::encodeFields(w, r.reserved);
}
static void decodeWire(const Object& o, WireGetMediaCapturesRequest& r) {
    wire::decodeFields(o, r.reserved);
}

static void encodeWire(Writer& w, const WireGetResourceRequest& r) {
    wire::encodeFields(w, r.resourceId, r.includeData, r.offset, r.length);
}
static void decodeWire(const Object& o, WireGetResourceRequest& r) {
    wire::decodeFields(o, r.resourceId, r.includeData, r.offset, r.length);
}

static void encodeWire(Writer& w, const WirePutResourceRequest& r) {
    wire::encodeFields(w, r.type, r.resourceId, r.recorderId, r.captureIndex, r.image, r.video, r.sound);
}
static void decodeWire(const Object& o, WirePutResourceRequest& r) {
    wire::decodeFields(o, r.type, r.resourceId, r.recorderId, r.captureIndex, r.image, r.video, r.sound);
}

static void encodeWire(Writer& w, const WireStepRequest& r) {
    wire::encodeFields(w, r.timeStep);
}
static void decodeWire(const Object& o, WireStepRequest& r) {
    wire::decodeFields(o, r.timeStep);
}

static void encodeWire(Writer& w, const WireRendererUpdateInputRequest& r) {
    wire::encodeFields(w, r.touches, r.trackpadTouches, r.keysDown, r.clientButtons, r.mousePosition,
                       r.mouseHovers, r.motion, r.camera, r.faces, r.textInput);
}
static void decodeWire(const Object& o, WireRendererUpdateInputRequest& r) {
    wire::decodeFields(o, r.touches, r.trackpadTouches, r.keysDown, r.clientButtons, r.mousePosition,
                       r.mouseHovers, r.motion, r.camera, r.faces, r.textInput);
}

static void encodeWire(Writer& w, const WireGetConfigRequest& r) {
    wire::encodeFields(w, r.reserved);
}
static void decodeWire(const Object& o, WireGetConfigRequest& r) {
    wire::decodeFields(o, r.reserved);
}

// The slots are not in kind order: Step before UpdateInput, GetConfig last.
template <class R, class Use> static void requestFields(R& r, const Use& use) {
    use(r.id, r.type, r.getLayers, r.getSounds, r.getMediaCaptures, r.getResource, r.putResource, r.step,
        r.updateInput, r.getConfig);
}

static void encodeWire(Writer& w, const WireRendererRequest& r) {
    requestFields(r, [&](const auto&... fields) { wire::encodeFields(w, fields...); });
}
static void decodeWire(const Object& o, WireRendererRequest& r) {
    requestFields(r, [&](auto&... fields) { wire::decodeFields(o, fields...); });
}

// Render records.

static void encodeWire(Writer& w, const TextSettings& s) {
    wire::encodeFields(w, s.text, s.fontName, s.fontSize, s.characterSpacing, s.lineHeight,
                       s.paragraphSpacing);
}
static void decodeWire(const Object& o, TextSettings& s) {
    wire::decodeFields(o, s.text, s.fontName, s.fontSize, s.characterSpacing, s.lineHeight,
                       s.paragraphSpacing);
}

static void encodeWire(Writer& w, const ParticleLayer& p) {
    wire::encodeFields(w, p.lifetime, p.birthrate, p.velocity, p.velocityVariance, p.angle, p.angleRange,
                       p.acceleration, p.colorChange, p.sizeDelta);
}
static void decodeWire(const Object& o, ParticleLayer& p) {
    wire::decodeFields(o, p.lifetime, p.birthrate, p.velocity, p.velocityVariance, p.angle, p.angleRange,
                       p.acceleration, p.colorChange, p.sizeDelta);
}

static void encodeWire(Writer& w, const StrokeSettings& s) {
    wire::encodeFields(w, s.color, s.width, s.start, s.end, s.lineCap);
}
static void decodeWire(const Object& o, StrokeSettings& s) {
    wire::decodeFields(o, s.color, s.width, s.start, s.end, s.lineCap);
}

static void encodeWire(Writer& w, const GradientSettings& g) {
    wire::encodeFields(w, g.colors, g.locations, g.startPoint, g.endPoint, g.type);
}
static void decodeWire(const Object& o, GradientSettings& g) {
    wire::decodeFields(o, g.colors, g.locations, g.startPoint, g.endPoint, g.type);
}

static void encodeWire(Writer& w, const VideoSettings& v) {
    wire::encodeFields(w, v.currentTime, v.duration, v.naturalSize, v.play, v.scrub, v.rate, v.volume, v.loop,
                       v.playback);
}
static void decodeWire(const Object& o, VideoSettings& v) {
    wire::decodeFields(o, v.currentTime, v.duration, v.naturalSize, v.play, v.scrub, v.rate, v.volume, v.loop,
                       v.playback);
}

static void encodeWire(Writer& w, const ShadowSettings& s) {
    wire::encodeFields(w, s.opacity, s.radius, s.offset, s.color);
}
static void decodeWire(const Object& o, ShadowSettings& s) {
    wire::decodeFields(o, s.opacity, s.radius, s.offset, s.color);
}

static void encodeWire(Writer& w, const BlurSettings& b) {
    wire::encodeFields(w, b.radius, b.saturation, b.reserved, b.scale);
}
static void decodeWire(const Object& o, BlurSettings& b) {
    wire::decodeFields(o, b.radius, b.saturation, b.reserved, b.scale);
}

// 27 elements; the declared order groups the fields differently.
static void encodeWire(Writer& w, const RenderLayer& l) {
    wire::encodeFields(w, l.type, l.id, l.loopIndex, l.loopCount, l.position, l.anchor, l.size, l.pivot,
                       l.rotation, l.backgroundColor, l.opacity, l.scale, l.resourceId, l.contentMode,
                       l.foregroundColor, l.text, l.transform, l.interactive, l.particles, l.stroke, l.path,
                       l.gradient, l.video, l.shadow, l.blur, l.hover, l.parentId);
}
static void decodeWire(const Object& o, RenderLayer& l) {
    wire::decodeFields(o, l.type, l.id, l.loopIndex, l.loopCount, l.position, l.anchor, l.size, l.pivot,
                       l.rotation, l.backgroundColor, l.opacity, l.scale, l.resourceId, l.contentMode,
                       l.foregroundColor, l.text, l.transform, l.interactive, l.particles, l.stroke, l.path,
                       l.gradient, l.video, l.shadow, l.blur, l.hover, l.parentId);
}

// Sublayers before masked layers on the wire; the other way round in memory.
static void encodeWire(Writer& w, const RenderLayerHierarchy& h) {
    wire::encodeFields(w, h.layer, h.sublayers, h.maskedLayers);
}
static void decodeWire(const Object& o, RenderLayerHierarchy& h) {
    wire::decodeFields(o, h.layer, h.sublayers, h.maskedLayers);
}

static void encodeWire(Writer& w, const RendererBrowserInfo& b) {
    wire::encodeFields(w, b.enabled, b.backEnabled, b.forwardEnabled, b.url);
}
static void decodeWire(const Object& o, RendererBrowserInfo& b) {
    wire::decodeFields(o, b.enabled, b.backEnabled, b.forwardEnabled, b.url);
}

static void encodeWire(Writer& w, const RendererTextInputStatus& s) {
    wire::encodeFields(w, s.layerId, s.size, s.text, s.keyboardType);
}
static void decodeWire(const Object& o, RendererTextInputStatus& s) {
    wire::decodeFields(o, s.layerId, s.size, s.text, s.keyboardType);
}

static void encodeWire(Writer& w, const SoundSettings& s) {
    wire::encodeFields(w, s.patchId, s.soundId, s.play, s.reset, s.loop, s.volume, s.rate, s.pitch, s.pan);
}
static void decodeWire(const Object& o, SoundSettings& s) {
    wire::decodeFields(o, s.patchId, s.soundId, s.play, s.reset, s.loop, s.volume, s.rate, s.pitch, s.pan);
}

static void encodeWire(Writer& w, const HapticSettings& h) {
    wire::encodeFields(w, h.patchId, h.type, h.triggerFrame);
}
static void decodeWire(const Object& o, HapticSettings& h) {
    wire::decodeFields(o, h.patchId, h.type, h.triggerFrame);
}

static void encodeWire(Writer& w, const CaptureSettings& c) {
    wire::encodeFields(w, c.recorderId, c.type, c.enabled, c.camera, c.videoRequest, c.soundRequest,
                       c.imageRequest);
}
static void decodeWire(const Object& o, CaptureSettings& c) {
    wire::decodeFields(o, c.recorderId, c.type, c.enabled, c.camera, c.videoRequest, c.soundRequest,
                       c.imageRequest);
}

// Response payloads.

static void encodeWire(Writer& w, const WireGetLayersResponse& r) {
    wire::encodeFields(w, r.hierarchy, r.browserInfo, r.textInputStatus, r.frame);
}
static void decodeWire(const Object& o, WireGetLayersResponse& r) {
    wire::decodeFields(o, r.hierarchy, r.browserInfo, r.textInputStatus, r.frame);
}

static void encodeWire(Writer& w, const PlayingSounds& p) {
    wire::encodeFields(w, p.sounds);
}
static void decodeWire(const Object& o, PlayingSounds& p) {
    wire::decodeFields(o, p.sounds);
}

// Every answer a renderer reads each frame holds this record with its frame number, so it is read field by
// field: a hierarchy that is still the default one is passed with a comparison.
static void decodeDirect(wire::SpanDecoder& decoder, WireGetLayersResponse& r) {
    static const wire::DefaultFieldBytes defaults = [] {
        const WireGetLayersResponse record{};
        return wire::defaultFieldBytes(record.hierarchy, record.browserInfo, record.textInputStatus,
                                       record.frame);
    }();
    wire::decodeFieldsDirect(decoder, defaults, r.hierarchy, r.browserInfo, r.textInputStatus, r.frame);
}

static void encodeWire(Writer& w, const WireGetSoundsResponse& r) {
    wire::encodeFields(w, r.sounds, r.haptics);
}
static void decodeWire(const Object& o, WireGetSoundsResponse& r) {
    wire::decodeFields(o, r.sounds, r.haptics);
}

static void encodeWire(Writer& w, const MediaCaptures& m) {
    wire::encodeFields(w, m.captures);
}
static void decodeWire(const Object& o, MediaCaptures& m) {
    wire::decodeFields(o, m.captures);
}

static void encodeWire(Writer& w, const WireGetMediaCapturesResponse& r) {
    wire::encodeFields(w, r.captures, r.wantsFaceTracking);
}
static void decodeWire(const Object& o, WireGetMediaCapturesResponse& r) {
    wire::decodeFields(o, r.captures, r.wantsFaceTracking);
}

static void encodeWire(Writer& w, const WireGetResourceResponse& r) {
    wire::encodeFields(w, r.type, r.resourceId, r.size, r.image, r.video, r.sound, r.model);
}
static void decodeWire(const Object& o, WireGetResourceResponse& r) {
    wire::decodeFields(o, r.type, r.resourceId, r.size, r.image, r.video, r.sound, r.model);
}

static void encodeWire(Writer& w, const WirePutResourceResponse& r) {
    wire::encodeFields(w, r.failed);
}
static void decodeWire(const Object& o, WirePutResourceResponse& r) {
    wire::decodeFields(o, r.failed);
}

static void encodeWire(Writer& w, const WireStepResponse& r) {
    wire::encodeFields(w, r.reserved, r.atRest);
}
static void decodeWire(const Object& o, WireStepResponse& r) {
    wire::decodeFields(o, r.reserved, r.atRest);
}

static void encodeWire(Writer& w, const WireRendererSetTouchesResponse& r) {
    wire::encodeFields(w, r.reserved);
}
static void decodeWire(const Object& o, WireRendererSetTouchesResponse& r) {
    wire::decodeFields(o, r.reserved);
}

static void encodeWire(Writer& w, const WireGetConfigResponse& r) {
    wire::encodeFields(w, r.config);
}
static void decodeWire(const Object& o, WireGetConfigResponse& r) {
    wire::decodeFields(o, r.config);
}

// A GetLayers answer whose hierarchy lies elsewhere; encoded as the answer with that hierarchy would be.
struct GetLayersWithHierarchy {
    const WireGetLayersResponse& answer;
    const RenderLayerHierarchy& hierarchy;
};

static void encodeWire(Writer& w, const GetLayersWithHierarchy& r) {
    wire::encodeFields(w, r.hierarchy, r.answer.browserInfo, r.answer.textInputStatus, r.answer.frame);
}

// The same, with the hierarchy's bytes left in the buffer when `keep` says they lie where they go.
struct GetLayersKeepingHierarchy {
    const WireGetLayersResponse& answer;
    const RenderLayerHierarchy& hierarchy;
    const KeptHierarchy& keep; // where the buffer holds this very hierarchy; nowhere when it may not
    KeptHierarchy& written;
    const std::vector<std::uint8_t>& buffer;
};

static void encodeWire(Writer& w, const GetLayersKeepingHierarchy& r) {
    w.array(4);
    const std::size_t at = w.size();
    if (r.keep.at == at && at + r.keep.length <= r.buffer.size()) {
        w.keep(r.keep.length);
    } else {
        encodeWire(w, r.hierarchy);
    }
    r.written = KeptHierarchy{at, w.size() - at};
    encodeWire(w, r.answer.browserInfo);
    encodeWire(w, r.answer.textInputStatus);
    encodeWire(w, r.answer.frame);
}

// The payloads after the layers', which an answer to anything but them leaves at their defaults: written
// from bytes encoded once.
template <class Use> static void payloadsAfterLayers(const WireRendererResponse& r, const Use& use) {
    use(r.getSounds, r.getMediaCaptures, r.getResource, r.putResource, r.step, r.setTouches, r.getConfig);
}

template <class Layers>
static void encodeResponse(Writer& w, const WireRendererResponse& r, const Layers& layers) {
    static const WireRendererResponse kDefault{};
    static const std::vector<std::uint8_t> kDefaultPayloads = [] {
        std::vector<std::uint8_t> bytes;
        wire::encodeMessage(
            [](Writer& writer) {
                payloadsAfterLayers(kDefault,
                                    [&](const auto&... payload) { (encodeWire(writer, payload), ...); });
            },
            bytes);
        return bytes;
    }();
    constexpr std::size_t kFields = 11;
    w.array(kFields);
    encodeWire(w, r.id);
    encodeWire(w, r.type);
    encodeWire(w, r.isPrimary);
    if constexpr (std::is_same_v<Layers, WireGetLayersResponse>) {
        // Only the answer to GetLayers fills its record, which carries a whole default tree otherwise.
        static const std::vector<std::uint8_t> kDefaultLayers = [] {
            std::vector<std::uint8_t> bytes;
            wire::encodeMessage([](Writer& writer) { encodeWire(writer, kDefault.getLayers); }, bytes);
            return bytes;
        }();
        if (layers == kDefault.getLayers) {
            w.raw(kDefaultLayers.data(), kDefaultLayers.size());
        } else {
            encodeWire(w, layers);
        }
    } else {
        encodeWire(w, layers);
    }
    bool atDefaults = true;
    payloadsAfterLayers(r, [&](const auto&... payload) {
        payloadsAfterLayers(kDefault,
                            [&](const auto&... defaults) { atDefaults = ((payload == defaults) && ...); });
    });
    if (atDefaults) {
        w.raw(kDefaultPayloads.data(), kDefaultPayloads.size());
    } else {
        payloadsAfterLayers(r, [&](const auto&... payload) { (encodeWire(w, payload), ...); });
    }
}

static void encodeWire(Writer& w, const WireRendererResponse& r) {
    encodeResponse(w, r, r.getLayers);
}
template <class R, class Use> static void responseFields(R& r, const Use& use) {
    use(r.id, r.type, r.isPrimary, r.getLayers, r.getSounds, r.getMediaCaptures, r.getResource, r.putResource,
        r.step, r.setTouches, r.getConfig);
}

static void decodeWire(const Object& o, WireRendererResponse& r) {
    responseFields(r, [&](auto&... fields) { wire::decodeFields(o, fields...); });
}

// A message of one record, decoded as deserialize decodes it. Into a record at its defaults (the usual
// case) it is read straight from the bytes, its payloads at their defaults passed over; `fields` is
// requestFields or responseFields.
template <class Record, class Fields>
static void decodeRecord(std::size_t length, const std::uint8_t* bytes, Record& record,
                         const Fields& fields) {
    static const Record kDefault{};
    const auto read = [&](const Object& root) { decodeWire(root, record); };
    if (!(record == kDefault)) {
        wire::decodeMessage(length, bytes, read);
        return;
    }
    static const wire::DefaultFieldBytes defaults = [&] {
        wire::DefaultFieldBytes table;
        fields(kDefault, [&](const auto&... field) { table = wire::defaultFieldBytes(field...); });
        return table;
    }();
    wire::decodeMessageDirect(
        length, bytes,
        [&](wire::SpanDecoder& decoder) {
            fields(record, [&](auto&... field) { wire::decodeFieldsDirect(decoder, defaults, field...); });
        },
        [&] { record = Record{}; }, read);
}

} // namespace kelvo::engine

namespace kelvo {

bool serialize(const engine::WireRendererRequest& request, std::size_t& length, std::uint8_t*& bytes) {
    wire::encodeMessage([&](wire::Writer& writer) { engine::encodeWire(writer, request); }, length, bytes);
    return true;
}

bool serialize(const engine::WireRendererRequest& request, std::vector<std::uint8_t>& bytes) {
    wire::encodeMessage([&](wire::Writer& writer) { engine::encodeWire(writer, request); }, bytes);
    return true;
}

bool deserialize(engine::WireRendererRequest& request, std::size_t length, const std::uint8_t* bytes) {
    engine::decodeRecord(length, bytes, request,
                         [](auto& record, const auto& use) { engine::requestFields(record, use); });
    return true;
}

bool serialize(const engine::WireRendererResponse& response, std::size_t& length, std::uint8_t*& bytes) {
    wire::encodeMessage([&](wire::Writer& writer) { engine::encodeWire(writer, response); }, length, bytes);
    return true;
}

bool deserialize(engine::WireRendererResponse& response, std::size_t length, const std::uint8_t* bytes) {
    engine::decodeRecord(length, bytes, response,
                         [](auto& record, const auto& use) { engine::responseFields(record, use); });
    return true;
}

bool serialize(const engine::WireRendererResponse& response, std::vector<std::uint8_t>& bytes) {
    wire::encodeMessage([&](wire::Writer& writer) { engine::encodeWire(writer, response); }, bytes);
    return true;
}

namespace {

// Where a renderer answer holds its GetLayers hierarchy, the first field of its fourth; nothing when the
// answer's records are too short to hold one. Throws DecodeError for bytes that break before it.
std::optional<std::size_t> hierarchyOffset(std::size_t length, const std::uint8_t* bytes) {
    constexpr std::size_t kLayersField = 3;
    wire::Cursor cursor(bytes, length);
    if (cursor.array("a record") <= kLayersField) {
        return std::nullopt;
    }
    cursor.skip(kLayersField);
    if (cursor.array("a record") == 0) {
        return std::nullopt;
    }
    return cursor.position();
}

const std::vector<std::uint8_t>& defaultHierarchyBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> encoded;
        wire::encodeMessage(
            [](wire::Writer& writer) { engine::encodeWire(writer, engine::RenderLayerHierarchy{}); },
            encoded);
        return encoded;
    }();
    return bytes;
}

bool sameBytes(const std::uint8_t* bytes, const std::vector<std::uint8_t>& kept, std::size_t from,
               std::size_t to) {
    return std::memcmp(bytes + from, kept.data() + from, to - from) == 0;
}

} // namespace

RendererAnswerReader::RendererAnswerReader()
    : record_(std::make_unique<engine::WireRendererResponse>()),
      scratch_(std::make_unique<engine::WireRendererResponse>()) {}
RendererAnswerReader::~RendererAnswerReader() = default;

void RendererAnswerReader::forget() {
    bytes_.clear();
    hierarchyLength_ = 0;
}

bool RendererAnswerReader::readShortened(std::size_t length, const std::uint8_t* bytes, std::size_t at,
                                         std::size_t hierarchyLength, std::size_t& charge) {
    const std::vector<std::uint8_t>& empty = defaultHierarchyBytes();
    shortened_.assign(bytes, bytes + at);
    shortened_.insert(shortened_.end(), empty.begin(), empty.end());
    shortened_.insert(shortened_.end(), bytes + at + hierarchyLength, bytes + length);
    *scratch_ = engine::WireRendererResponse{};
    try {
        deserialize(*scratch_, shortened_.size(), shortened_.data());
    } catch (const DecodeError&) {
        return false;
    }
    charge = wire::lastMessageCharge();
    return true;
}

engine::RenderLayerHierarchy RendererAnswerReader::takeHierarchy() {
    if (bytes_.empty()) {
        return std::move(record_->getLayers.hierarchy);
    }
    return record_->getLayers.hierarchy;
}

const engine::WireRendererResponse& RendererAnswerReader::read(std::size_t length,
                                                               const std::uint8_t* bytes) {
    // Below kMaxMessageObjects bytes a message cannot hold too many objects, and a hierarchy sits at the
    // same depth in every answer: with the same bytes it decodes alike, and the whole answer is charged what
    // the shortened one is plus what the hierarchy was charged when it was kept.
    keptHierarchy_ = false;
    if (!bytes_.empty() && bytes != nullptr) {
        if (hierarchyLength_ == 0) {
            if (length == bytes_.size() && sameBytes(bytes, bytes_, 0, length)) {
                wholeReads_ = 0;
                keptHierarchy_ = true;
                return *record_;
            }
        } else if (length < wire::kMaxMessageObjects) {
            std::optional<std::size_t> at;
            try {
                at = hierarchyOffset(length, bytes);
            } catch (const DecodeError&) {
                // Decoded whole below, which reports it.
            }
            if (at && length - *at >= hierarchyLength_ &&
                std::memcmp(bytes + *at, bytes_.data() + hierarchyAt_, hierarchyLength_) == 0) {
                wholeReads_ = 0;
                const std::size_t end = *at + hierarchyLength_;
                if (length == bytes_.size() && *at == hierarchyAt_ && sameBytes(bytes, bytes_, 0, *at) &&
                    sameBytes(bytes, bytes_, end, length)) {
                    keptHierarchy_ = true;
                    return *record_;
                }
                std::size_t charge = 0;
                if (readShortened(length, bytes, *at, hierarchyLength_, charge) &&
                    charge + hierarchyCharge_ <= wire::decodedBytesBudget(length)) {
                    std::swap(scratch_->getLayers.hierarchy, record_->getLayers.hierarchy);
                    std::swap(scratch_, record_);
                    // Where the kept hierarchy stays in place only the bytes around it are taken.
                    if (length == bytes_.size() && *at == hierarchyAt_) {
                        std::memcpy(bytes_.data(), bytes, *at);
                        std::memcpy(bytes_.data() + end, bytes + end, length - end);
                    } else {
                        bytes_.assign(bytes, bytes + length);
                        hierarchyAt_ = *at;
                    }
                    keptHierarchy_ = true;
                    return *record_;
                }
            }
        }
    }
    forget();
    *record_ = engine::WireRendererResponse{};
    deserialize(*record_, length, bytes);
    const std::size_t charge = wire::lastMessageCharge();
    // Keeping costs a copy of the answer and a pass over its tree: a large answer that is not read again
    // is kept only every so often, so that one that settles is soon kept without paying that each time.
    constexpr std::size_t kSmallAnswer = 4096;
    constexpr std::size_t kKeepEvery = 16;
    if (length > kSmallAnswer && wholeReads_++ % kKeepEvery != 0) {
        return *record_;
    }
    bytes_.assign(bytes, bytes + length);
    // The hierarchy is kept with what it adds to the charge: the whole answer's less the shortened one's.
    if (length < wire::kMaxMessageObjects) {
        try {
            // The default hierarchy is passed with a comparison when decoding: it is not worth keeping.
            const std::vector<std::uint8_t>& empty = defaultHierarchyBytes();
            const std::optional<std::size_t> at = hierarchyOffset(length, bytes);
            if (at && !(length - *at >= empty.size() &&
                        std::memcmp(bytes + *at, empty.data(), empty.size()) == 0)) {
                wire::Cursor cursor(bytes + *at, length - *at);
                cursor.skip();
                const std::size_t hierarchyLength = cursor.position();
                std::size_t shortenedCharge = 0;
                if (readShortened(length, bytes, *at, hierarchyLength, shortenedCharge) &&
                    shortenedCharge <= charge) {
                    hierarchyAt_ = *at;
                    hierarchyLength_ = hierarchyLength;
                    hierarchyCharge_ = charge - shortenedCharge;
                }
            }
        } catch (const DecodeError&) {
            // Then the answer is kept whole only.
        }
    }
    return *record_;
}

bool serialize(const engine::WireRendererResponse& response, const engine::RenderLayerHierarchy& hierarchy,
               bool same, std::vector<std::uint8_t>& bytes, KeptHierarchy& kept) {
    // Until this answer is whole, the buffer holds no hierarchy that a later one could keep.
    const KeptHierarchy keep = same ? kept : KeptHierarchy{};
    kept = KeptHierarchy{};
    KeptHierarchy written;
    const engine::GetLayersKeepingHierarchy layers{response.getLayers, hierarchy, keep, written, bytes};
    const auto write = [&](wire::Writer& writer) { engine::encodeResponse(writer, response, layers); };
    wire::encodeMessage(std::ref(write), bytes);
    kept = written;
    return true;
}

bool serialize(const engine::WireRendererResponse& response, const engine::RenderLayerHierarchy& hierarchy,
               std::vector<std::uint8_t>& bytes) {
    const engine::GetLayersWithHierarchy layers{response.getLayers, hierarchy};
    wire::encodeMessage([&](wire::Writer& writer) { engine::encodeResponse(writer, response, layers); },
                        bytes);
    return true;
}

} // namespace kelvo
