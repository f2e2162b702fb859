#include "Engine/builtins/data_file_patch.h"
#include "Engine/builtins/media_info_patches.h"
#include "Engine/builtins/media_layer_patches.h"

#include "Engine/editor_data.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/resource/resource.h"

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

constexpr double kFrame = 1.0 / 60.0;
constexpr double kNear = 1e-9;

constexpr std::uint64_t kVideoLayer = 20;
constexpr std::uint64_t kVideoInfo = 21;
constexpr std::uint64_t kMediaRectangle = 22;
constexpr std::uint64_t kParticles = 23;
constexpr std::uint64_t kBlur = 24;
constexpr std::uint64_t kImageInfo = 25;
constexpr std::uint64_t kDataFile = 26;

constexpr std::uint64_t kClip = 501;      // 10 s, 640 × 360
constexpr std::uint64_t kOtherClip = 502; // 4 s, 1920 × 1080
constexpr std::uint64_t kPhoto = 503;     // 200 × 100 pixels at scale 2

TypeInfo typeOf(Type type, std::uint8_t subtype = SubtypeNone) {
    TypeInfo info;
    info.type = type;
    info.subtype = subtype;
    return info;
}

std::shared_ptr<const Resource> videoResource(double duration, std::uint64_t width, std::uint64_t height) {
    return std::make_shared<const Resource>(
        std::make_shared<const VideoResource>(ResourceFile{}, ResourceFile{}, MediaContainerMP4, duration,
                                              width, height, ResourceFile{}),
        "Clip.mp4");
}

std::shared_ptr<const Resource> imageResource(double width, double height, double scale, std::string name) {
    return std::make_shared<const Resource>(
        std::make_shared<const ImageResource>(ResourceFile{}, ImageFormatPNG, width, height, scale,
                                              ResourceFile{}),
        std::move(name));
}

std::shared_ptr<const Resource> dataFileResource(const std::string& text,
                                                 DataFileFormat format = DataFileFormat::Json) {
    ResourceFile file;
    file.type = ResourceFileType::File;
    file.data.assign(text.begin(), text.end());
    file.length = file.data.size();
    return std::make_shared<const Resource>(
        std::make_shared<const DataFileResource>(file, ResourceFile{}, format, file.data.size()),
        "data.json");
}

Unstructured::Map categorized(std::string category, std::vector<std::string> options = {}) {
    PortEditorData data;
    data.category = std::move(category);
    data.enumOptions = std::move(options);
    return static_cast<Unstructured::Map>(data);
}

const RenderLayer* findLayer(const RenderLayerHierarchy& node, std::uint64_t id) {
    if (node.layer.id == id) {
        return &node.layer;
    }
    for (const RenderLayerHierarchy& sublayer : node.sublayers) {
        if (const RenderLayer* found = findLayer(sublayer, id)) {
            return found;
        }
    }
    return nullptr;
}

// A store with two clips and an image; the layers and patches a test places.
struct MediaRig : RendererInputRig {
    MediaRig() {
        resources().addResource(kClip, videoResource(10.0, 640, 360));
        resources().addResource(kOtherClip, videoResource(4.0, 1920, 1080));
        resources().addResource(kPhoto, imageResource(200.0, 100.0, 2.0, "Photo.png"));
    }

    // What renderers receive for the layer after the last frame.
    RenderLayer renderedLayer(std::uint64_t id) {
        const WireGetLayersResponse answer = layers();
        const RenderLayer* found = findLayer(answer.hierarchy, id);
        EXPECT_NE(found, nullptr) << "no render layer " << id;
        return found != nullptr ? *found : RenderLayer{};
    }
};

// A video layer showing the 10 s clip, and a video info naming it.
struct VideoRig : MediaRig {
    explicit VideoRig(Value video = Value::Video(kClip)) {
        Patch layer = with(make(BuiltinLayerVideo, kVideoLayer), kVideoLayerVideoTag, std::move(video));
        Patch info = with(make(BuiltinLayerVideoInfo, kVideoInfo), kVideoInfoLayerTag, layerRef(kVideoLayer));
        load({layer, info, make(BuiltinLayerLayer, kMediaRectangle, 2)},
             {layerNode(kVideoLayer), layerNode(kMediaRectangle)});
    }

