// Records of the renderer protocol: what a renderer sends the engine (frame steps, input, captured
// resources) and what the engine answers (the evaluated layer tree, sounds, haptics, capture wishes,
// resources, configuration).
//
// The input records (Touch, ClientButtons, RendererMotionInfo, Face, RendererTextInput) are also what the
// evaluator keeps per renderer as its client state, and the render records (RenderLayerHierarchy and its
// settings, SoundSettings, HapticSettings, CaptureSettings, RendererBrowserInfo, RendererTextInputStatus)
// are at once the engine's in-memory results of a frame and their wire form. They are therefore plain
// value records with public fields, defaults that match a default-constructed wire record, and equality.
//
// Every enumeration number and every record's field order on the wire is part of the protocol; the
// encoders (renderer_records.cpp) write each record's fields explicitly in its wire order, which for
// Touch, RenderLayer and RenderLayerHierarchy differs from the declared order here.
#pragma once

#include "Base/path.h"
#include "Base/type_names.h"
#include "Base/unstructured.h"
#include "Base/value.h"
#include "Wire/editor_records.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::engine {

// ---------------------------------------------------------------------------------------------------
// Renderer input

// One touch, trackpad finger, mouse pointer or hover point. A default touch is all zero.
struct Touch {
    std::uint64_t id = 0;
    FloatVec2 location{}; // renderer root coordinates
    double force = 0.0;
    std::uint64_t layerId = 0;           // layer hit, 0 for none
    std::uint64_t loopIndex = 0;         // instance of the hit layer
    std::uint64_t reserved = 0;          // the renderer's own; carried through unread
    FloatVec2 layerLocation{};           // in the hit layer's coordinates
    std::vector<std::uint64_t> layerIds; // further layers the touch counts as on, at any loop index

    bool operator==(const Touch&) const = default;
};

// Browser-style chrome and device buttons, true while pressed.
struct ClientButtons {
    bool browserBack = false;
    bool browserForward = false;
    bool deviceBack = false;

    bool operator==(const ClientButtons&) const = default;
};

struct RendererMotionInfo {
    bool hasAcceleration = false;
    FloatVec3 acceleration{};
    bool hasRotationRate = false;
    FloatVec3 rotationRate{};

    bool operator==(const RendererMotionInfo&) const = default;
};

// A face found by face tracking; an empty optional means that feature was not found.
struct Face {
    std::uint64_t id = 0; // 0: no face
    FloatVec2 point{};    // the size in pixels of the stream image it was found in (face detection)
    FloatVec2 position{};
    FloatVec2 size{};
    std::optional<double> angle;
    std::optional<FloatVec2> leftEye;
    std::optional<FloatVec2> rightEye;
    std::optional<FloatVec2> mouth;

    bool operator==(const Face&) const = default;
};

// The last edit of the text field being edited; `sequence` grows with every edit.
struct RendererTextInput {
    std::uint64_t layerId = 0;
    std::int64_t sequence = 0;
    std::string text;
    bool enterPressed = false;

    bool operator==(const RendererTextInput&) const = default;
};

// ---------------------------------------------------------------------------------------------------
// Renderer requests

enum class WireRendererRequestType : std::uint8_t {
    GetLayers = 1,
    GetSounds = 2,
    GetMediaCaptures = 3,
    GetResource = 4,
    GetConfig = 5,
    PutResource = 6,
    UpdateInput = 7,
    Step = 8,
    ForcePrimary = 9,
};

// A renderer request of the kind in words ("the step request"), or "a renderer request of kind N".
std::string rendererRequestName(WireRendererRequestType type);

struct WireGetLayersRequest {
    double frameRenderTime = 0.0; // seconds spent drawing the last frame

    bool operator==(const WireGetLayersRequest&) const = default;
};

struct WireGetSoundsRequest {
    std::int32_t reserved = 0;

    bool operator==(const WireGetSoundsRequest&) const = default;
};

struct WireGetMediaCapturesRequest {
    std::int32_t reserved = 0;

    bool operator==(const WireGetMediaCapturesRequest&) const = default;
};

// Asks for one resource; with `includeData`, the bytes [offset, offset + length) of its file, cut at the
// end of the data.
struct WireGetResourceRequest {
    std::uint64_t resourceId = 0;
    bool includeData = false;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;

    bool operator==(const WireGetResourceRequest&) const = default;
};

