#include "Wire/renderer_records.h"

#include "Wire/codec.h"
#include "Wire/wire_wire.h"
#include "decode_both_ways.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kelvo::engine;
using Bytes = std::vector<std::uint8_t>;

// ---- Helpers

template <class R> Bytes encodeRendererRecord(const R& record) {
    std::size_t length = 0;
    std::uint8_t* raw = nullptr;
    EXPECT_TRUE(kelvo::serialize(record, length, raw));
    std::unique_ptr<std::uint8_t, decltype(&std::free)> owned(raw, &std::free);
    return Bytes(raw, raw + length);
}

template <class R> R decodeRendererRecord(const Bytes& bytes) {
    R record;
    EXPECT_TRUE(kelvo::deserialize(record, bytes.size(), bytes.data()));
    return record;
}

template <class R> R rendererRoundTrip(const R& record) {
    return decodeRendererRecord<R>(encodeRendererRecord(record));
}

// Writes MessagePack by hand, independently of the codec, for the expected bytes of golden tests. Only
// the forms the tests need: small integers, float 64, short strings and small arrays.
struct Golden {
    Bytes bytes;

    Golden& raw(std::initializer_list<std::uint8_t> data) {
        bytes.insert(bytes.end(), data);
        return *this;
    }
    Golden& fixint(int value) { // -32 to 127
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(value)));
        return *this;
    }
    Golden& array(std::size_t count) { // up to 15
        bytes.push_back(static_cast<std::uint8_t>(0x90 + count));
        return *this;
    }
    Golden& boolean(bool value) {
        bytes.push_back(value ? 0xc3 : 0xc2);
        return *this;
    }
    Golden& f64(double value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        bytes.push_back(0xcb);
        for (int shift = 56; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
        }
        return *this;
    }
    Golden& fixstr(const std::string& text) { // up to 31 bytes
        bytes.push_back(static_cast<std::uint8_t>(0xa0 + text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    Golden& vec(std::initializer_list<double> components) {
        array(components.size());
        for (double component : components) {
            f64(component);
        }
        return *this;
    }
    Golden& none() { return array(1).boolean(false); }
    Golden& identity() {
        raw({0xdc, 0x00, 0x10});
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                f64(row == column ? 1.0 : 0.0);
            }
        }
        return *this;
    }
    Golden& defaultResourceFile() {
        return array(6).fixint(0).fixstr("").fixstr("").raw({0xc4, 0x00}).fixint(0).fixint(0);
    }
    // A default RenderLayer with the given type and id, every other field at its default.
    Golden& defaultLayer(int type, int id) {
        raw({0xdc, 0x00, 27}); // array 16 header: 27 elements
        fixint(type).fixint(id).fixint(0).fixint(0);
        vec({0, 0, 0}).vec({0.5, 0.5}).vec({100, 100}).vec({0.5, 0.5, 0}).vec({0, 0, 0}).vec({0, 0, 0, 0});
        f64(1).f64(1).fixint(0).fixint(0).vec({0, 0, 0, 1});
        none().identity().boolean(false);
        none().none().none().none().none().none().none(); // particles .. blur
        return boolean(false).fixint(0);                  // hover, parentId
    }
};

std::size_t countOf(const std::string& text, char c) {
    std::size_t n = 0;
    for (char x : text) {
        n += x == c;
    }
    return n;
}

RenderLayerHierarchy node(std::uint64_t id, std::vector<RenderLayerHierarchy> sublayers = {},
                          std::vector<RenderLayerHierarchy> masked = {}) {
    RenderLayerHierarchy h;
    h.layer.id = id;
    h.sublayers = std::move(sublayers);
    h.maskedLayers = std::move(masked);
    return h;
}

// A layer with every field set to something other than its default.
RenderLayer fullLayer(std::uint64_t id) {
    RenderLayer l;
    l.type = RenderLayerType::Shape;
    l.id = id;
    l.loopIndex = 3;
    l.loopCount = 4;
    l.parentId = 77;
    l.interactive = true;
    l.hover = true;
    l.position = {1, 2, 3};
    l.anchor = {0.25, 0.75};
    l.size = {640, 480};
    l.pivot = {0.1, 0.2, 0.3};
    l.rotation = {10, 20, 30};
    l.backgroundColor = {0.1, 0.2, 0.3, 0.4};
    l.opacity = 0.5;
    l.scale = 2;
    l.transform = FloatMat4Identity;
    l.transform.m[3][0] = 12.5;
    l.shadow = ShadowSettings{0.5, 4, {1, -1}, {0, 0, 0, 0.5}};
    l.resourceId = 0xfedcba9876543210ull;
    l.contentMode = ContentMode::Tile;
    l.foregroundColor = {1, 0, 0, 1};
    l.particles = ParticleLayer{1, 2, 3, 4, 5, 6, {7, 8, 9}, {0.1, 0.2, 0.3, 0.4}, 10};
    l.stroke = StrokeSettings{{0, 1, 0, 1}, 2, 0.1, 0.9, LineCap::Round};
    Path path;
    path.elements.push_back({PathInstruction::MoveTo, {{0, 0}}});
    path.elements.push_back({PathInstruction::LineTo, {{10, 5}}});
    path.elements.push_back({PathInstruction::Close, {}});
    l.path = path;
    l.gradient = GradientSettings{{{1, 0, 0, 1}, {0, 0, 1, 1}}, {0, 1}, {0, 0}, {1, 1}, GradientType::Radial};
    l.video =
        VideoSettings{1.5, 10, {1920, 1080}, true, false, 1.25, 0.8, true, VideoPlaybackType::Asynchronous};
    l.blur = BlurSettings{8, 1.5, 0, 1};
    l.text = TextSettings{"Hello", "Helvetica", 24, 1.5, 30, 6};
    return l;
}

// ---- Defaults

TEST(RendererRecords, DefaultsMatchTheProtocol) {
    const RenderLayerHierarchy hierarchy;
    EXPECT_EQ(hierarchy.layer, RenderLayer{});
    EXPECT_TRUE(hierarchy.sublayers.empty());
    EXPECT_TRUE(hierarchy.maskedLayers.empty());
    const RenderLayer& layer = hierarchy.layer;
    EXPECT_EQ(layer.type, RenderLayerType::Layer);
    EXPECT_EQ(layer.anchor, (FloatVec2{0.5, 0.5}));
    EXPECT_EQ(layer.size, (FloatVec2{100, 100}));
    EXPECT_EQ(layer.pivot, (FloatVec3{0.5, 0.5, 0}));
    EXPECT_EQ(layer.foregroundColor, (FloatVec4{0, 0, 0, 1}));
    EXPECT_EQ(layer.opacity, 1.0);
    EXPECT_EQ(layer.scale, 1.0);
    EXPECT_EQ(std::memcmp(&layer.transform, &FloatMat4Identity, sizeof(FloatMat4)), 0);
    EXPECT_EQ(layer.contentMode, ContentMode::Fill);

    const TextSettings text;
    EXPECT_EQ(text.fontSize, 30.0);
    EXPECT_EQ(text.characterSpacing, -10000.0);
    EXPECT_EQ(StrokeSettings{}.color, (FloatVec4{0, 0, 0, 1}));

    // A fresh input names no camera; 0 would be the front camera.
    EXPECT_EQ(WireRendererUpdateInputRequest{}.camera, -1);
    EXPECT_EQ(WireRendererRequest{}.updateInput.camera, -1);
}