    double time() { return static_cast<double>(output(kVideoLayer, kVideoLayerCurrentTimeTag)); }
    void scrubTo(double time) {
        set(kVideoLayer, kVideoLayerScrubTag, Value(true));
        set(kVideoLayer, kVideoLayerScrubTimeTag, Value(time));
    }
};

// ---- Records

TEST(MediaLayerPatches, VideoRecordPutsItsPortsBetweenTheGeometryAndTheShadow) {
    const std::vector<Patch> records = VideoLayerPatch().prototypePatches();
    ASSERT_EQ(records.size(), 1u);
    const Patch& record = records[0];
    EXPECT_EQ(record.name, "Video File");
    EXPECT_EQ(record.prototype, "builtin.layer.video");
    EXPECT_EQ(record.editorData, libraryTagged(kEditorDataLibraryInfoTagMediaLayer));
    const std::uint64_t tags[] = {1,   2,   14,  3,   7,   13,  4,   5,   23,  141, 26,
                                  144, 145, 142, 143, 146, 147, 160, 161, 163, 162};
    ASSERT_EQ(record.inputs.size(), std::size(tags));
    for (std::size_t at = 0; at < std::size(tags); ++at) {
        EXPECT_EQ(record.inputs[at].tag, tags[at]) << "input " << at;
    }
    expectPort(record.inputs[8], 23, "Video", typeOf(TypeVideo), Value::Video(0));
    expectPort(record.inputs[9], 141, "Play", typeOf(TypeBoolean), Value(true));
    EXPECT_TRUE(record.inputs[9].editorData.empty());
    EXPECT_TRUE(identical(record.inputs[10].defaultValue, Value(2LL)));
    EXPECT_EQ(record.inputs[10].editorData, categorized("", {"Fill", "Fit", "Stretch"}));
    expectPort(record.inputs[11], 144, "Rate", typeOf(TypeFloat, 6), Value(1.0));
    expectPort(record.inputs[12], 145, "Loop", typeOf(TypeBoolean), Value(true));
    expectPort(record.inputs[13], 142, "Scrub", typeOf(TypeBoolean), Value(false));
    expectPort(record.inputs[14], 143, "Scrub Time", typeOf(TypeFloat, 7), Value(0.0));
    for (std::size_t at = 11; at <= 15; ++at) {
        EXPECT_EQ(record.inputs[at].editorData, categorized("Video")) << "input " << at;
    }
    EXPECT_EQ(record.inputs[15].name, "Volume");
    ASSERT_TRUE(record.inputs[15].typeInfo.maximumValue.has_value());
    EXPECT_TRUE(identical(*record.inputs[15].typeInfo.maximumValue, Value(1.0)));
    EXPECT_EQ(record.inputs[16].name, "Playback");
    EXPECT_TRUE(identical(record.inputs[16].defaultValue, Value(1LL)));
    EXPECT_EQ(record.inputs[16].editorData, categorized("Video", {"Synchronous", "Asynchronous"}));

    ASSERT_EQ(record.outputs.size(), 3u);
    expectPort(record.outputs[0], 1001, "Current Time", typeOf(TypeFloat, 7), Value(0.0));
    expectPort(record.outputs[1], 1002, "Duration", typeOf(TypeFloat, 7), Value(0.0));
    expectPort(record.outputs[2], 1004, "Natural Size", typeOf(TypeVec2, 2), Value(FloatVec2{0.0, 0.0}));
}