// A resource the renderer captured for the capture request `captureIndex` of the patch `recorderId`; only
// the payload matching `type` is read.
struct WirePutResourceRequest {
    WireResourceType type{};
    std::uint64_t resourceId = 0;
    std::uint64_t recorderId = 0;
    std::int64_t captureIndex = 0;
    ImageResourceData image;
    VideoResourceData video;
    SoundResourceData sound;

    bool operator==(const WirePutResourceRequest&) const = default;
};

struct WireStepRequest {
    double timeStep = 0.0; // not read: the evaluator advances by its own frame interval

    bool operator==(const WireStepRequest&) const = default;
};

// The renderer's whole input; it replaces that renderer's client state.
struct WireRendererUpdateInputRequest {
    std::vector<Touch> touches;
    std::vector<Touch> trackpadTouches;
    std::vector<std::string> keysDown;
    std::optional<ClientButtons> clientButtons; // empty reads as all released
    std::optional<Touch> mousePosition;
    std::vector<Touch> mouseHovers;
    std::optional<RendererMotionInfo> motion;
    CameraType camera = CameraTypeNone; // a fresh input names no camera
    std::vector<Face> faces;
    std::optional<RendererTextInput> textInput;

    bool operator==(const WireRendererUpdateInputRequest&) const = default;
};

struct WireGetConfigRequest {
    std::int32_t reserved = 0;

    bool operator==(const WireGetConfigRequest&) const = default;
};

// One renderer request. Every slot is always present; only the one of `type` is meaningful (ForcePrimary
// has none).
struct WireRendererRequest {
    std::uint64_t id = 0;
    WireRendererRequestType type{};
    WireGetLayersRequest getLayers;
    WireGetSoundsRequest getSounds;
    WireGetMediaCapturesRequest getMediaCaptures;
    WireGetResourceRequest getResource;
    WirePutResourceRequest putResource;
    WireStepRequest step;
    WireRendererUpdateInputRequest updateInput;
    WireGetConfigRequest getConfig;

    bool operator==(const WireRendererRequest&) const = default;
};

// ---------------------------------------------------------------------------------------------------
// Render records

enum class RenderLayerType : std::uint8_t {
    Layer = 0,
    Text = 1,
    Shape = 2,
    Model = 3,
    Particle = 4,
    Gradient = 5,
    Video = 6,
    Fill = 7,
    Blur = 8,
};

enum class ContentMode : std::int64_t { Fill = 0, Fit = 1, Stretch = 2, Tile = 3 };
enum class LineCap : std::uint8_t { Butt = 0, Round = 1, Square = 2 };
enum class GradientType : std::int64_t { Linear = 0, Radial = 1 };
enum class VideoPlaybackType : std::int64_t { Synchronous = 0, Asynchronous = 1 };

struct TextSettings {
    std::string text;
    std::string fontName;
    double fontSize = 30.0;
    double characterSpacing = -10000.0;
    double lineHeight = 0.0;
    double paragraphSpacing = 0.0;

    bool operator==(const TextSettings&) const = default;
};

struct ParticleLayer {
    double lifetime = 0.0;
    double birthrate = 0.0;
    double velocity = 0.0;
    double velocityVariance = 0.0;
    double angle = 0.0;
    double angleRange = 0.0;
    FloatVec3 acceleration{};
    FloatVec4 colorChange{};
    double sizeDelta = 0.0;

    bool operator==(const ParticleLayer&) const = default;
};

struct StrokeSettings {
    FloatVec4 color{0.0, 0.0, 0.0, 1.0};
    double width = 0.0;
    double start = 0.0;
    double end = 0.0;
    LineCap lineCap = LineCap::Butt;

    // Whether the stroke draws anything: wide enough, opaque enough, and either capped or of non-zero
    // extent.
    bool isVisible() const;

    bool operator==(const StrokeSettings&) const = default;
};

struct GradientSettings {
    std::vector<FloatVec4> colors; // start and end colour
    std::vector<double> locations; // 0 and 1
    FloatVec2 startPoint{};
    FloatVec2 endPoint{};
    GradientType type = GradientType::Linear;

    bool operator==(const GradientSettings&) const = default;
};

struct VideoSettings {
    double currentTime = 0.0;
    double duration = 0.0;
    FloatVec2 naturalSize{};
    bool play = false;
    bool scrub = false;
    double rate = 0.0;
    double volume = 0.0;
    bool loop = false;
    VideoPlaybackType playback = VideoPlaybackType::Synchronous;