TEST(RendererRecords, LayerEqualityComparesDoublesByValueAndTheTransformByBits) {
    RenderLayer a;
    RenderLayer b;
    b.opacity = 1.0;
    a.position.x = -0.0;
    EXPECT_EQ(a, b); // -0.0 == 0.0 outside the matrix

    b.transform.m[0][1] = -0.0;
    EXPECT_NE(a, b); // inside it, the sign bit counts

    RenderLayer n;
    n.opacity = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(n, n);

    RenderLayer nanMatrix;
    nanMatrix.transform.m[2][2] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(nanMatrix, nanMatrix);

    EXPECT_NE(fullLayer(1), fullLayer(2));
    EXPECT_EQ(fullLayer(1), fullLayer(1));
}

// ---- Stroke visibility

TEST(StrokeSettings, IsVisibleNeedsWidthAlphaAndExtentOrCap) {
    const double eps = std::numeric_limits<double>::epsilon();
    struct Row {
        const char* name;
        StrokeSettings stroke;
        bool visible;
    };
    const Row rows[] = {
        {"width at threshold", {{0, 0, 0, 1}, 0.0001, 0, 1, LineCap::Butt}, false},
        {"width above threshold", {{0, 0, 0, 1}, 0.00011, 0, 1, LineCap::Butt}, true},
        {"alpha at threshold", {{0, 0, 0, 0.01}, 1, 0, 1, LineCap::Butt}, false},
        {"butt without extent", {{0, 0, 0, 1}, 1, 0, 0, LineCap::Butt}, false},
        {"round without extent", {{0, 0, 0, 1}, 1, 0, 0, LineCap::Round}, true},
        {"square without extent", {{0, 0, 0, 1}, 1, 0.5, 0.5, LineCap::Square}, true},
        {"butt, extent of epsilon", {{0, 0, 0, 1}, 1, 0, eps, LineCap::Butt}, true},
        {"butt, extent below epsilon", {{0, 0, 0, 1}, 1, 0, eps / 2, LineCap::Butt}, false},
        {"butt, reversed extent", {{0, 0, 0, 1}, 1, 1, 0, LineCap::Butt}, true},
        {"NaN width", {{0, 0, 0, 1}, std::nan(""), 0, 1, LineCap::Round}, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.stroke.isVisible(), row.visible) << row.name;
    }
}

// ---- Debug text

TEST(RenderLayerHierarchyText, MaskedLayersPrecedeTheirMaskAndSublayersGoOneLevelDeeper) {
    std::ostringstream one;
    one << node(1, {node(2, {}, {node(3)})});
    EXPECT_EQ(one.str(), "-1\n--v3\n--2\n");

    // Marks pass down to the sublayers of a masked layer; masked layers keep their mask's level.
    std::ostringstream two;
    two << node(1, {node(2, {node(4)}, {node(3, {node(5)}, {node(6)})}), node(7)});
    EXPECT_EQ(two.str(), "-1\n--v6\n--v3\n---v5\n--2\n---4\n--7\n");

    std::ostringstream layer;
    layer << fullLayer(123456789012ull);
    EXPECT_EQ(layer.str(), "123456789012");
}

TEST(RenderLayerHierarchyText, DeepTreesPrintWithoutRecursion) {
    RenderLayerHierarchy root;
    RenderLayerHierarchy* at = &root;
    for (int i = 1; i <= 2000; ++i) {
        at->sublayers.push_back(node(static_cast<std::uint64_t>(i)));
        at = &at->sublayers.back();
    }
    std::ostringstream out;
    out << root;
    EXPECT_EQ(countOf(out.str(), '\n'), 2001u);
    EXPECT_NE(out.str().find(std::string(2001, '-') + "2000\n"), std::string::npos);
}

// ---- Golden bytes

TEST(RendererWireBytes, StepRequestWritesEverySlotWithItsTimeStepInElementSeven) {
    WireRendererRequest request;
    request.id = 1;
    request.type = WireRendererRequestType::Step;
    request.step.timeStep = 0.5;

    Golden expected;
    expected.array(10).fixint(1).fixint(8);
    expected.array(1).f64(0);                                       // GetLayers
    expected.array(1).fixint(0);                                    // GetSounds
    expected.array(1).fixint(0);                                    // GetMediaCaptures
    expected.array(4).fixint(0).boolean(false).fixint(0).fixint(0); // GetResource
    expected.array(7).fixint(0).fixint(0).fixint(0).fixint(0);      // PutResource
    expected.array(6).f64(0).f64(0).f64(0).defaultResourceFile().fixint(0).defaultResourceFile();
    expected.array(7).fixint(0).fixint(0).fixint(0).f64(0);
    expected.defaultResourceFile().defaultResourceFile().defaultResourceFile();
    expected.array(4).fixint(0).f64(0).defaultResourceFile().defaultResourceFile();
    expected.array(1).f64(0.5); // Step
    expected.array(10).array(0).array(0).array(0).none().none().array(0).none().fixint(-1).array(0).none();
    expected.array(1).fixint(0); // GetConfig

    EXPECT_EQ(encodeRendererRecord(request), expected.bytes);
    EXPECT_EQ(rendererRoundTrip(request), request);
}

TEST(RendererWireBytes, EmptyRenderTreeIsADefaultRootLayerWithTwoEmptyLists) {
    const Bytes bytes = encodeRendererRecord(WireRendererResponse{});
    Golden prefix;
    prefix.array(11).fixint(0).fixint(0).boolean(false);
    prefix.array(4).array(3).defaultLayer(0, 0).array(0).array(0);
    ASSERT_GE(bytes.size(), prefix.bytes.size());
    EXPECT_TRUE(std::equal(prefix.bytes.begin(), prefix.bytes.end(), bytes.begin()));
}