TEST(MediaLayerPatches, ParticleAndBlurRecordsKeepTheirDefaultKinds) {
    const Patch particles = ParticleLayerPatch().prototypePatches().at(0);
    EXPECT_EQ(particles.name, "Particle System");
    EXPECT_TRUE(particles.prototype.empty());
    EXPECT_TRUE(particles.editorData.empty());
    EXPECT_TRUE(particles.outputs.empty());
    struct Row {
        std::uint64_t tag;
        const char* name;
        TypeInfo type;
        Value defaultValue;
    };
    const Row rows[] = {
        {2, "Position", typeOf(TypeVec3, 1), Value(FloatVec3{0, 0, 0})},
        {13, "Scale", typeOf(TypeFloat, 6), Value(1.0)},
        {11, "Color", typeOf(TypeVec4), Value(FloatVec4{1, 1, 1, 1})},
        {101, "Lifetime", typeOf(TypeFloat, 7), Value(2.0)},
        {102, "Birthrate", typeOf(TypeFloat), Value(50.0)},
        {110, "Color Change", typeOf(TypeVec4), Value(FloatVec4{0, 0, 0, -1})},
        {103, "Velocity", typeOf(TypeFloat), Value(200LL)},
        {104, "Velocity Variance", typeOf(TypeFloat), Value(50.0)},
        {105, "Angle", typeOf(TypeFloat, 8), Value(90.0)},
        {106, "Angle Range", typeOf(TypeFloat, 8), Value(45.0)},
        {107, "Acceleration", typeOf(TypeVec3), Value(FloatVec3{0, 100, 0})},
        {108, "Size Range", typeOf(TypeFloat), Value(0.5)},
        {109, "Size Delta", typeOf(TypeFloat), Value(-0.01)},
        {9, "Image", typeOf(TypeImage), Value::Image(0)},
    };
    ASSERT_EQ(particles.inputs.size(), 2 + std::size(rows));
    EXPECT_EQ(particles.inputs[0].tag, 1u);
    EXPECT_EQ(particles.inputs[1].tag, 7u);
    for (std::size_t at = 0; at < std::size(rows); ++at) {
        expectPort(particles.inputs[2 + at], rows[at].tag, rows[at].name, rows[at].type,
                   rows[at].defaultValue);
        EXPECT_TRUE(particles.inputs[2 + at].editorData.empty());
    }

    const Patch blur = BlurLayerPatch().prototypePatches().at(0);
    EXPECT_EQ(blur.name, "Blur Effect");
    EXPECT_TRUE(blur.prototype.empty());
    EXPECT_EQ(blur.editorData, libraryTagged(kEditorDataLibraryInfoTagHidden));
    ASSERT_EQ(blur.inputs.size(), 5u);
    EXPECT_EQ(blur.inputs[0].tag, 1u);
    EXPECT_EQ(blur.inputs[1].tag, 7u);
    struct Bounded {
        std::uint64_t tag;
        const char* name;
        std::uint8_t subtype;
        Value defaultValue, minimum, maximum;
    };
    const Bounded bounded[] = {
        {171, "Blur Radius", 0, Value(20.0), Value(0.0), Value(80.0)},
        {173, "Blur Scale", 6, Value(1LL), Value(0LL), Value(1LL)},
        {172, "Saturation", 6, Value(1.8), Value(0.0), Value(4.0)},
    };
    for (std::size_t at = 0; at < std::size(bounded); ++at) {
        const Port& port = blur.inputs[2 + at];
        SCOPED_TRACE(bounded[at].name);
        EXPECT_EQ(port.tag, bounded[at].tag);
        EXPECT_EQ(port.name, bounded[at].name);
        EXPECT_EQ(port.typeInfo.subtype, bounded[at].subtype);
        EXPECT_TRUE(identical(port.defaultValue, bounded[at].defaultValue));
        EXPECT_TRUE(identical(port.typeInfo.minimumValue.value_or(Value("none")), bounded[at].minimum));
        EXPECT_TRUE(identical(port.typeInfo.maximumValue.value_or(Value("none")), bounded[at].maximum));
    }
}

