#include "Engine/renderer/render_layer_fill.h"

#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/frame_info.h"

#include "Base/graph_lookups.h"
#include "Base/log_sink.h"
#include "Base/path.h"
#include "Base/type_names.h"

#include <algorithm>
#include <span>
#include <string>

namespace kelvo::engine {

namespace {

// How a port is read. Shadow ports are required, but only in a slice whose shadow shows.
enum class Read : std::uint8_t { Required, Optional, Resource, Shadow };

struct Need {
    std::uint16_t tag = 0;
    Type type = TypeFloat;
    Read read = Read::Required;
    bool output = false;
};

// ---- The needs of each kind. The position of a need in its kind's list is the index its fill code
// reads it by; the geometry kinds share the first kGeometryEnd positions, shadow first.

enum : std::size_t {
    kShadowOpacity,
    kShadowRadius,
    kShadowOffset,
    kShadowColor,
    kPosition,
    kAnchor,
    kRotation,
    kSize,
    kPivot,
    kBackground,
    kOpacity,
    kScale,
    kTransform,
    kGeometryEnd,
};

constexpr Need kShadowOpacityNeed{161, TypeFloat, Read::Optional};
constexpr Need kShadowRadiusNeed{163, TypeFloat, Read::Shadow};
constexpr Need kShadowOffsetNeed{162, TypeVec2, Read::Shadow};
constexpr Need kShadowColorNeed{160, TypeVec4, Read::Shadow};

constexpr std::array<Need, kGeometryEnd> kGeometryNeeds{{
    kShadowOpacityNeed,
    kShadowRadiusNeed,
    kShadowOffsetNeed,
    kShadowColorNeed,
    {2, TypeVec3, Read::Required},   // Position
    {14, TypeVec2, Read::Optional},  // Anchor
    {4, TypeVec3, Read::Required},   // Rotation
    {3, TypeVec2, Read::Required},   // Size
    {5, TypeVec3, Read::Required},   // Pivot
    {6, TypeVec4, Read::Optional},   // Color (background)
    {7, TypeFloat, Read::Required},  // Opacity
    {13, TypeFloat, Read::Required}, // Scale
    {8, TypeMat4, Read::Optional},   // Transform
}};

template <std::size_t N>
constexpr std::array<Need, kGeometryEnd + N> withGeometry(std::array<Need, N> extra) {
    std::array<Need, kGeometryEnd + N> all{};
    std::copy(kGeometryNeeds.begin(), kGeometryNeeds.end(), all.begin());
    std::copy(extra.begin(), extra.end(), all.begin() + kGeometryEnd);
    return all;
}

// Plain layers: geometry, image, fill style.
enum : std::size_t { kPlainImage = kGeometryEnd, kPlainFillStyle };
constexpr auto kPlainNeeds = withGeometry<2>({{
    {9, TypeImage, Read::Resource},
    {26, TypeInt, Read::Optional},
}});

// Text and text input layers: geometry, colour, font, typography and the text itself.
enum : std::size_t {
    kTextColor = kGeometryEnd,
    kFontName,
    kFontSize,
    kCharacterSpacing,
    kLineHeight,
    kParagraphSpacing,
    kTextShown,
};
constexpr std::array<Need, 6> kTextCommonNeeds{{
    {11, TypeVec4, Read::Required},
    {16, TypeString, Read::Required},
    {17, TypeFloat, Read::Optional},
    {180, TypeFloat, Read::Optional},
    {181, TypeFloat, Read::Optional},
    {182, TypeFloat, Read::Optional},
}};
constexpr auto kTextNeeds = withGeometry<7>({{
    kTextCommonNeeds[0],
    kTextCommonNeeds[1],
    kTextCommonNeeds[2],
    kTextCommonNeeds[3],
    kTextCommonNeeds[4],
    kTextCommonNeeds[5],
    {12, TypeString, Read::Required},
}});
// The text input layer shows what its field holds after this frame: its output, not its Text input.
constexpr auto kTextInputNeeds = withGeometry<7>({{
    kTextCommonNeeds[0],
    kTextCommonNeeds[1],
    kTextCommonNeeds[2],
    kTextCommonNeeds[3],
    kTextCommonNeeds[4],
    kTextCommonNeeds[5],
    {1001, TypeString, Read::Required, true},
}});

enum : std::size_t { kModel = kGeometryEnd };
constexpr auto kModelNeeds = withGeometry<1>({{{15, TypeModel, Read::Resource}}});

enum : std::size_t {
    kVideo = kGeometryEnd,
    kVideoFillStyle,
    kCurrentTime,
    kDuration,
    kNaturalSize,
    kPlay,
    kScrub,
    kRate,
    kVolume,
    kLoop,
    kPlayback,
};
constexpr auto kVideoNeeds = withGeometry<11>({{
    {23, TypeVideo, Read::Resource},
    {26, TypeInt, Read::Optional},
    {1001, TypeFloat, Read::Required, true},
    {1002, TypeFloat, Read::Required, true},
    {1004, TypeVec2, Read::Required, true},
    {141, TypeBoolean, Read::Required},
    {142, TypeBoolean, Read::Required},
    {144, TypeFloat, Read::Required},
    {146, TypeFloat, Read::Required},
    {145, TypeBoolean, Read::Required},
    {147, TypeInt, Read::Optional},
}});

// Shape layers: the shadow block in its usual place, then their own ports.
enum : std::size_t {
    kShapePosition = kPosition,
    kShapeOpacity,
    kShapeScale,
    kShapePath,
    kShapeFill,
    kStrokeColor,
    kStrokeWidth,
    kStrokeStart,
    kStrokeEnd,
    kLineCap,
};
constexpr std::array<Need, 14> kShapeNeeds{{
    kShadowOpacityNeed,
    kShadowRadiusNeed,
    kShadowOffsetNeed,
    kShadowColorNeed,
    {2, TypeVec3, Read::Required},
    {7, TypeFloat, Read::Required},
    {13, TypeFloat, Read::Required},
    {10, TypePath, Read::Required},
    {11, TypeVec4, Read::Required},
    {18, TypeVec4, Read::Optional},
    {20, TypeFloat, Read::Optional},
    {21, TypeFloat, Read::Optional},
    {22, TypeFloat, Read::Optional},
    {27, TypeInt, Read::Optional},
}};

enum : std::size_t { kFillOpacity, kFillColor };
constexpr std::array<Need, 2> kFillNeeds{{
    {7, TypeFloat, Read::Required},
    {6, TypeVec4, Read::Required},
}};

enum : std::size_t {
    kParticlePosition,
    kLifetime,
    kBirthrate,
    kVelocity,
    kVelocityVariance,
    kAngle,
    kAngleRange,
    kAcceleration,
    kColorChange,
    kSizeDelta,
    kParticleScale,
    kParticleColor,
    kParticleImage,
};
constexpr std::array<Need, 13> kParticleNeeds{{
    {2, TypeVec3, Read::Required},
    {101, TypeFloat, Read::Required},
    {102, TypeFloat, Read::Required},
    {103, TypeFloat, Read::Required},
    {104, TypeFloat, Read::Required},
    {105, TypeFloat, Read::Required},
    {106, TypeFloat, Read::Required},
    {107, TypeVec3, Read::Required},
    {110, TypeVec4, Read::Required},
    {109, TypeFloat, Read::Required},
    {13, TypeFloat, Read::Required},
    {11, TypeVec4, Read::Required},
    {9, TypeImage, Read::Resource},
}};

enum : std::size_t { kStartColor, kEndColor, kStartPosition, kEndPosition, kGradientType, kGradientOpacity };
constexpr std::array<Need, 6> kGradientNeeds{{
    {121, TypeVec4, Read::Required},
    {122, TypeVec4, Read::Required},
    {123, TypeVec2, Read::Required},
    {124, TypeVec2, Read::Required},
    {125, TypeInt, Read::Optional},
    {7, TypeFloat, Read::Required},
}};

enum : std::size_t { kBlurOpacity, kBlurRadius, kSaturation, kBlurScale };
constexpr std::array<Need, 4> kBlurNeeds{{
    {7, TypeFloat, Read::Required},
    {171, TypeFloat, Read::Required},
    {172, TypeFloat, Read::Required},
    {173, TypeFloat, Read::Optional},
}};

static_assert(kVideoNeeds.size() == LayerBinding::kMaxReads);

// Input tags below 256 to the position of their need in a kind's list (0xff: not read), so that one pass
// over a patch's inputs finds every port its kind reads.
using TagTable = std::array<std::uint8_t, 256>;

template <std::size_t N> constexpr TagTable tagTable(const std::array<Need, N>& needs) {
    TagTable table{};
    table.fill(0xff);
    for (std::size_t at = 0; at < N; ++at) {
        if (!needs[at].output && needs[at].tag < table.size()) {
            table[needs[at].tag] = static_cast<std::uint8_t>(at);
        }
    }
    return table;
}

constexpr TagTable kPlainTags = tagTable(kPlainNeeds);
constexpr TagTable kShapeTags = tagTable(kShapeNeeds);
constexpr TagTable kTextTags = tagTable(kTextNeeds);
constexpr TagTable kTextInputTags = tagTable(kTextInputNeeds);
constexpr TagTable kModelTags = tagTable(kModelNeeds);
constexpr TagTable kFillTags = tagTable(kFillNeeds);
constexpr TagTable kParticleTags = tagTable(kParticleNeeds);
constexpr TagTable kGradientTags = tagTable(kGradientNeeds);
constexpr TagTable kVideoTags = tagTable(kVideoNeeds);
constexpr TagTable kBlurTags = tagTable(kBlurNeeds);

const TagTable& tagsOf(LayerKind kind) {
    switch (kind) {
    case LayerKind::Plain:
        return kPlainTags;
    case LayerKind::Shape:
        return kShapeTags;
    case LayerKind::Text:
        return kTextTags;
    case LayerKind::TextInput:
        return kTextInputTags;
    case LayerKind::Model:
        return kModelTags;
    case LayerKind::Fill:
        return kFillTags;
    case LayerKind::Particle:
        return kParticleTags;
    case LayerKind::Gradient:
        return kGradientTags;
    case LayerKind::Video:
        return kVideoTags;
    case LayerKind::Blur:
        return kBlurTags;
    }
    return kPlainTags;
}

std::span<const Need> needsOf(LayerKind kind) {
    switch (kind) {
    case LayerKind::Plain:
        return kPlainNeeds;
    case LayerKind::Shape:
        return kShapeNeeds;
    case LayerKind::Text:
        return kTextNeeds;
    case LayerKind::TextInput:
        return kTextInputNeeds;
    case LayerKind::Model:
        return kModelNeeds;
    case LayerKind::Fill:
        return kFillNeeds;
    case LayerKind::Particle:
        return kParticleNeeds;
    case LayerKind::Gradient:
        return kGradientNeeds;
    case LayerKind::Video:
        return kVideoNeeds;
    case LayerKind::Blur:
        return kBlurNeeds;
    }
    return kPlainNeeds;
}

RenderLayerType renderLayerTypeOf(LayerKind kind) {
    switch (kind) {
    case LayerKind::Plain:
        return RenderLayerType::Layer;
    case LayerKind::Shape:
        return RenderLayerType::Shape;
    case LayerKind::Text:
    case LayerKind::TextInput:
        return RenderLayerType::Text;
    case LayerKind::Model:
        return RenderLayerType::Model;
    case LayerKind::Fill:
        return RenderLayerType::Fill;
    case LayerKind::Particle:
        return RenderLayerType::Particle;
    case LayerKind::Gradient:
        return RenderLayerType::Gradient;
    case LayerKind::Video:
        return RenderLayerType::Video;
    case LayerKind::Blur:
        return RenderLayerType::Blur;
    }
    return RenderLayerType::Layer;
}

void reportBrokenPort(const EvalPatch& patch, const Need& need, const char* what) {
    const std::string line = "Layer " + std::to_string(patch.identifier) + " " + what + ": its " +
                             (need.output ? "output" : "input") + " port " + std::to_string(need.tag) +
                             " is missing or not of type " + typeToString(need.type);
    logLine(line);
}

} // namespace

LayerKind layerKindForBuiltin(Builtin builtin) {
    switch (builtin) {
    case BuiltinLayerShape:
        return LayerKind::Shape;
    case BuiltinLayerText:
        return LayerKind::Text;
    case BuiltinLayerTextInput:
        return LayerKind::TextInput;
    case BuiltinLayerModel:
        return LayerKind::Model;
    case BuiltinLayerFill:
        return LayerKind::Fill;
    case BuiltinLayerParticle:
        return LayerKind::Particle;
    case BuiltinLayerGradient:
        return LayerKind::Gradient;
    case BuiltinLayerVideo:
        return LayerKind::Video;
    case BuiltinLayerBlur:
        return LayerKind::Blur;
    default:
        return LayerKind::Plain;
    }
}

void LayerBinding::bind(const ExecutionState& state, const EvalPatch& patch) {
    state_ = &state;
    patch_ = &patch;
    kind_ = layerKindForBuiltin(patch.builtin);
    resolved_ = false;
    counted_ = false;
    reported_ = false;
    shadowReported_ = false;
    missingNeed_ = kNoNeed;
    loopCount_ = 1;
    enable_ = PortRead{};
    reads_.fill(PortRead{});
}

void LayerBinding::resolve(bool countLoops) {
    if (resolved_) {
        if (countLoops && !counted_) {
            std::size_t count = 1;
            for (const EvalPort& port : patch_->inputs) {
                count = std::max(count, state_->getLoop(port).size());
            }
            loopCount_ = std::min(count, LoopMaxCount);
            counted_ = true;
        }
        return;
    }
    resolved_ = true;
    counted_ = countLoops;

    // The first port with a tag is the one read, as inPortForTag finds it, even when its type is not the
    // one the kind reads.
    const std::span<const Need> needs = needsOf(kind_);
    const TagTable& tags = tagsOf(kind_);
    std::uint32_t found = 0;
    bool enableFound = false;
    std::size_t count = 1;
    for (const EvalPort& port : patch_->inputs) {
        const std::uint8_t need = port.tag < tags.size() ? tags[port.tag] : kNoNeed;
        const bool isNeed = need != kNoNeed && (found & (1u << need)) == 0;
        const bool isEnable = port.tag == 1 && !enableFound;
        if (!isNeed && !isEnable && !countLoops) {
            continue;
        }
        const Loop& loop = state_->getLoop(port);
        count = std::max(count, loop.size());
        if (isEnable) {
            enableFound = true;
            if (port.typeInfo.type == TypeBoolean) {
                enable_ = PortRead{&loop, &port.typeInfo};
            }
        }
        if (isNeed) {
            found |= 1u << need;
            if (port.typeInfo.type == needs[need].type) {
                reads_[need] = PortRead{&loop, &port.typeInfo};
            }
        }
    }
    loopCount_ = std::min(count, LoopMaxCount);

    for (std::size_t at = 0; at < needs.size(); ++at) {
        const Need& need = needs[at];
        if (need.output) {
            const EvalPort* port = outPortForTag(*patch_, need.tag);
            if (port != nullptr && port->typeInfo.type == need.type) {
                reads_[at] = PortRead{&state_->getLoop(*port), &port->typeInfo};
            }
        }
        if (need.read == Read::Required && !has(at) && missingNeed_ == kNoNeed) {
            missingNeed_ = static_cast<std::uint8_t>(at);
        }
    }
}

bool LayerBinding::mayReport() const {
    const std::span<const Need> needs = needsOf(kind_);
    const bool readsShadow =
        needs.size() > kShadowColor && needs[kShadowOpacity].tag == kShadowOpacityNeed.tag;
    return missingNeed_ != kNoNeed || (readsShadow && has(kShadowOpacity) &&
                                       (!has(kShadowRadius) || !has(kShadowOffset) || !has(kShadowColor)));
}

bool LayerBinding::enabled(std::size_t slice) const {
    if (enable_.loop == nullptr) {
        return true;
    }
    return static_cast<bool>(indexLoopCasting(*enable_.loop, *enable_.typeInfo, slice));
}

bool LayerBinding::prepare() {
    if (missingNeed_ == kNoNeed) {
        return true;
    }
    if (!reported_) {
        reported_ = true;
        reportBrokenPort(*patch_, needsOf(kind_)[missingNeed_], "left out");
    }
    return false;
}

const Value& LayerBinding::at(std::size_t read, std::size_t slice) const {
    // indexLoopCasting, without its division for the common one-value loop.
    const Loop& loop = *reads_[read].loop;
    const std::size_t size = loop.size();
    if (size == 1) {
        return castValueToType(loop.front(), *reads_[read].typeInfo);
    }
    return indexLoopCasting(loop, *reads_[read].typeInfo, slice);
}

double LayerBinding::number(std::size_t read, std::size_t slice, double fallback) const {
    return has(read) ? static_cast<double>(at(read, slice)) : fallback;
}

long long LayerBinding::integer(std::size_t read, std::size_t slice, long long fallback) const {
    return has(read) ? static_cast<long long>(at(read, slice)) : fallback;
}

FloatVec2 LayerBinding::vec2(std::size_t read, std::size_t slice, FloatVec2 fallback) const {
    return has(read) ? static_cast<FloatVec2>(at(read, slice)) : fallback;
}

FloatVec3 LayerBinding::vec3(std::size_t read, std::size_t slice, FloatVec3 fallback) const {
    return has(read) ? static_cast<FloatVec3>(at(read, slice)) : fallback;
}

FloatVec4 LayerBinding::vec4(std::size_t read, std::size_t slice, FloatVec4 fallback) const {
    return has(read) ? static_cast<FloatVec4>(at(read, slice)) : fallback;
}

std::uint64_t LayerBinding::resource(std::size_t read, std::size_t slice, Type type) const {
    if (!has(read)) {
        return 0;
    }
    const Value& value = at(read, slice);
    return value.type() == type ? static_cast<unsigned long long>(value) : 0;
}

void LayerBinding::fill(std::size_t slice, RenderLayer& layer) {
    layer.type = renderLayerTypeOf(kind_);
    switch (kind_) {
    case LayerKind::Plain:
        fillGeometry(slice, layer);
        layer.resourceId = resource(kPlainImage, slice, TypeImage);
        layer.contentMode = static_cast<ContentMode>(integer(kPlainFillStyle, slice, 2));
        break;
    case LayerKind::Shape:
        fillShape(slice, layer);
        break;
    case LayerKind::Text:
    case LayerKind::TextInput:
        fillText(slice, layer);
        break;
    case LayerKind::Model:
        fillGeometry(slice, layer);
        layer.resourceId = resource(kModel, slice, TypeModel);
        break;
    case LayerKind::Fill:
        layer.opacity = number(kFillOpacity, slice, 1.0);
        layer.backgroundColor = vec4(kFillColor, slice, {});
        layer.size = FloatVec2{1000000.0, 1000000.0};
        break;
    case LayerKind::Particle:
        fillParticles(slice, layer);
        break;
    case LayerKind::Gradient:
        fillGradient(slice, layer);
        break;
    case LayerKind::Video:
        fillVideo(slice, layer);
        break;
    case LayerKind::Blur:
        layer.opacity = number(kBlurOpacity, slice, 1.0);
        layer.blur = BlurSettings{number(kBlurRadius, slice, 0.0), number(kSaturation, slice, 0.0), 0.0,
                                  number(kBlurScale, slice, 1.0)};
        break;
    }
}

void LayerBinding::fillGeometry(std::size_t slice, RenderLayer& layer) {
    layer.position = vec3(kPosition, slice, {});
    layer.anchor = vec2(kAnchor, slice, FloatVec2{0.5, 0.5});
    layer.rotation = vec3(kRotation, slice, {});
    layer.size = vec2(kSize, slice, {});
    layer.pivot = vec3(kPivot, slice, {});
    layer.backgroundColor = vec4(kBackground, slice, FloatVec4{0.0, 0.0, 0.0, 0.0});
    layer.opacity = number(kOpacity, slice, 1.0);
    layer.scale = number(kScale, slice, 1.0);
    layer.transform = has(kTransform) ? static_cast<FloatMat4>(at(kTransform, slice)) : FloatMat4Identity;
    fillShadow(slice, layer);
}

void LayerBinding::fillShadow(std::size_t slice, RenderLayer& layer) {
    const double opacity = number(kShadowOpacity, slice, 0.0);
    if (!(opacity > 0.0)) {
        return;
    }
    if (!has(kShadowRadius) || !has(kShadowOffset) || !has(kShadowColor)) {
        // A shadow the layer cannot describe is not drawn; the layer itself still is.
        if (!shadowReported_) {
            shadowReported_ = true;
            const std::size_t missing = !has(kShadowRadius)   ? kShadowRadius
                                        : !has(kShadowOffset) ? kShadowOffset
                                                              : kShadowColor;
            reportBrokenPort(*patch_, needsOf(kind_)[missing], "has no shadow");
        }
        return;
    }
    layer.shadow = ShadowSettings{opacity, number(kShadowRadius, slice, 0.0), vec2(kShadowOffset, slice, {}),
                                  vec4(kShadowColor, slice, {})};
}

void LayerBinding::fillShape(std::size_t slice, RenderLayer& layer) {
    layer.position = vec3(kShapePosition, slice, {});
    layer.opacity = number(kShapeOpacity, slice, 1.0);
    layer.scale = number(kShapeScale, slice, 1.0);
    layer.path = static_cast<Path>(at(kShapePath, slice));
    layer.foregroundColor = vec4(kShapeFill, slice, {});
    const StrokeSettings stroke{
        vec4(kStrokeColor, slice, FloatVec4{0.0, 0.0, 0.0, 0.0}),
        number(kStrokeWidth, slice, 0.0),
        number(kStrokeStart, slice, 0.0),
        number(kStrokeEnd, slice, 1.0),
        static_cast<LineCap>(static_cast<std::uint8_t>(integer(kLineCap, slice, 0))),
    };
    if (stroke.isVisible()) {
        layer.stroke = stroke;
    }
    fillShadow(slice, layer);
}

void LayerBinding::fillText(std::size_t slice, RenderLayer& layer) {
    fillGeometry(slice, layer);
    layer.foregroundColor = vec4(kTextColor, slice, {});
    TextSettings& text = layer.text.emplace();
    text.fontName = static_cast<std::string>(at(kFontName, slice));
    text.fontSize = number(kFontSize, slice, 30.0);
    text.characterSpacing = number(kCharacterSpacing, slice, -10000.0);
    text.lineHeight = number(kLineHeight, slice, 0.0);
    text.paragraphSpacing = number(kParagraphSpacing, slice, 0.0);
    text.text = static_cast<std::string>(at(kTextShown, slice));
}

void LayerBinding::fillVideo(std::size_t slice, RenderLayer& layer) {
    fillGeometry(slice, layer);
    layer.resourceId = resource(kVideo, slice, TypeVideo);
    layer.contentMode = static_cast<ContentMode>(integer(kVideoFillStyle, slice, 2));
    VideoSettings& video = layer.video.emplace();
    video.currentTime = number(kCurrentTime, slice, 0.0);
    video.duration = number(kDuration, slice, 0.0);
    video.naturalSize = vec2(kNaturalSize, slice, {});
    video.play = static_cast<bool>(at(kPlay, slice));
    video.scrub = static_cast<bool>(at(kScrub, slice));
    video.rate = number(kRate, slice, 0.0);
    video.volume = number(kVolume, slice, 0.0);
    video.loop = static_cast<bool>(at(kLoop, slice));
    video.playback = static_cast<VideoPlaybackType>(integer(kPlayback, slice, 1));
}

void LayerBinding::fillParticles(std::size_t slice, RenderLayer& layer) {
    layer.position = vec3(kParticlePosition, slice, {});
    ParticleLayer& particles = layer.particles.emplace();
    particles.lifetime = number(kLifetime, slice, 0.0);
    particles.birthrate = number(kBirthrate, slice, 0.0);
    particles.velocity = number(kVelocity, slice, 0.0);
    particles.velocityVariance = number(kVelocityVariance, slice, 0.0);
    particles.angle = number(kAngle, slice, 0.0);
    particles.angleRange = number(kAngleRange, slice, 0.0);
    particles.acceleration = vec3(kAcceleration, slice, {});
    particles.colorChange = vec4(kColorChange, slice, {});
    particles.sizeDelta = number(kSizeDelta, slice, 0.0);
    layer.scale = number(kParticleScale, slice, 1.0);
    layer.foregroundColor = vec4(kParticleColor, slice, {});
    layer.backgroundColor = FloatVec4{0.0, 0.0, 0.0, 0.0};
    layer.resourceId = resource(kParticleImage, slice, TypeImage);
}

void LayerBinding::fillGradient(std::size_t slice, RenderLayer& layer) {
    GradientSettings& gradient = layer.gradient.emplace();
    gradient.colors = {vec4(kStartColor, slice, {}), vec4(kEndColor, slice, {})};
    gradient.locations = {0.0, 1.0};
    gradient.startPoint = vec2(kStartPosition, slice, {});
    gradient.endPoint = vec2(kEndPosition, slice, {});
    gradient.type = static_cast<GradientType>(integer(kGradientType, slice, 0));
    layer.opacity = number(kGradientOpacity, slice, 1.0);
}

} // namespace kelvo::engine