TEST(RendererWireBytes, RenderLayerFollowsItsWireOrder) {
    RenderLayer l;
    l.type = RenderLayerType::Fill;
    l.id = 9;
    l.loopIndex = 1;
    l.loopCount = 2;
    l.position = {1, 2, 3};
    l.anchor = {4, 5};
    l.size = {6, 7};
    l.pivot = {8, 9, 10};
    l.rotation = {11, 12, 13};
    l.backgroundColor = {14, 15, 16, 17};
    l.opacity = 18;
    l.scale = 19;
    l.resourceId = 20;
    l.contentMode = ContentMode::Stretch;
    l.foregroundColor = {21, 22, 23, 24};
    l.text = TextSettings{"t", "f", 25, 26, 27, 28};
    l.interactive = true;
    l.particles = ParticleLayer{29, 30, 31, 32, 33, 34, {35, 36, 37}, {38, 39, 40, 41}, 42};
    l.stroke = StrokeSettings{{43, 44, 45, 46}, 47, 48, 49, LineCap::Square};
    l.path = Path{};
    l.gradient = GradientSettings{{{50, 51, 52, 53}}, {54}, {55, 56}, {57, 58}, GradientType::Radial};
    l.video = VideoSettings{59, 60, {61, 62}, true, false, 63, 64, true, VideoPlaybackType::Asynchronous};
    l.shadow = ShadowSettings{65, 66, {67, 68}, {69, 70, 71, 72}};
    l.blur = BlurSettings{73, 74, 75, 76};
    l.hover = true;
    l.parentId = 78;

    Golden g;
    g.raw({0xdc, 0x00, 27}).fixint(7).fixint(9).fixint(1).fixint(2);
    g.vec({1, 2, 3}).vec({4, 5}).vec({6, 7}).vec({8, 9, 10}).vec({11, 12, 13}).vec({14, 15, 16, 17});
    g.f64(18).f64(19).fixint(20).fixint(2).vec({21, 22, 23, 24});
    g.array(2).boolean(true).array(6).fixstr("t").fixstr("f").f64(25).f64(26).f64(27).f64(28);
    g.identity().boolean(true);
    g.array(2).boolean(true).array(9).f64(29).f64(30).f64(31).f64(32).f64(33).f64(34);
    g.vec({35, 36, 37}).vec({38, 39, 40, 41}).f64(42);
    g.array(2).boolean(true).array(5).vec({43, 44, 45, 46}).f64(47).f64(48).f64(49).fixint(2);
    g.array(2).boolean(true).array(1).array(0);
    g.array(2).boolean(true).array(5).array(1).vec({50, 51, 52, 53}).array(1).f64(54);
    g.vec({55, 56}).vec({57, 58}).fixint(1);
    g.array(2).boolean(true).array(9).f64(59).f64(60).vec({61, 62}).boolean(true).boolean(false);
    g.f64(63).f64(64).boolean(true).fixint(1);
    g.array(2).boolean(true).array(4).f64(65).f64(66).vec({67, 68}).vec({69, 70, 71, 72});
    g.array(2).boolean(true).array(4).f64(73).f64(74).f64(75).f64(76);
    g.boolean(true).fixint(78);

    WireRendererResponse response;
    response.getLayers.hierarchy.layer = l;
    Golden prefix;
    prefix.array(11).fixint(0).fixint(0).boolean(false).array(4).array(3);
    prefix.bytes.insert(prefix.bytes.end(), g.bytes.begin(), g.bytes.end());

    const Bytes bytes = encodeRendererRecord(response);
    ASSERT_GE(bytes.size(), prefix.bytes.size());
    EXPECT_TRUE(std::equal(prefix.bytes.begin(), prefix.bytes.end(), bytes.begin()));
    EXPECT_EQ(decodeRendererRecord<WireRendererResponse>(bytes), response);
}

TEST(RendererWireBytes, HierarchyWritesSublayersBeforeMaskedLayers) {
    WireRendererResponse response;
    response.getLayers.hierarchy = node(0, {node(1)}, {node(2), node(3)});
    Golden prefix;
    prefix.array(11).fixint(0).fixint(0).boolean(false).array(4);
    prefix.array(3).defaultLayer(0, 0);
    prefix.array(1).array(3).defaultLayer(0, 1).array(0).array(0);
    prefix.array(2).array(3).defaultLayer(0, 2).array(0).array(0).array(3).defaultLayer(0, 3).array(0).array(
        0);
    const Bytes bytes = encodeRendererRecord(response);
    ASSERT_GE(bytes.size(), prefix.bytes.size());
    EXPECT_TRUE(std::equal(prefix.bytes.begin(), prefix.bytes.end(), bytes.begin()));
}

TEST(RendererWireBytes, TouchFollowsItsWireOrder) {
    WireRendererRequest request;
    request.type = WireRendererRequestType::UpdateInput;
    request.updateInput.camera = 1;
    request.updateInput.mousePosition = Touch{1, {2, 3}, 0.5, 4, 5, 6, {7, 8}, {9, 10}};

    Golden touch;
    touch.array(8)
        .vec({2, 3})
        .f64(0.5)
        .fixint(1)
        .fixint(4)
        .fixint(5)
        .fixint(6)
        .vec({7, 8})
        .array(2)
        .fixint(9)
        .fixint(10);
    Golden input;
    input.array(10).array(0).array(0).array(0).none().array(2).boolean(true);
    input.bytes.insert(input.bytes.end(), touch.bytes.begin(), touch.bytes.end());
    input.array(0).none().fixint(1).array(0).none();
    Golden config;
    config.array(1).fixint(0);
    input.bytes.insert(input.bytes.end(), config.bytes.begin(), config.bytes.end());

    const Bytes bytes = encodeRendererRecord(request);
    ASSERT_GE(bytes.size(), input.bytes.size());
    EXPECT_TRUE(std::equal(input.bytes.begin(), input.bytes.end(), bytes.end() - input.bytes.size()));
}

TEST(RendererWireBytes, SoundsHapticsAndCapturesFollowTheirWireOrder) {
    WireRendererResponse response;
    response.id = 5;
    response.type = WireRendererRequestType::GetSounds;
    response.isPrimary = true;
    response.getSounds.sounds.sounds = {SoundSettings{1, 2, true, false, true, 0.5, 1, 2, -1}};
    response.getSounds.haptics = {HapticSettings{3, HapticType::NotificationError, -4}};
    response.getMediaCaptures.captures.captures = {
        CaptureSettings{6, RecorderType::Microphone, true, 1, 7, 8, 9}};
    response.getMediaCaptures.wantsFaceTracking = true;

    Golden sounds;
    sounds.array(2).array(1).array(1).array(9).fixint(1).fixint(2).boolean(true).boolean(false).boolean(true);
    sounds.f64(0.5).f64(1).f64(2).f64(-1);
    sounds.array(1).array(3).fixint(3).fixint(7).fixint(-4);
    sounds.array(2)
        .array(1)
        .array(1)
        .array(7)
        .fixint(6)
        .fixint(2)
        .boolean(true)
        .fixint(1)
        .fixint(7)
        .fixint(8)
        .fixint(9);
    sounds.boolean(true);

    const Bytes bytes = encodeRendererRecord(response);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), sounds.bytes.begin(), sounds.bytes.end()), bytes.end());
    EXPECT_EQ(decodeRendererRecord<WireRendererResponse>(bytes), response);
}

// ---- Round trips

WireRendererRequest requestOf(WireRendererRequestType type) {
    WireRendererRequest r;
    r.id = 0xffffffffffffffffull;
    r.type = type;
    return r;
}