    bool operator==(const VideoSettings&) const = default;
};

struct ShadowSettings {
    double opacity = 0.0;
    double radius = 0.0;
    FloatVec2 offset{};
    FloatVec4 color{};

    bool operator==(const ShadowSettings&) const = default;
};

struct BlurSettings {
    double radius = 0.0;
    double saturation = 0.0;
    double reserved = 0.0; // always 0 as the engine fills it
    double scale = 0.0;

    bool operator==(const BlurSettings&) const = default;
};

// One evaluated layer instance as a renderer draws it. The settings optionals are present only for the
// layer kinds they belong to.
struct RenderLayer {
    RenderLayerType type = RenderLayerType::Layer;
    std::uint64_t id = 0;
    std::uint64_t loopIndex = 0;
    std::uint64_t loopCount = 0;
    std::uint64_t parentId = 0; // 0 at the root
    bool interactive = false;   // interaction patches listen to it
    bool hover = false;         // hover patches listen to it
    FloatVec3 position{0.0, 0.0, 0.0};
    FloatVec2 anchor{0.5, 0.5};
    FloatVec2 size{100.0, 100.0};
    FloatVec3 pivot{0.5, 0.5, 0.0};
    FloatVec3 rotation{0.0, 0.0, 0.0};
    FloatVec4 backgroundColor{0.0, 0.0, 0.0, 0.0};
    double opacity = 1.0;
    double scale = 1.0;
    FloatMat4 transform = FloatMat4Identity;
    std::optional<ShadowSettings> shadow;
    std::uint64_t resourceId = 0; // image, video or 3D model shown
    ContentMode contentMode = ContentMode::Fill;
    FloatVec4 foregroundColor{0.0, 0.0, 0.0, 1.0};
    std::optional<ParticleLayer> particles;
    std::optional<StrokeSettings> stroke;
    std::optional<Path> path;
    std::optional<GradientSettings> gradient;
    std::optional<VideoSettings> video;
    std::optional<BlurSettings> blur;
    std::optional<TextSettings> text;

    // Doubles compare with ==, the transform bit for bit.
    bool operator==(const RenderLayer& other) const;
};

// The evaluated layer tree: a layer, the layers masked by it and its sublayers, each a tree again. A
// default hierarchy is one default root layer without children.
struct RenderLayerHierarchy {
    RenderLayer layer;
    std::vector<RenderLayerHierarchy> maskedLayers;
    std::vector<RenderLayerHierarchy> sublayers;

    bool operator==(const RenderLayerHierarchy&) const = default;
};

// What an engine in the renderer's own process hands over beside a GetLayers answer's bytes: the frame's
// tree, immutable and shared by the universe's renderers, with what changed since the tree it handed over
// before. Positions count the tree's records depth first: a node, its sublayers' subtrees in order, then
// its masked layers' subtrees (the root is 0).
struct SharedRenderTree {
    std::shared_ptr<const RenderLayerHierarchy> hierarchy;
    std::uint64_t serial = 0; // among the trees the universe handed over; never 0
    // The serial of the tree handed over before this one when `changed` tells them apart: both have the
    // same shape and differ in those records only (ascending, each once). 0: not told.
    std::uint64_t changedSince = 0;
    std::vector<std::uint32_t> changed;
};

// Debug text: the layer's id.
std::ostream& operator<<(std::ostream& out, const RenderLayer& layer);
// Debug text: one line per node, depth first, masked layers marked with "v" before their mask.
std::ostream& operator<<(std::ostream& out, const RenderLayerHierarchy& hierarchy);

// The browser-chrome patch's inputs, for the renderer's browser-style chrome.
struct RendererBrowserInfo {
    bool enabled = false;
    bool backEnabled = false;
    bool forwardEnabled = false;
    std::string url;

    bool operator==(const RendererBrowserInfo&) const = default;
};

// Keyboard focus as renderers see it: the first-responder text-input layer (0 none), its text and
// keyboard kind (an index into keyboardTypes()).
struct RendererTextInputStatus {
    std::uint64_t layerId = 0;
    std::uint64_t size = 0; // always 0 as the engine fills it
    std::string text;
    KeyboardType keyboardType = 0;

    bool operator==(const RendererTextInputStatus&) const = default;
};

// ---------------------------------------------------------------------------------------------------
// Sounds, haptics and media captures