TEST(MediaLayerPatches, RegisteredWithTheIdentifiersOfTheirBuiltins) {
    MediaRig rig;
    const struct {
        Builtin builtin;
        const char* prototype;
    } rows[] = {
        {BuiltinLayerBlur, "private.layer.blur"},
        {BuiltinLayerParticle, "builtin.layer.particle"},
        {BuiltinLayerVideo, "builtin.layer.video"},
        {BuiltinLayerVideoInfo, "builtin.layer.videoInfo"},
        {BuiltinLayerImageInfo, "builtin.layer.imageInfo"},
        {BuiltinDataFile, "builtin.dataFile"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(rig.make(row.builtin, 1).prototype, row.prototype);
    }
}

// ---- The video clock

TEST(VideoLayerPatch, TheClockStartsWithoutAJumpAndRunsAtRate) {
    for (const double rate : {1.0, 2.0, 0.5}) {
        SCOPED_TRACE(rate);
        VideoRig rig;
        rig.set(kVideoLayer, kVideoLayerRateTag, Value(rate));
        rig.step();
        EXPECT_EQ(rig.time(), 0.0);
        for (int frame = 1; frame <= 4; ++frame) {
            rig.step();
            EXPECT_NEAR(rig.time(), frame * kFrame * rate, kNear);
        }
        EXPECT_TRUE(identical(rig.output(kVideoLayer, kVideoLayerDurationTag), Value(10.0)));
        EXPECT_TRUE(
            identical(rig.output(kVideoLayer, kVideoLayerNaturalSizeTag), Value(FloatVec2{640.0, 360.0})));
    }
}

TEST(VideoLayerPatch, AStopKeepsThePositionAndTheRestartDoesNotCountIt) {
    struct Row {
        const char* name;
        std::uint64_t tag;
        Value stop, go;
    };
    const Row rows[] = {
        {"Play off", kVideoLayerPlayTag, Value(false), Value(true)},
        {"Rate 0", kVideoLayerRateTag, Value(0.0), Value(1.0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VideoRig rig;
        rig.step(4);
        EXPECT_NEAR(rig.time(), 3 * kFrame, kNear);
        rig.set(kVideoLayer, row.tag, row.stop);
        rig.step(5);
        EXPECT_NEAR(rig.time(), 3 * kFrame, kNear);
        rig.set(kVideoLayer, row.tag, row.go);
        rig.step();
        EXPECT_NEAR(rig.time(), 3 * kFrame, kNear);
        rig.step();
        EXPECT_NEAR(rig.time(), 4 * kFrame, kNear);
    }
}

TEST(VideoLayerPatch, AtAnEndItWrapsWithLoopAndStopsWithout) {
    struct Row {
        const char* name;
        double rate;
        bool loop;
        double from;
        double after[3]; // the frames after the scrub ends
    };
    const Row rows[] = {
        {"forwards, looping: the overshoot is dropped", 1.0, true, 9.99, {9.99, 0.0, kFrame}},
        {"forwards, stopping at the end", 1.0, false, 9.99, {9.99, 10.0, 10.0}},
        {"backwards, looping", -1.0, true, 0.01, {0.01, 10.0, 10.0 - kFrame}},
        {"backwards, stopping at the start", -1.0, false, 0.01, {0.01, 0.0, 0.0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VideoRig rig;
        rig.set(kVideoLayer, kVideoLayerRateTag, Value(row.rate));
        rig.set(kVideoLayer, kVideoLayerLoopTag, Value(row.loop));
        rig.scrubTo(row.from);
        rig.step(2);
        rig.set(kVideoLayer, kVideoLayerScrubTag, Value(false));
        for (const double expected : row.after) {
            rig.step();
            EXPECT_NEAR(rig.time(), expected, kNear);
        }
    }
}

TEST(VideoLayerPatch, ScrubbingSetsThePositionAsGivenEvenWhenTheVideoChanges) {
    VideoRig rig;
    rig.step(3);
    for (const double time : {-3.0, 25.0, 4.0}) {
        rig.scrubTo(time);
        rig.step();
        EXPECT_EQ(rig.time(), time);
    }
    rig.set(kVideoLayer, kVideoLayerVideoTag, Value::Video(kOtherClip));
    rig.step();
    EXPECT_EQ(rig.time(), 4.0);
    EXPECT_TRUE(identical(rig.output(kVideoLayer, kVideoLayerDurationTag), Value(4.0)));
    // Playback goes on from the scrubbed position, after one evaluation without advance.
    rig.set(kVideoLayer, kVideoLayerScrubTag, Value(false));
    rig.step();
    EXPECT_EQ(rig.time(), 0.0) << "4 s is the end of the 4 s clip: it loops";
    rig.set(kVideoLayer, kVideoLayerVideoTag, Value::Video(kClip));
    rig.scrubTo(2.0);
    rig.step();
    rig.set(kVideoLayer, kVideoLayerScrubTag, Value(false));
    rig.step();
    EXPECT_EQ(rig.time(), 2.0);
    rig.step();
    EXPECT_NEAR(rig.time(), 2.0 + kFrame, kNear);
}

TEST(VideoLayerPatch, AnotherVideoStartsFromZero) {
    VideoRig rig;
    rig.step(10);
    rig.set(kVideoLayer, kVideoLayerVideoTag, Value::Video(kOtherClip));
    rig.step();
    EXPECT_EQ(rig.time(), 0.0);
    EXPECT_TRUE(
        identical(rig.output(kVideoLayer, kVideoLayerNaturalSizeTag), Value(FloatVec2{1920.0, 1080.0})));
    rig.step();
    EXPECT_NEAR(rig.time(), kFrame, kNear);
}

TEST(VideoLayerPatch, WithoutAVideoThereIsNoEndForwardsAndZeroBackwards) {
    struct Row {
        const char* name;
        Value video;
    };
    const Row rows[] = {
        {"no video", Value::Video(0)},
        {"an id without a resource", Value::Video(9999)},
        {"an image", Value::Image(kPhoto)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VideoRig rig(row.video);
        rig.step(700);
        EXPECT_NEAR(rig.time(), 699 * kFrame, 1e-6);
        EXPECT_TRUE(identical(rig.output(kVideoLayer, kVideoLayerDurationTag), Value(0.0)));
        EXPECT_TRUE(
            identical(rig.output(kVideoLayer, kVideoLayerNaturalSizeTag), Value(FloatVec2{0.0, 0.0})));
        // One frame at -1000 runs back 16.7 s, past the 11.65 s reached.
        rig.set(kVideoLayer, kVideoLayerRateTag, Value(-1000.0));
        rig.step(2);
        EXPECT_EQ(rig.time(), 0.0);
    }
}

TEST(VideoLayerPatch, AStoredPatchWithoutPlayReadsItAsOff) {
    MediaRig stored;
    Patch layer = stored.make(BuiltinLayerVideo, kVideoLayer);
    std::vector<Port> inputs;
    for (const Port& port : layer.inputs) {
        if (port.tag != kVideoLayerPlayTag) {
            inputs.push_back(port);
        }
    }
    layer.inputs = Array<Port>(std::move(inputs));
    stored.load({layer});
    stored.step(5);
    EXPECT_EQ(static_cast<double>(stored.output(kVideoLayer, kVideoLayerCurrentTimeTag)), 0.0);
}

TEST(VideoLayerPatch, RenderersReceiveTheClockWithThePlaybackSettings) {
    VideoRig rig;
    rig.set(kVideoLayer, kVideoLayerRateTag, Value(1.5));
    rig.set(kVideoLayer, 146, Value(0.25));
    rig.set(kVideoLayer, kVideoLayerLoopTag, Value(false));
    rig.set(kVideoLayer, 147, Value(0LL));
    rig.set(kVideoLayer, 26, Value(1LL));
    rig.step(3);
    const RenderLayer layer = rig.renderedLayer(kVideoLayer);
    EXPECT_EQ(layer.type, RenderLayerType::Video);
    EXPECT_EQ(layer.resourceId, kClip);
    EXPECT_EQ(layer.contentMode, ContentMode::Fit);
    ASSERT_TRUE(layer.video.has_value());
    EXPECT_EQ(*layer.video, (VideoSettings{rig.time(), 10.0, FloatVec2{640.0, 360.0}, true, false, 1.5, 0.25,
                                           false, VideoPlaybackType::Synchronous}));
}

// ---- Video Info

TEST(VideoInfoPatch, ReportsWhatTheLastHierarchyGaveTheLayerOneFrameLate) {
    VideoRig rig;
    const Patch record = VideoInfoPatch().prototypePatch();
    EXPECT_EQ(record.name, "Video Info");
    ASSERT_EQ(record.outputs.size(), 2u);
    expectPort(record.inputs[0], 100, "Layer", typeOf(TypeUnstructured, SubtypeLayer), layerRef(0));
    expectPort(record.outputs[0], 1002, "Duration", typeOf(TypeFloat, 7), Value(0.0));
    expectPort(record.outputs[1], 1001, "Current Time", typeOf(TypeFloat, 7), Value(0.0));

    rig.step(5);
    double layerTime = rig.time();
    for (int frame = 0; frame < 3; ++frame) {
        rig.step();
        EXPECT_EQ(static_cast<double>(rig.output(kVideoInfo, kVideoInfoCurrentTimeTag)), layerTime);
        EXPECT_TRUE(identical(rig.output(kVideoInfo, kVideoInfoDurationTag), Value(10.0)));
        layerTime = rig.time();
    }
    // While scrubbing, the scrub time one frame late.
    rig.scrubTo(7.5);
    rig.step(2);
    EXPECT_EQ(static_cast<double>(rig.output(kVideoInfo, kVideoInfoCurrentTimeTag)), 7.5);
}

TEST(VideoInfoPatch, ReportsZerosForAnyOtherLayer) {
    struct Row {
        const char* name;
        Value layer;
    };
    const Row rows[] = {
        {"no layer", layerRef(0)},
        {"a rectangle", layerRef(kMediaRectangle)},
        {"an id in no hierarchy", layerRef(777)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VideoRig rig;
        rig.step(4);
        rig.set(kVideoInfo, kVideoInfoLayerTag, row.layer);
        rig.step(2);
        EXPECT_TRUE(identical(rig.output(kVideoInfo, kVideoInfoDurationTag), Value(0.0)));
        EXPECT_TRUE(identical(rig.output(kVideoInfo, kVideoInfoCurrentTimeTag), Value(0.0)));
    }
}

// ---- Particles and blur reach renderers

TEST(ParticleLayerPatch, RenderersReceiveTheEmitterSettingsButNotTheSizeRange) {
    MediaRig rig;
    Patch particles = rig.with(rig.make(BuiltinLayerParticle, kParticles), 9, Value::Image(kPhoto));
    particles = rig.with(particles, 2, Value(FloatVec3{10.0, 20.0, 0.0}));
    rig.load({particles}, {layerNode(kParticles)});
    rig.step();
    const RenderLayer layer = rig.renderedLayer(kParticles);
    EXPECT_EQ(layer.type, RenderLayerType::Particle);
    ASSERT_TRUE(layer.particles.has_value());
    // The integer default of Velocity arrives as 200.0.
    EXPECT_EQ(*layer.particles, (ParticleLayer{2.0, 50.0, 200.0, 50.0, 90.0, 45.0, FloatVec3{0.0, 100.0, 0.0},
                                               FloatVec4{0.0, 0.0, 0.0, -1.0}, -0.01}));
    EXPECT_EQ(layer.position, (FloatVec3{10.0, 20.0, 0.0}));
    EXPECT_EQ(layer.scale, 1.0);
    EXPECT_EQ(layer.foregroundColor, (FloatVec4{1.0, 1.0, 1.0, 1.0}));
    EXPECT_EQ(layer.resourceId, kPhoto);

    rig.set(kParticles, 108, Value(7.0));
    rig.set(kParticles, 101, Value(3.5));
    rig.step();
    RenderLayer expected = layer;
    expected.particles->lifetime = 3.5;
    EXPECT_EQ(rig.renderedLayer(kParticles), expected);
}

TEST(BlurLayerPatch, RenderersReceiveTheBlurSettings) {
    MediaRig rig;
    rig.load({rig.make(BuiltinLayerBlur, kBlur)}, {layerNode(kBlur)});
    rig.step();
    RenderLayer layer = rig.renderedLayer(kBlur);
    EXPECT_EQ(layer.type, RenderLayerType::Blur);
    ASSERT_TRUE(layer.blur.has_value());
    EXPECT_EQ(*layer.blur, (BlurSettings{20.0, 1.8, 0.0, 1.0}));
    rig.set(kBlur, 171, Value(500.0)); // clamped to its maximum
    rig.set(kBlur, 7, Value(0.5));
    rig.step();
    layer = rig.renderedLayer(kBlur);
    EXPECT_EQ(layer.blur->radius, 80.0);
    EXPECT_EQ(layer.opacity, 0.5);
}

// ---- Image Info

struct ImageInfoRig : MediaRig {
    explicit ImageInfoRig(std::optional<Value> image = std::nullopt) {
        Patch info = make(BuiltinLayerImageInfo, kImageInfo);
        if (image) {
            info = with(info, kImageInfoImageTag, *image);
        }
        load({info});
    }
    void expectReport(const Value& size, const Value& scale, const Value& name) {
        EXPECT_TRUE(identical(output(kImageInfo, kImageInfoSizeTag), size)) << "Size";
        EXPECT_TRUE(identical(output(kImageInfo, kImageInfoScaleTag), scale)) << "Scale";
        EXPECT_TRUE(identical(output(kImageInfo, kImageInfoNameTag), name)) << "Name";
    }
};

TEST(ImageInfoPatch, RecordKeepsTheDefaultKindsDocumentsStore) {
    const Patch record = ImageInfoPatch().prototypePatch();
    EXPECT_EQ(record.name, "Image Info");
    EXPECT_EQ(record.editorData, libraryTagged(kEditorDataLibraryInfoTagImportant));
    ASSERT_EQ(record.inputs.size(), 1u);
    expectPort(record.inputs[0], 100, "Image", typeOf(TypeImage), layerRef(0));
    ASSERT_EQ(record.outputs.size(), 3u);
    expectPort(record.outputs[0], 1001, "Size", typeOf(TypeVec2, 2), Value(0LL));
    expectPort(record.outputs[1], 1002, "Scale", typeOf(TypeFloat), Value(0LL));
    expectPort(record.outputs[2], 1003, "Name", typeOf(TypeString), Value(""));
}

TEST(ImageInfoPatch, ReportsAnImagesSizeInPointsItsScaleAndName) {
    ImageInfoRig rig;
    rig.step();
    rig.expectReport(Value(FloatVec2{0.0, 0.0}), Value(1LL), Value(""));

    struct Row {
        const char* name;
        std::shared_ptr<const Resource> resource;
        Value size, scale, imageName;
    };
    const Row rows[] = {
        {"at scale 2", imageResource(200.0, 100.0, 2.0, "Photo.png"), Value(FloatVec2{100.0, 50.0}),
         Value(2.0), Value("Photo.png")},
        {"at scale 0, taken as 1", imageResource(200.0, 100.0, 0.0, "Flat.png"),
         Value(FloatVec2{200.0, 100.0}), Value(1.0), Value("Flat.png")},
        {"at a negative scale, taken as 1", imageResource(30.0, 10.0, -2.0, "Odd.png"),
         Value(FloatVec2{30.0, 10.0}), Value(1.0), Value("Odd.png")},
        {"a video", videoResource(3.0, 10, 10), Value(FloatVec2{0.0, 0.0}), Value(1LL), Value("")},
        {"no resource", nullptr, Value(FloatVec2{0.0, 0.0}), Value(1LL), Value("")},
    };
    std::uint64_t id = 900;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row follows an image, so a fallback has a name to clear.
        rig.set(kImageInfo, kImageInfoImageTag, Value::Image(kPhoto));
        rig.step();
        ++id;
        if (row.resource) {
            rig.resources().addResource(id, row.resource);
        }
        rig.set(kImageInfo, kImageInfoImageTag, Value::Image(id));
        rig.step();
        rig.expectReport(row.size, row.scale, row.imageName);
    }
}

TEST(ImageInfoPatch, AnImageThatArrivesAfterItsIdIsReportedAndOneThatLeavesIsNot) {
    ImageInfoRig rig(Value::Image(950));
    rig.step(2);
    rig.expectReport(Value(FloatVec2{0.0, 0.0}), Value(1LL), Value(""));
    rig.resources().addResource(950, imageResource(64.0, 32.0, 1.0, "Late.png"));
    rig.step();
    rig.expectReport(Value(FloatVec2{64.0, 32.0}), Value(1.0), Value("Late.png"));
    rig.resources().addResource(950, imageResource(64.0, 32.0, 2.0, "Late@2x.png"));
    rig.step();
    rig.expectReport(Value(FloatVec2{32.0, 16.0}), Value(2.0), Value("Late@2x.png"));
    rig.resources().removeResource(950);
    rig.step();
    rig.expectReport(Value(FloatVec2{0.0, 0.0}), Value(1LL), Value(""));
}

// ---- Data File

struct DataFileRig : MediaRig {
    DataFileRig() { load({make(BuiltinDataFile, kDataFile)}); }
    Unstructured content(std::size_t slice = 0) {
        return output(kDataFile, kDataFileContentTag, slice).asUnstructured();
    }
};

TEST(DataFilePatch, RecordHasOneHiddenInputAndOneOutput) {
    const Patch record = DataFilePatch().prototypePatch();
    EXPECT_EQ(record.name, "Data File");
    EXPECT_EQ(record.editorData, libraryTagged(kEditorDataLibraryInfoTagHidden));
    ASSERT_EQ(record.inputs.size(), 1u);
    expectPort(record.inputs[0], 10, "", typeOf(TypeUnstructured), Value(Unstructured()));
    PortEditorData hidden;
    hidden.hidden = true;
    EXPECT_EQ(record.inputs[0].editorData, static_cast<Unstructured::Map>(hidden));
    ASSERT_EQ(record.outputs.size(), 1u);
    expectPort(record.outputs[0], 100, "", typeOf(TypeUnstructured), Value(Unstructured()));
    EXPECT_TRUE(record.outputs[0].editorData.empty());
}

TEST(DataFilePatch, HandsOnTheParsedContentOfTheDataFileItNames) {
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    struct Row {
        const char* name;
        std::shared_ptr<const Resource> resource;
        Unstructured expected;
        bool byInteger = false;
    };
    const Row rows[] = {
        {"an object", dataFileResource(R"({"count": 3})"),
         Unstructured(Unstructured::Map{{"count", Unstructured(3LL)}})},
        {"an array, named by an integer", dataFileResource(R"(["a", 1.5])"),
         Unstructured(Unstructured::Array{Unstructured("a"), Unstructured(1.5)}), true},
        {"malformed JSON", dataFileResource(R"({"count": )"), Unstructured()},
        {"an empty file", dataFileResource(""), Unstructured()},
        {"a text file", dataFileResource("[1]", DataFileFormat::None), Unstructured()},
        {"nesting past the limit", dataFileResource(deep), Unstructured()},
        {"an image", imageResource(1.0, 1.0, 1.0, "Dot.png"), Unstructured()},
        {"no resource", nullptr, Unstructured()},
    };
    DataFileRig rig;
    rig.step();
    EXPECT_EQ(rig.content(), Unstructured());
    std::uint64_t id = 700;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ++id;
        if (row.resource) {
            rig.resources().addResource(id, row.resource);
        }
        rig.set(kDataFile, kDataFileResourceTag,
                row.byInteger ? Value(static_cast<long long>(id))
                              : Value(Unstructured(static_cast<unsigned long long>(id))));
        rig.step();
        EXPECT_EQ(rig.content(), row.expected);
    }
}

TEST(DataFilePatch, ALoopOfIdsGivesALoopOfTreesThatFollowTheStore) {
    DataFileRig rig;
    rig.resources().addResource(801, dataFileResource(R"({"name": "first"})"));
    rig.resources().addResource(802, dataFileResource(R"({"name": "second"})"));
    rig.setLoop(kDataFile, kDataFileResourceTag, {Value(Unstructured(801ULL)), Value(Unstructured(802ULL))});
    rig.step(2);
    ASSERT_EQ(rig.outputLoop(kDataFile, kDataFileContentTag).size(), 2u);
    EXPECT_EQ(rig.content(0), Unstructured(Unstructured::Map{{"name", Unstructured("first")}}));
    EXPECT_EQ(rig.content(1), Unstructured(Unstructured::Map{{"name", Unstructured("second")}}));

    rig.resources().removeResource(801);
    rig.resources().addResource(802, dataFileResource(R"({"name": "replaced"})"));
    rig.step();
    EXPECT_EQ(rig.content(0), Unstructured());
    EXPECT_EQ(rig.content(1), Unstructured(Unstructured::Map{{"name", Unstructured("replaced")}}));
}

} // namespace
} // namespace kelvo::engine