std::vector<std::pair<const char*, WireRendererRequest>> requestRows() {
    std::vector<std::pair<const char*, WireRendererRequest>> rows;

    auto layers = requestOf(WireRendererRequestType::GetLayers);
    layers.getLayers.frameRenderTime = 0.0125;
    rows.emplace_back("GetLayers", layers);
    rows.emplace_back("GetSounds", requestOf(WireRendererRequestType::GetSounds));
    rows.emplace_back("GetMediaCaptures", requestOf(WireRendererRequestType::GetMediaCaptures));

    auto resource = requestOf(WireRendererRequestType::GetResource);
    resource.getResource = {42, true, 1024, 4096};
    rows.emplace_back("GetResource", resource);
    rows.emplace_back("GetConfig", requestOf(WireRendererRequestType::GetConfig));

    auto put = requestOf(WireRendererRequestType::PutResource);
    put.putResource.type = WireResourceType::Video;
    put.putResource.resourceId = 9;
    put.putResource.recorderId = 10;
    put.putResource.captureIndex = -3;
    put.putResource.image.width = 64;
    put.putResource.image.format = ImageFormatPNG;
    put.putResource.video.width = 1920;
    put.putResource.video.height = 1080;
    put.putResource.video.container = MediaContainerMP4;
    put.putResource.video.duration = 3.5;
    put.putResource.video.file.type = ResourceFileType::File;
    put.putResource.video.file.data = {0x00, 0xff, 0x10};
    put.putResource.video.file.length = 3;
    put.putResource.video.preview.cacheFileName = "preview.jpg";
    put.putResource.sound.container = MediaContainerWAV;
    rows.emplace_back("PutResource", put);

    auto input = requestOf(WireRendererRequestType::UpdateInput);
    WireRendererUpdateInputRequest& in = input.updateInput;
    in.touches = {Touch{1, {10, 20}, 0.5, 3, 2, 99, {1, 2}, {4, 5}}, Touch{}};
    in.trackpadTouches = {Touch{7, {0.1, 0.2}, 0, 0, 0, 0, {}, {}}};
    in.keysDown = {"a", "Shift", ""};
    in.clientButtons = ClientButtons{true, false, true};
    in.mousePosition = Touch{0, {5, 6}, 0, 8, 0, 0, {1, 1}, {}};
    in.mouseHovers = {Touch{}};
    in.motion = RendererMotionInfo{true, {0, -9.81, 0}, false, {0.1, 0.2, 0.3}};
    in.camera = 1;
    in.faces = {
        Face{3, {1, 1}, {100, 120}, {50, 60}, 0.25, FloatVec2{90, 100}, std::nullopt, FloatVec2{100, 150}}};
    in.textInput = RendererTextInput{55, 12, "typed text", true};
    rows.emplace_back("UpdateInput", input);

    auto step = requestOf(WireRendererRequestType::Step);
    step.step.timeStep = 1.0 / 60.0;
    rows.emplace_back("Step", step);
    rows.emplace_back("ForcePrimary", requestOf(WireRendererRequestType::ForcePrimary));
    rows.emplace_back("unknown 0", requestOf(WireRendererRequestType{0}));
    rows.emplace_back("unknown 255", requestOf(WireRendererRequestType{255}));
    return rows;
}

TEST(RendererRequestCodec, EveryKindRoundTrips) {
    for (const auto& [name, request] : requestRows()) {
        EXPECT_EQ(rendererRoundTrip(request), request) << name;
    }
}

std::vector<std::pair<const char*, WireRendererResponse>> responseRows() {
    std::vector<std::pair<const char*, WireRendererResponse>> rows;
    auto of = [](WireRendererRequestType type) {
        WireRendererResponse r;
        r.id = 1234567;
        r.type = type;
        r.isPrimary = true;
        return r;
    };

    auto layers = of(WireRendererRequestType::GetLayers);
    RenderLayerHierarchy tree = node(0, {node(1), node(2, {node(3)}, {node(4)})});
    tree.sublayers[0].layer = fullLayer(1);
    tree.sublayers[1].maskedLayers[0].layer = fullLayer(4);
    tree.sublayers[1].maskedLayers[0].layer.stroke.reset();
    tree.sublayers[1].maskedLayers[0].layer.path.reset();
    layers.getLayers.hierarchy = tree;
    layers.getLayers.browserInfo = {true, true, false, "https://example.invalid/page"};
    layers.getLayers.textInputStatus = {55, 0, "typed", 7};
    layers.getLayers.frame = 600;
    rows.emplace_back("GetLayers", layers);

    auto sounds = of(WireRendererRequestType::GetSounds);
    sounds.getSounds.sounds.sounds = {SoundSettings{1, 2, true, true, false, 1, 1, 1, 0}, SoundSettings{}};
    sounds.getSounds.haptics = {HapticSettings{5, HapticType::LevelChange, 30}};
    rows.emplace_back("GetSounds", sounds);

    auto captures = of(WireRendererRequestType::GetMediaCaptures);
    captures.getMediaCaptures.captures.captures = {
        CaptureSettings{8, RecorderType::Camera, true, 1, 2, 0, 3},
        CaptureSettings{9, RecorderType::Microphone, false, 0, 0, 4, 0}};
    captures.getMediaCaptures.wantsFaceTracking = true;
    rows.emplace_back("GetMediaCaptures", captures);

    auto resource = of(WireRendererRequestType::GetResource);
    resource.getResource.type = WireResourceType::Model;
    resource.getResource.resourceId = 77;
    resource.getResource.size = 1u << 20;
    resource.getResource.model.file.type = ResourceFileType::File;
    resource.getResource.model.file.path = "/tmp/model.usdz";
    resource.getResource.model.file.data = Bytes(300, 0xab);
    resource.getResource.model.file.offset = 100;
    resource.getResource.model.file.length = 300;
    resource.getResource.image.scale = 2;
    resource.getResource.sound.duration = 1.5;
    rows.emplace_back("GetResource", resource);

    auto config = of(WireRendererRequestType::GetConfig);
    config.getConfig.config =
        Unstructured(Unstructured::Map{{"resourceCachePath", Unstructured("/var/cache")}});
    rows.emplace_back("GetConfig", config);

    auto put = of(WireRendererRequestType::PutResource);
    put.putResource.failed = true;
    rows.emplace_back("PutResource", put);

    auto step = of(WireRendererRequestType::Step);
    step.step.reserved = -1;
    step.setTouches.reserved = 1;
    rows.emplace_back("Step", step);
    rows.emplace_back("UpdateInput", of(WireRendererRequestType::UpdateInput));
    rows.emplace_back("ForcePrimary", of(WireRendererRequestType::ForcePrimary));
    rows.emplace_back("unknown 12", of(WireRendererRequestType{12}));
    return rows;
}

TEST(RendererResponseCodec, EveryKindRoundTrips) {
    for (const auto& [name, response] : responseRows()) {
        EXPECT_EQ(rendererRoundTrip(response), response) << name;
    }
}

TEST(RendererResponseCodec, EncodingIntoAVectorGivesTheSameBytes) {
    Bytes buffer(100000, 0xee); // longer than any answer here: it must come back cut
    for (const auto& [name, response] : responseRows()) {
        EXPECT_TRUE(kelvo::serialize(response, buffer));
        EXPECT_EQ(buffer, encodeRendererRecord(response)) << name;
    }
}

TEST(RendererResponseCodec, AHierarchyGivenApartIsEncodedInPlaceOfTheAnswersOwn) {
    RenderLayerHierarchy tree;
    tree.layer.id = 1;
    for (std::uint64_t i = 0; i < 40; ++i) {
        RenderLayerHierarchy child;
        child.layer.id = 100 + i;
        child.layer.parentId = 1;
        child.layer.text = TextSettings{"t", "f", 12.0, 0.0, 0.0, 0.0};
        tree.sublayers.push_back(child);
    }
    tree.sublayers[3].maskedLayers.push_back(tree.sublayers[4]);

    WireRendererResponse answer;
    answer.id = 9;
    answer.type = WireRendererRequestType::GetLayers;
    answer.isPrimary = true;
    answer.getLayers.browserInfo.url = "u";
    answer.getLayers.textInputStatus.text = "typed";
    answer.getLayers.frame = 77;
    answer.getLayers.hierarchy.layer.id = 5; // not read
    WireRendererResponse whole = answer;
    whole.getLayers.hierarchy = tree;

    Bytes bytes;
    EXPECT_TRUE(kelvo::serialize(answer, tree, bytes));
    EXPECT_EQ(bytes, encodeRendererRecord(whole));
    EXPECT_EQ(decodeRendererRecord<WireRendererResponse>(bytes), whole);
}