enum class HapticType : std::uint8_t {
    Vibrate = 0,
    Selection = 1,
    ImpactLight = 2,
    ImpactMedium = 3,
    ImpactHeavy = 4,
    NotificationSuccess = 5,
    NotificationWarning = 6,
    NotificationError = 7,
    Alignment = 8,
    LevelChange = 9,
};

enum class RecorderType : std::uint8_t { Camera = 1, Microphone = 2 };

struct SoundSettings {
    std::uint64_t patchId = 0;
    std::uint64_t soundId = 0; // 0 when the input is not a sound
    bool play = false;
    bool reset = false;
    bool loop = false;
    double volume = 0.0;
    double rate = 0.0;
    double pitch = 0.0;
    double pan = 0.0;

    bool operator==(const SoundSettings&) const = default;
};

struct HapticSettings {
    std::uint64_t patchId = 0;
    HapticType type = HapticType::Vibrate;
    std::int64_t triggerFrame = 0; // frame at which Play last rose

    bool operator==(const HapticSettings&) const = default;
};

// A capturing patch's wish. A renderer answers a request number with a PutResource request carrying it
// as `captureIndex` and `recorderId`.
struct CaptureSettings {
    std::uint64_t recorderId = 0;
    RecorderType type{};
    bool enabled = false;
    CameraType camera = CameraTypeFrontFacing; // 0 for the microphone
    std::int64_t videoRequest = 0;
    std::int64_t soundRequest = 0;
    std::int64_t imageRequest = 0;

    bool operator==(const CaptureSettings&) const = default;
};

// ---------------------------------------------------------------------------------------------------
// Renderer responses

struct WireGetLayersResponse {
    RenderLayerHierarchy hierarchy;
    RendererBrowserInfo browserInfo;
    RendererTextInputStatus textInputStatus;
    std::int64_t frame = 0; // number of the last evaluated frame

    bool operator==(const WireGetLayersResponse&) const = default;
};

struct PlayingSounds {
    std::vector<SoundSettings> sounds;

    bool operator==(const PlayingSounds&) const = default;
};

struct WireGetSoundsResponse {
    PlayingSounds sounds;
    std::vector<HapticSettings> haptics;

    bool operator==(const WireGetSoundsResponse&) const = default;
};

struct MediaCaptures {
    std::vector<CaptureSettings> captures;

    bool operator==(const MediaCaptures&) const = default;
};

struct WireGetMediaCapturesResponse {
    MediaCaptures captures;
    bool wantsFaceTracking = false;

    bool operator==(const WireGetMediaCapturesResponse&) const = default;
};

// One resource: the payload matching `type` is filled; `size` when the data was not asked for.
struct WireGetResourceResponse {
    WireResourceType type{};
    std::uint64_t resourceId = 0;
    std::uint64_t size = 0;
    ImageResourceData image;
    VideoResourceData video;
    SoundResourceData sound;
    ModelResourceData model;

    bool operator==(const WireGetResourceResponse&) const = default;
};

struct WirePutResourceResponse {
    bool failed = false; // nothing stored: no data and no usable file

    bool operator==(const WirePutResourceResponse&) const = default;
};

struct WireStepResponse {
    std::int32_t reserved = 0;
    // The engine is paused, or its last frame changed nothing and the next cannot unless something from
    // outside does: the renderer may stop stepping until its input or its settings change.
    bool atRest = false;

    bool operator==(const WireStepResponse&) const = default;
};

struct WireRendererSetTouchesResponse {
    std::int32_t reserved = 0;

    bool operator==(const WireRendererSetTouchesResponse&) const = default;
};

struct WireGetConfigResponse {
    Unstructured config; // map with the one key "resourceCachePath"

    bool operator==(const WireGetConfigResponse&) const = default;
};

// The answer to one renderer request: the request's id and type, whether the asking renderer is primary,
// and the slot of the request's kind filled (all others default).
struct WireRendererResponse {
    std::uint64_t id = 0;
    WireRendererRequestType type{};
    bool isPrimary = false;
    WireGetLayersResponse getLayers;
    WireGetSoundsResponse getSounds;
    WireGetMediaCapturesResponse getMediaCaptures;
    WireGetResourceResponse getResource;
    WirePutResourceResponse putResource;
    WireStepResponse step;
    WireRendererSetTouchesResponse setTouches;
    WireGetConfigResponse getConfig;

    bool operator==(const WireRendererResponse&) const = default;
};

} // namespace kelvo::engine