TEST(RendererResponseCodec, UnknownKindIsEchoedWithDefaultSlots) {
    WireRendererResponse response;
    response.id = 3;
    response.type = WireRendererRequestType{12};
    const auto decoded = rendererRoundTrip(response);
    EXPECT_EQ(static_cast<int>(decoded.type), 12);
    EXPECT_EQ(decoded, response);
}

// ---- Tolerant reading

TEST(RendererRequestCodec, ShortArraysKeepDefaultsAndExtraElementsAreIgnored) {
    // [5, 7]: an UpdateInput request that stops after its type.
    const auto shortRequest = decodeRendererRecord<WireRendererRequest>({0x92, 0x05, 0x07});
    EXPECT_EQ(shortRequest.id, 5u);
    EXPECT_EQ(shortRequest.type, WireRendererRequestType::UpdateInput);
    WireRendererRequest expected;
    expected.id = 5;
    expected.type = WireRendererRequestType::UpdateInput;
    EXPECT_EQ(shortRequest, expected);
    EXPECT_EQ(shortRequest.updateInput.camera, -1);

    // Eleven elements: the last is not a slot and is ignored, even when it could not be read as one.
    Bytes longer = encodeRendererRecord(requestOf(WireRendererRequestType::Step));
    longer[0] = 0x9b;
    longer.push_back(0xa1);
    longer.push_back('x');
    EXPECT_EQ(decodeRendererRecord<WireRendererRequest>(longer), requestOf(WireRendererRequestType::Step));

    // Two messages in one buffer: only the first is read.
    Bytes two = encodeRendererRecord(requestOf(WireRendererRequestType::GetSounds));
    const Bytes second = encodeRendererRecord(requestOf(WireRendererRequestType::Step));
    two.insert(two.end(), second.begin(), second.end());
    EXPECT_EQ(decodeRendererRecord<WireRendererRequest>(two), requestOf(WireRendererRequestType::GetSounds));
}

TEST(RendererRequestCodec, EmptyOptionalsAndListsReadAsNoneAndEmpty) {
    // [0, 7, six empty slot records (defaults), the input slot with explicit empties]
    Golden g;
    g.array(9).fixint(0).fixint(7).array(0).array(0).array(0).array(0).array(0).array(0);
    g.array(10).array(0).array(0).array(0).none().none().array(0).none().fixint(-1).array(0).none();
    const auto request = decodeRendererRecord<WireRendererRequest>(g.bytes);
    EXPECT_FALSE(request.updateInput.clientButtons.has_value());
    EXPECT_FALSE(request.updateInput.mousePosition.has_value());
    EXPECT_TRUE(request.updateInput.touches.empty());
    EXPECT_EQ(request.updateInput.camera, -1);

    // [true] is empty too; a present optional is read from its second element whatever the flag.
    Golden flags;
    flags.array(9).fixint(0).fixint(7).array(0).array(0).array(0).array(0).array(0).array(0);
    flags.array(5).array(0).array(0).array(0).array(1).boolean(true).array(2).boolean(false);
    flags.array(8).vec({1, 2}).f64(0).fixint(0).fixint(0).fixint(0).fixint(0).vec({0, 0}).array(0);
    const auto other = decodeRendererRecord<WireRendererRequest>(flags.bytes);
    EXPECT_FALSE(other.updateInput.clientButtons.has_value());
    ASSERT_TRUE(other.updateInput.mousePosition.has_value());
    EXPECT_EQ(other.updateInput.mousePosition->location, (FloatVec2{1, 2}));
}

// ---- Malformed input: the decoding error and nothing else

template <class R> void expectDecodeError(const Bytes& bytes, const std::string& name) {
    R record;
    EXPECT_THROW(kelvo::deserialize(record, bytes.size(), bytes.data()), kelvo::DecodeError) << name;
}

TEST(RendererCodecMalformed, EveryTruncationIsADecodingError) {
    for (const auto& [name, response] : responseRows()) {
        const Bytes whole = encodeRendererRecord(response);
        for (std::size_t cut = 0; cut < whole.size(); cut += 1 + cut / 64) {
            expectDecodeError<WireRendererResponse>(Bytes(whole.begin(), whole.begin() + cut),
                                                    std::string(name) + " cut at " + std::to_string(cut));
        }
    }
    for (const auto& [name, request] : requestRows()) {
        const Bytes whole = encodeRendererRecord(request);
        for (std::size_t cut = 0; cut < whole.size(); ++cut) {
            expectDecodeError<WireRendererRequest>(Bytes(whole.begin(), whole.begin() + cut),
                                                   std::string(name) + " cut at " + std::to_string(cut));
        }
    }
}

TEST(RendererCodecMalformed, WrongShapesAndKindsAreDecodingErrors) {
    struct Row {
        const char* name;
        Bytes bytes;
    };
    const Row requests[] = {
        {"root is a map", {0x80}},
        {"root is a number", {0x07}},
        {"root is a string", {0xa1, 'x'}},
        {"reserved byte", {0xc1}},
        {"negative id", {0x92, 0xff, 0x01}},
        {"type above 255", {0x92, 0x01, 0xcd, 0x01, 0x00}},
        {"type as a float", {0x92, 0x01, 0xcb, 0x3f, 0xf0, 0, 0, 0, 0, 0, 0}},
        {"slot not a record", {0x93, 0x01, 0x01, 0xc3}},
        {"frame render time as a string", {0x93, 0x01, 0x01, 0x91, 0xa1, 'x'}},
        {"include-data flag as an integer", {0x96, 0x01, 0x04, 0x90, 0x90, 0x90, 0x92, 0x01, 0x01}},
        {"camera beyond int64",
         {0x99, 0,    7,    0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x98, 0x90, 0x90, 0x90, 0x91, 0xc2,
          0x91, 0xc2, 0x90, 0x91, 0xc2, 0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {"touch list holding a number", {0x99, 0, 7, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x91, 0x91, 0x05}},
        {"optional that is no array",
         {0x99, 0, 7, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x94, 0x90, 0x90, 0x90, 0xc2}},
        {"a response read as a request", encodeRendererRecord(responseRows()[0].second)},
    };
    for (const Row& row : requests) {
        expectDecodeError<WireRendererRequest>(row.bytes, row.name);
    }

    const Row responses[] = {
        {"root is nil", {0xc0}},
        {"isPrimary as an integer", {0x93, 0x01, 0x01, 0x01}},
        {"layer type above 255", {0x94, 0, 1, 0xc2, 0x91, 0x91, 0x91, 0xcd, 0x01, 0x00}},
        {"layer id negative", {0x94, 0, 1, 0xc2, 0x91, 0x91, 0x92, 0x00, 0xff}},
        {"sublayers not a list", {0x94, 0, 1, 0xc2, 0x91, 0x92, 0x90, 0xc3}},
        {"a request read as a response", encodeRendererRecord(requestRows()[0].second)},
    };
    for (const Row& row : responses) {
        expectDecodeError<WireRendererResponse>(row.bytes, row.name);
    }
}

TEST(RendererCodecMalformed, HugeClaimsAreDecodingErrorsWithoutAllocation) {
    struct Row {
        const char* name;
        Bytes bytes;
    };
    const Row rows[] = {
        {"root array of 2^32 - 1", {0xdd, 0xff, 0xff, 0xff, 0xff, 0x00}},
        {"touches of 2^32 - 1",
         {0x99, 0, 7, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x91, 0xdd, 0xff, 0xff, 0xff, 0xff}},
        {"key name of 2^32 - 1 bytes",
         {0x99, 0, 7, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x93, 0x90, 0x90, 0x91, 0xdb, 0xff, 0xff, 0xff,
          0xff}},
        {"file data of 2^32 - 1 bytes",
         {0x97, 0, 6, 0x90, 0x90, 0x90, 0x90, 0x97, 0,    0,    0,    0,   0x94,
          0,    0, 0, 0x96, 1,    0xa0, 0xa0, 0xc6, 0xff, 0xff, 0xff, 0xff}},
        {"map of 2^32 - 1 entries",
         {0x9b, 0, 5, 0xc2, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x91, 0x92, 0x01, 0xdf, 0xff, 0xff,
          0xff, 0xff}},
    };
    for (const Row& row : rows) {
        expectDecodeError<WireRendererResponse>(row.bytes, row.name);
        expectDecodeError<WireRendererRequest>(row.bytes, row.name);
    }
}

RenderLayerHierarchy chain(std::size_t depth) {
    RenderLayerHierarchy root;
    RenderLayerHierarchy* at = &root;
    for (std::size_t i = 1; i < depth; ++i) {
        at->sublayers.emplace_back();
        at = &at->sublayers.back();
        at->layer.id = i;
    }
    return root;
}

TEST(RendererCodecMalformed, DeepNestingIsBoundedNotAStackOverflow) {
    // Raw nesting far beyond any limit.
    Bytes nested(200000, 0x91);
    nested.push_back(0x00);
    expectDecodeError<WireRendererResponse>(nested, "nested arrays");
    expectDecodeError<WireRendererRequest>(nested, "nested arrays");

    // The same through the hierarchy's own shape: [layer, [[layer, [...]]]].
    Bytes hierarchy = {0x94, 0x00, 0x01, 0xc2, 0x91};
    for (int i = 0; i < 100000; ++i) {
        hierarchy.insert(hierarchy.end(), {0x92, 0x90, 0x91});
    }
    hierarchy.push_back(0x90);
    expectDecodeError<WireRendererResponse>(hierarchy, "nested hierarchy");

    // A level of the tree costs two levels of nesting. A tree just inside the message's nesting limit
    // still travels; one beyond it is refused.
    WireRendererResponse deep;
    deep.getLayers.hierarchy = chain(kelvo::wire::kMaxMessageDepth / 2 - 8);
    EXPECT_EQ(rendererRoundTrip(deep), deep);

    WireRendererResponse tooDeep;
    tooDeep.getLayers.hierarchy = chain(kelvo::wire::kMaxMessageDepth);
    expectDecodeError<WireRendererResponse>(encodeRendererRecord(tooDeep), "tree deeper than the limit");
}

// ---- Reading records straight from the bytes

using kelvo::wire::testing::expectDamageDecodedAsWhole;
using kelvo::wire::testing::expectSameAsWholeDecoding;

TEST(RendererDirectDecoding, EveryKindAndEveryDamageOfItDecodesAsTheWholeMessageDoes) {
    for (const auto& [name, request] : requestRows()) {
        expectDamageDecodedAsWhole<WireRendererRequest>(encodeRendererRecord(request), std::string("request ") + name);
    }
    for (const auto& [name, response] : responseRows()) {
        expectDamageDecodedAsWhole<WireRendererResponse>(encodeRendererRecord(response), std::string("response ") + name);
    }
    expectDamageDecodedAsWhole<WireRendererRequest>(encodeRendererRecord(WireRendererRequest{}), "default request");
    expectDamageDecodedAsWhole<WireRendererResponse>(encodeRendererRecord(WireRendererResponse{}), "default response");
}

TEST(RendererDirectDecoding, ShortAndLongRecordsAndFilledTargetsDecodeAsTheWholeMessageDoes) {
    Bytes step = encodeRendererRecord(requestRows()[7].second);
    ASSERT_EQ(step[0], 0x9a); // ten fields
    Bytes shortRecord{0x93, 0x05, 0x07, 0x91, 0xcb, 0x3f, 0xf0, 0, 0, 0, 0, 0, 0};
    Bytes longRecord = step;
    longRecord[0] = 0x9c;
    longRecord.insert(longRecord.end(), {0x92, 0x91, 0x90, 0xa1, 'x'});
    Bytes brokenExtra = step;
    brokenExtra[0] = 0x9b;
    brokenExtra.push_back(0xc1);
    Bytes trailing = step;
    trailing.push_back(0xc1);
    for (const auto& [name, bytes] :
         {std::pair{"short", shortRecord}, std::pair{"long", longRecord},
          std::pair{"broken extra", brokenExtra}, std::pair{"trailing", trailing}}) {
        expectSameAsWholeDecoding<WireRendererRequest>(bytes, name);
        // A target that is not at its defaults keeps what a short record does not reach.
        WireRendererRequest filled = requestRows()[3].second;
        expectSameAsWholeDecoding<WireRendererRequest>(bytes, std::string(name) + " into a filled target",
                                                       filled);
    }
    WireRendererResponse filled = responseRows()[0].second;
    expectSameAsWholeDecoding<WireRendererResponse>(encodeRendererRecord(WireRendererResponse{}), "into a filled target",
                                                    filled);
}

TEST(RendererDirectDecoding, NestingAtTheLimitIsCountedAsInTheWholeMessage) {
    // Trees whose depth brings the message to its nesting limit and just beyond, once as the layers'
    // answer and once as an element past the response's last field.
    std::size_t refused = 0;
    for (std::size_t depth = kelvo::wire::kMaxMessageDepth / 2 - 4;
         depth < kelvo::wire::kMaxMessageDepth / 2 + 2; ++depth) {
        WireRendererResponse deep;
        deep.getLayers.hierarchy = chain(depth);
        const Bytes bytes = encodeRendererRecord(deep);
        expectSameAsWholeDecoding<WireRendererResponse>(bytes, "tree of " + std::to_string(depth));
        try {
            decodeRendererRecord<WireRendererResponse>(bytes);
        } catch (const kelvo::DecodeError&) {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0u);
    EXPECT_LT(refused, 6u);
    const Bytes step = encodeRendererRecord(requestRows()[7].second);
    for (std::size_t levels = kelvo::wire::kMaxMessageDepth - 3; levels < kelvo::wire::kMaxMessageDepth + 2;
         ++levels) {
        Bytes bytes = step;
        bytes[0] = 0x9b;
        bytes.insert(bytes.end(), levels, 0x91);
        bytes.push_back(0x00);
        expectSameAsWholeDecoding<WireRendererRequest>(bytes, "extra element of " + std::to_string(levels));
    }
}

// ---- Writing the payloads an answer leaves at their defaults

// The objects of a message's outer record, each as its bytes.
std::vector<Bytes> outerFields(const Bytes& message) {
    kelvo::wire::Cursor cursor(message.data(), message.size());
    const std::size_t count = cursor.array("a record");
    std::vector<Bytes> fields;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t from = cursor.position();
        cursor.skip();
        fields.emplace_back(message.begin() + static_cast<std::ptrdiff_t>(from),
                            message.begin() + static_cast<std::ptrdiff_t>(cursor.position()));
    }
    return fields;
}

// The payloads after the layers' are written from bytes kept for their defaults when all are at them:
// each must be the bytes it has in any other answer, whichever payloads are set beside it.
TEST(RendererResponseCodec, APayloadAtItsDefaultIsTheSameBytesWhicheverPayloadIsSet) {
    const WireRendererResponse none;
    const std::vector<std::function<bool(const WireRendererResponse&)>> atDefault{
        [&](const WireRendererResponse& r) { return r.getSounds == none.getSounds; },
        [&](const WireRendererResponse& r) { return r.getMediaCaptures == none.getMediaCaptures; },
        [&](const WireRendererResponse& r) { return r.getResource == none.getResource; },
        [&](const WireRendererResponse& r) { return r.putResource == none.putResource; },
        [&](const WireRendererResponse& r) { return r.step == none.step; },
        [&](const WireRendererResponse& r) { return r.setTouches == none.setTouches; },
        [&](const WireRendererResponse& r) { return r.getConfig == none.getConfig; },
    };
    const std::vector<Bytes> defaults = outerFields(encodeRendererRecord(none));
    ASSERT_EQ(defaults.size(), 4 + atDefault.size());
    auto rows = responseRows();
    WireRendererResponse twoSet = rows[0].second; // layers with sounds and a capture beside them
    twoSet.getSounds = rows[1].second.getSounds;
    twoSet.putResource.failed = true;
    rows.emplace_back("layers with two payloads more", twoSet);
    for (const auto& [name, response] : rows) {
        const std::vector<Bytes> fields = outerFields(encodeRendererRecord(response));
        ASSERT_EQ(fields.size(), defaults.size()) << name;
        for (std::size_t i = 0; i < atDefault.size(); ++i) {
            if (atDefault[i](response)) {
                EXPECT_EQ(fields[4 + i], defaults[4 + i]) << name << ", payload " << i;
            } else {
                EXPECT_NE(fields[4 + i], defaults[4 + i]) << name << ", payload " << i;
            }
        }
        EXPECT_EQ(decodeRendererRecord<WireRendererResponse>(encodeRendererRecord(response)), response) << name;
    }
}

// ---- Reading the same answers every frame

WireRendererResponse layersAnswer(const RenderLayerHierarchy& tree, std::int64_t frame,
                                  std::uint64_t id = 1) {
    WireRendererResponse answer;
    answer.id = id;
    answer.type = WireRendererRequestType::GetLayers;
    answer.isPrimary = true;
    answer.getLayers.hierarchy = tree;
    answer.getLayers.frame = frame;
    return answer;
}

// The bytes of the hierarchy of an answer of layersAnswer: the first field of its fourth.
constexpr std::size_t kTreeAt = 5;
Bytes treeBytes(const Bytes& answer) {
    kelvo::wire::Cursor cursor(answer.data() + kTreeAt, answer.size() - kTreeAt);
    cursor.skip();
    return Bytes(answer.begin() + kTreeAt,
                 answer.begin() + static_cast<std::ptrdiff_t>(kTreeAt + cursor.position()));
}

// A sender that writes every frame's GetLayers answer into one buffer leaves the tree's bytes in place while
// the tree is the one it wrote before and lies where this answer puts it: every answer must still be
// exactly its own encoding, after ids that move the tree and trees of other lengths.
TEST(RendererResponseCodec, AKeptTreeIsLeftInPlaceOnlyWhereThisAnswerPutsIt) {
    const RenderLayerHierarchy tree = node(10, {node(11), node(12, {node(13)}, {node(14)})});
    RenderLayerHierarchy other = tree;
    other.sublayers[0].layer.opacity = 0.25;
    RenderLayerHierarchy shorter = node(10);
    struct Answer {
        const char* name;
        std::uint64_t id;
        const RenderLayerHierarchy* tree;
    };
    const std::vector<Answer> answers{
        {"first", 1, &tree},          {"same tree", 2, &tree},
        {"same again", 2, &tree},     {"tree moved on", 1ULL << 40, &tree},
        {"moved back", 3, &tree},     {"one value changed", 3, &other},
        {"changed back", 3, &tree},   {"shorter tree", 4, &shorter},
        {"the longer one", 4, &tree}, {"default tree", 5, nullptr},
        {"the tree again", 5, &tree},
    };
    const RenderLayerHierarchy none;
    Bytes buffer(100000, 0xee); // stale bytes everywhere the answers do not write
    kelvo::KeptHierarchy kept;
    const RenderLayerHierarchy* last = nullptr;
    for (const Answer& answer : answers) {
        const RenderLayerHierarchy& written = answer.tree != nullptr ? *answer.tree : none;
        WireRendererResponse response = layersAnswer(RenderLayerHierarchy{}, 9, answer.id);
        const bool same = last != nullptr && *last == written;
        EXPECT_TRUE(kelvo::serialize(response, written, same, buffer, kept));
        response.getLayers.hierarchy = written;
        EXPECT_EQ(buffer, encodeRendererRecord(response)) << answer.name;
        // `kept` says where the tree's bytes lie.
        ASSERT_LE(kept.at + kept.length, buffer.size()) << answer.name;
        EXPECT_EQ(Bytes(buffer.begin() + static_cast<std::ptrdiff_t>(kept.at),
                        buffer.begin() + static_cast<std::ptrdiff_t>(kept.at + kept.length)),
                  treeBytes(encodeRendererRecord(layersAnswer(written, 9))))
            << answer.name;
        last = &written;
    }
}

// The record deserialize gives, or nothing when it fails.
std::optional<WireRendererResponse> decodedAlone(const Bytes& bytes) {
    WireRendererResponse record;
    try {
        kelvo::deserialize(record, bytes.size(), bytes.data());
    } catch (const kelvo::DecodeError&) {
        return std::nullopt;
    }
    return record;
}

void expectReadsAsAlone(kelvo::RendererAnswerReader& reader, const Bytes& bytes) {
    const std::optional<WireRendererResponse> expected = decodedAlone(bytes);
    if (!expected) {
        EXPECT_THROW(reader.read(bytes.size(), bytes.data()), kelvo::DecodeError);
        return;
    }
    EXPECT_EQ(reader.read(bytes.size(), bytes.data()), *expected);
}

// One reader gets a run of answers as a renderer's frame loop would; each must read as deserialize reads
// it alone, the failures included, whatever the reader kept from the answers before it.
TEST(RendererAnswerReader, ReadsEveryAnswerAsDeserializeDoes) {
    const RenderLayerHierarchy tree = node(10, {node(11), node(12, {node(13)}, {node(14)})});
    RenderLayerHierarchy moved = tree;
    moved.sublayers[1].layer.opacity = 0.5; // the same length, one value changed
    RenderLayerHierarchy longer = tree;
    longer.sublayers.push_back(node(15));
    const Bytes steady = encodeRendererRecord(layersAnswer(tree, 1));
    const std::size_t tail = steady.size() - kTreeAt - treeBytes(steady).size(); // the bytes after the tree
    Bytes trailing = encodeRendererRecord(layersAnswer(tree, 2));
    trailing.push_back(0xc1);
    Bytes brokenAfter = encodeRendererRecord(layersAnswer(tree, 3));
    brokenAfter[brokenAfter.size() - tail] = 0xc1;
    Bytes brokenInside = encodeRendererRecord(layersAnswer(tree, 3));
    brokenInside[brokenInside.size() - tail - 1] = 0xc1;
    WireRendererResponse step;
    step.type = WireRendererRequestType::Step;
    WireRendererResponse withInfo = layersAnswer(tree, 4);
    withInfo.getLayers.browserInfo.url = "https://example.invalid/";
    struct Step {
        const char* name;
        Bytes bytes;
    };
    const std::vector<Step> steps{
        {"first answer", steady},
        {"same tree, next frame", encodeRendererRecord(layersAnswer(tree, 2))},
        {"the same bytes again", encodeRendererRecord(layersAnswer(tree, 2))},
        {"back to the first", steady},
        {"another id before the tree", encodeRendererRecord(layersAnswer(tree, 1, 2))},
        {"the first id again", steady},
        {"one value changed", encodeRendererRecord(layersAnswer(moved, 2))},
        {"the first tree again", steady},
        {"a layer more", encodeRendererRecord(layersAnswer(longer, 2))},
        {"the longer tree, next frame", encodeRendererRecord(layersAnswer(longer, 3))},
        {"the tree further on", encodeRendererRecord(layersAnswer(tree, 2, 0x123456789ULL))},
        {"the same tree where it was", steady},
        {"trailing bytes", trailing},
        {"broken after the tree", brokenAfter},
        {"broken inside the tree", brokenInside},
        {"cut inside the tree", Bytes(steady.begin(), steady.end() - static_cast<std::ptrdiff_t>(tail) - 2)},
        {"cut after the tree", Bytes(steady.begin(), steady.end() - static_cast<std::ptrdiff_t>(tail))},
        {"after failures", steady},
        {"other fields after the tree", encodeRendererRecord(withInfo)},
        {"a step answer", encodeRendererRecord(step)},
        {"the step answer again", encodeRendererRecord(step)},
        {"the default tree", encodeRendererRecord(layersAnswer(RenderLayerHierarchy{}, 5))},
        {"the default tree, next frame", encodeRendererRecord(layersAnswer(RenderLayerHierarchy{}, 6))},
        {"every kind", encodeRendererRecord(responseRows()[0].second)},
        {"empty", Bytes{}},
        {"a record too short to hold the layers", Bytes{0x93, 0x01, 0x01, 0xc3}},
        {"layers of no field", Bytes{0x94, 0x01, 0x01, 0xc3, 0x90}},
        {"the first once more", steady},
    };
    kelvo::RendererAnswerReader reader;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        expectReadsAsAlone(reader, step.bytes);
        // A second read of the same bytes keeps the tree the first gave, which a renderer may go on sharing.
        if (decodedAlone(step.bytes)) {
            reader.read(step.bytes.size(), step.bytes.data());
            EXPECT_TRUE(reader.keptHierarchy());
        }
    }

    // Across different answers: the flag is set where the tree is the one read before, and only there.
    kelvo::RendererAnswerReader fresh;
    const Bytes first = encodeRendererRecord(layersAnswer(tree, 1));
    const Bytes next = encodeRendererRecord(layersAnswer(tree, 2));
    const Bytes changed = encodeRendererRecord(layersAnswer(moved, 3));
    fresh.read(first.size(), first.data());
    EXPECT_FALSE(fresh.keptHierarchy());
    EXPECT_EQ(fresh.read(next.size(), next.data()).getLayers.frame, 2);
    EXPECT_TRUE(fresh.keptHierarchy());
    EXPECT_EQ(fresh.read(changed.size(), changed.data()).getLayers.hierarchy, moved);
    EXPECT_FALSE(fresh.keptHierarchy());
    // Taken, the tree is the caller's; the next read still gives what deserialize would.
    EXPECT_EQ(fresh.takeHierarchy(), moved);
    expectReadsAsAlone(fresh, changed);
    expectReadsAsAlone(fresh, next);
}

// A tree of many empty layers decodes to far more memory than its bytes: an answer that holds it fits its
// budget only thanks to the rest of its bytes, and one without them does not, even when the tree's bytes
// were kept from the first.
TEST(RendererAnswerReader, AKeptTreeIsChargedToTheAnswerAsItsDecodeWouldBe) {
    const Bytes emptyTree = treeBytes(encodeRendererRecord(layersAnswer(RenderLayerHierarchy{}, 7)));
    const Bytes layer(emptyTree.begin() + 1, emptyTree.end() - 2); // [layer, [], []] without the lists
    const std::size_t children = (std::size_t{16} << 20) / sizeof(RenderLayerHierarchy) + 20000;
    ASSERT_LE(children, 0xffffu);
    Bytes tree{0x93};
    tree.insert(tree.end(), layer.begin(), layer.end());
    tree.push_back(0x90);
    tree.insert(tree.end(),
                {0xdc, static_cast<std::uint8_t>(children >> 8), static_cast<std::uint8_t>(children)});
    tree.insert(tree.end(), children, 0x90); // each an empty record: a default layer
    const auto answerWith = [&](std::size_t urlLength) {
        WireRendererResponse answer = layersAnswer(RenderLayerHierarchy{}, 7);
        answer.getLayers.browserInfo.url = std::string(urlLength, 'u');
        Bytes bytes = encodeRendererRecord(answer);
        EXPECT_EQ(treeBytes(bytes), emptyTree);
        bytes.erase(bytes.begin() + kTreeAt,
                    bytes.begin() + static_cast<std::ptrdiff_t>(kTreeAt + emptyTree.size()));
        bytes.insert(bytes.begin() + kTreeAt, tree.begin(), tree.end());
        return bytes;
    };
    const Bytes tight = answerWith(0);
    const std::size_t over =
        children * sizeof(RenderLayerHierarchy) - kelvo::wire::decodedBytesBudget(tight.size());
    ASSERT_LT(over, std::size_t{1} << 30);
    const Bytes roomy = answerWith(over / 60 + 4096);
    ASSERT_TRUE(decodedAlone(roomy));
    ASSERT_FALSE(decodedAlone(tight));

    kelvo::RendererAnswerReader reader;
    for (const Bytes* bytes : {&roomy, &tight, &roomy, &roomy, &tight, &tight, &roomy}) {
        expectReadsAsAlone(reader, *bytes);
    }
}

} // namespace
