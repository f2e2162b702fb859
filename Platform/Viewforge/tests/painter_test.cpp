// One small composition per kind of layer, drawn and compared with a golden image that was looked at once
// by eye, with a few pixels checked by value where the geometry matters.

#include "render_test_support.h"

#include "Base/path.h"

#include <gtest/gtest.h>

#include <limits>

namespace kelvo::viewforge {
namespace {

using engine::FloatVec4;
using engine::RenderLayerHierarchy;
using engine::RenderLayerType;
using namespace testing;

constexpr KRSize kPainterScreen{160.0, 120.0};
constexpr double kPainterScale = 2.0;

const std::uint32_t kBlack = argb(0, 0, 0);
const std::uint32_t kWhite = argb(255, 255, 255);

RenderLayerHierarchy fill(std::uint64_t id, FloatVec4 colour) {
    RenderLayerHierarchy node = layerNode(id, RenderLayerType::Fill, {1000000.0, 1000000.0});
    node.layer.backgroundColor = colour;
    return node;
}

RenderLayerHierarchy shape(std::uint64_t id, engine::Path path, FloatVec4 fillColour, engine::FloatVec2 position = {}) {
    RenderLayerHierarchy node = layerNode(id, RenderLayerType::Shape, {100.0, 100.0}, position);
    node.layer.path = std::move(path);
    node.layer.foregroundColor = fillColour;
    return node;
}

engine::StrokeSettings stroke(FloatVec4 colour, double width, double start = 0.0, double end = 1.0,
                              engine::LineCap cap = engine::LineCap::Butt) {
    engine::StrokeSettings settings;
    settings.color = colour;
    settings.width = width;
    settings.start = start;
    settings.end = end;
    settings.lineCap = cap;
    return settings;
}

// Pixel coordinates of a point of the screen.
int px(double points) {
    return static_cast<int>(points * kPainterScale);
}

TEST(KRPainter, RectanglesStandWhereTheirAnchorPivotAndTransformPutThem) {
    RenderLayerHierarchy centred = rect(1, {60.0, 40.0}, {0.0, 0.0}, {1.0, 0.0, 0.0, 1.0});
    RenderLayerHierarchy topLeft = rect(2, {30.0, 20.0}, {8.0, 8.0}, {0.0, 1.0, 0.0, 1.0});
    topLeft.layer.anchor = {0.0, 0.0};
    RenderLayerHierarchy bottomRight = rect(3, {40.0, 20.0}, {-8.0, -8.0}, {0.0, 0.4, 1.0, 1.0});
    bottomRight.layer.anchor = {1.0, 1.0};
    // Turned 30 degrees clockwise about its own top-left corner, in the top-right corner.
    RenderLayerHierarchy turned = rect(4, {40.0, 12.0}, {-20.0, 6.0}, {1.0, 1.0, 0.0, 1.0});
    turned.layer.anchor = {1.0, 0.0};
    turned.layer.pivot = {0.0, 0.0, 0.0};
    turned.layer.rotation = {0.0, 0.0, 30.0};
    // Twice its size about its middle, in the bottom-left corner.
    RenderLayerHierarchy scaled = rect(5, {10.0, 10.0}, {15.0, -15.0}, {1.0, 0.0, 1.0, 1.0});
    scaled.layer.anchor = {0.0, 1.0};
    scaled.layer.scale = 2.0;
    // Tipped back 60 degrees about x: half its height, about its middle.
    RenderLayerHierarchy tipped = rect(6, {40.0, 20.0}, {0.0, 40.0}, {0.0, 1.0, 1.0, 1.0});
    tipped.layer.rotation = {60.0, 0.0, 0.0};

    const KRImage image = draw(screenWith({centred, topLeft, bottomRight, turned, scaled, tipped}), kPainterScreen, kPainterScale);
    EXPECT_TRUE(matchesGolden(image, "rectangles"));
    EXPECT_TRUE(pixelNear(image, px(80), px(60), argb(255, 0, 0)));           // the middle
    EXPECT_TRUE(pixelNear(image, px(51), px(41), argb(255, 0, 0)));           // inside its top-left corner
    EXPECT_TRUE(pixelNear(image, px(49), px(39), kBlack));                    // outside it
    EXPECT_TRUE(pixelNear(image, px(9), px(9), argb(0, 255, 0)));             // 8 from the top-left
    EXPECT_TRUE(pixelNear(image, px(151), px(111), argb(0, 102, 255)));       // 8 from the bottom-right
    EXPECT_TRUE(pixelNear(image, px(10), px(105), argb(255, 0, 255)));        // 20 wide after scaling
    EXPECT_TRUE(pixelNear(image, px(80), px(100) + 8, argb(0, 255, 255)));    // 10 high after tipping
    EXPECT_TRUE(pixelNear(image, px(80), px(100) + 24, kBlack));
}

TEST(KRPainter, OpacityAppliesToALayerAndItsSublayersAsOnePicture) {
    RenderLayerHierarchy group = layerNode(1, RenderLayerType::Layer, {100.0, 60.0});
    group.layer.opacity = 0.5;
    group.sublayers.push_back(rect(2, {60.0, 40.0}, {-15.0, 0.0}, {1.0, 0.0, 0.0, 1.0}));
    group.sublayers.push_back(rect(3, {60.0, 40.0}, {15.0, 0.0}, {0.0, 0.0, 1.0, 1.0}));
    const KRImage image = draw(screenWith({fill(9, {1.0, 1.0, 1.0, 1.0}), group}), kPainterScreen, kPainterScale);
    EXPECT_TRUE(matchesGolden(image, "group_opacity"));
    // Where the two overlap only the upper shows, at half strength over white: no red shows through.
    EXPECT_TRUE(pixelNear(image, px(80), px(60), argb(128, 128, 255), 2));
    EXPECT_TRUE(pixelNear(image, px(55), px(60), argb(255, 128, 128), 2));
}

TEST(KRPainter, WhereNoLayerDrawsTheBackgroundColourShows) {
    const auto screen = screenWith({rect(2, {40.0, 40.0}, {0.0, 0.0}, {0.0, 0.0, 1.0, 1.0})});
    const struct {
        engine::FloatVec4 background;
        std::uint32_t corner; // premultiplied ARGB
    } cases[] = {
        {{0.0, 0.0, 0.0, 1.0}, argb(0, 0, 0)}, // the default
        {{1.0, 1.0, 1.0, 1.0}, argb(255, 255, 255)},
        {{1.0, 0.0, 0.0, 0.0}, 0x00000000u}, // clear: nothing shows through the picture
    };
    for (const auto& entry : cases) {
        KRPainter::Options options;
        options.backgroundColor = entry.background;
        const KRImage image = draw(screen, kPainterScreen, kPainterScale, nullptr, options);
        EXPECT_EQ(image.pixel(1, 1), entry.corner) << entry.background.x << " " << entry.background.w;
        EXPECT_TRUE(pixelNear(image, image.width() / 2, image.height() / 2, argb(0, 0, 255), 2));
    }
}

TEST(KRPainter, MaskedLayersShowOnlyThroughTheirMask) {
    engine::PathBuilder circle;
    circle.circle({0.0, 0.0}, 30.0);
    RenderLayerHierarchy mask = shape(1, circle.build(), {1.0, 1.0, 1.0, 1.0});
    mask.maskedLayers.push_back(rect(2, {80.0, 80.0}, {-20.0, 0.0}, {1.0, 0.0, 0.0, 1.0}));
    mask.maskedLayers.push_back(rect(3, {40.0, 80.0}, {25.0, 0.0}, {0.0, 1.0, 0.0, 1.0}));
    RenderLayerHierarchy beside = rect(4, {20.0, 20.0}, {60.0, 0.0}, {0.0, 0.0, 1.0, 1.0});
    const KRImage image = draw(screenWith({mask, beside}), kPainterScreen, kPainterScale);
    EXPECT_TRUE(matchesGolden(image, "mask"));
    EXPECT_TRUE(pixelNear(image, px(70), px(60), argb(255, 0, 0)));  // red within the circle
    EXPECT_TRUE(pixelNear(image, px(100), px(60), argb(0, 255, 0))); // green within the circle
    EXPECT_TRUE(pixelNear(image, px(45), px(60), kBlack));            // red outside the circle: hidden
    EXPECT_TRUE(pixelNear(image, px(80), px(25), kBlack));            // the white mask itself: not drawn
    EXPECT_TRUE(pixelNear(image, px(140), px(60), argb(0, 0, 255)));  // an unmasked sibling
}

TEST(KRPainter, AMaskedLayerCanItselfMask) {
    // The outer mask covers x 20 to 100, the inner one x 60 to 140; the red band shows where both lie.
    RenderLayerHierarchy inner = rect(3, {80.0, 80.0}, {20.0, 0.0}, {1.0, 1.0, 1.0, 1.0});
    inner.maskedLayers.push_back(rect(4, {160.0, 40.0}, {0.0, 0.0}, {1.0, 0.0, 0.0, 1.0}));
    RenderLayerHierarchy outer = rect(1, {80.0, 80.0}, {-20.0, 0.0}, {1.0, 1.0, 1.0, 1.0});
    outer.maskedLayers.push_back(inner);
    const KRImage image = draw(screenWith({outer}), kPainterScreen, kPainterScale);
    EXPECT_TRUE(pixelNear(image, px(80), px(60), argb(255, 0, 0)));
    EXPECT_TRUE(pixelNear(image, px(40), px(60), kBlack));
    EXPECT_TRUE(pixelNear(image, px(120), px(60), kBlack));
    EXPECT_TRUE(pixelNear(image, px(80), px(30), kBlack)); // within both masks, beside the band
}

TEST(KRPainter, ShapesFillAndStrokeTheirPathFromTheLayersMiddle) {
    engine::PathBuilder triangle;
    triangle.moveTo({0.0, -30.0}).lineTo({30.0, 20.0}).lineTo({-30.0, 20.0}).close();
    RenderLayerHierarchy filled = shape(1, triangle.build(), {1.0, 0.6, 0.0, 1.0}, {-40.0, 0.0});
    filled.layer.stroke = stroke({1.0, 1.0, 1.0, 1.0}, 3.0);

    // The middle half of a rounded rectangle's outline, with round caps; the rectangle hangs from (0, 0).
    engine::PathBuilder rounded;
    rounded.roundRect({0.0, -20.0}, {50.0, 40.0}, 10.0);
    RenderLayerHierarchy outlined = shape(2, rounded.build(), {0.0, 0.0, 0.0, 0.0}, {10.0, 0.0});
    outlined.layer.stroke = stroke({0.2, 1.0, 0.2, 1.0}, 4.0, 0.25, 0.75, engine::LineCap::Round);

    // A round cap on a stroke that starts where it ends still draws a dot.
    engine::PathBuilder line;
    line.moveTo({0.0, 0.0}).lineTo({40.0, 0.0});
    RenderLayerHierarchy dot = shape(3, line.build(), {0.0, 0.0, 0.0, 0.0}, {-40.0, 45.0});
    dot.layer.stroke = stroke({0.3, 0.6, 1.0, 1.0}, 8.0, 0.5, 0.5, engine::LineCap::Round);

    const KRImage image = draw(screenWith({filled, outlined, dot}), kPainterScreen, kPainterScale);
    EXPECT_TRUE(matchesGolden(image, "shapes"));
    EXPECT_TRUE(pixelNear(image, px(40), px(65), argb(255, 153, 0)));  // inside the triangle
    EXPECT_TRUE(pixelNear(image, px(40), px(80), kWhite, 40));         // on its bottom edge
    EXPECT_TRUE(pixelNear(image, px(60), px(105), argb(77, 153, 255), 40)); // the dot, 20 into the line
    EXPECT_TRUE(pixelNear(image, px(45), px(105), kBlack));            // the rest of the line: not drawn
}

TEST(KRPainter, FillsAndGradientsCoverTheirParent) {
    RenderLayerHierarchy linear = layerNode(10, RenderLayerType::Gradient);
    linear.layer.gradient = engine::GradientSettings{
        {{0.0, 0.0, 0.0, 1.0}, {1.0, 1.0, 1.0, 1.0}}, {0.0, 1.0}, {0.5, 0.0}, {0.5, 1.0}, engine::GradientType::Linear};
    RenderLayerHierarchy left = layerNode(1, RenderLayerType::Layer, {60.0, 80.0}, {-40.0, 0.0});
    left.sublayers.push_back(linear);

    RenderLayerHierarchy radial = layerNode(11, RenderLayerType::Gradient);
    radial.layer.gradient = engine::GradientSettings{{{1.0, 0.0, 0.0, 1.0}, {0.0, 0.0, 1.0, 0.0}},
                                                     {0.0, 1.0},
                                                     {0.5, 0.5},
                                                     {1.0, 0.5},
                                                     engine::GradientType::Radial};
    radial.layer.opacity = 0.8;
    RenderLayerHierarchy right = layerNode(2, RenderLayerType::Layer, {60.0, 80.0}, {40.0, 0.0});
    right.sublayers.push_back(radial);

    const KRImage image = draw(screenWith({fill(9, {0.2, 0.2, 0.25, 1.0}), left, right}), kPainterScreen, kPainterScale);
    EXPECT_TRUE(matchesGolden(image, "fills_and_gradients"));
    EXPECT_TRUE(pixelNear(image, px(40), px(21), argb(3, 3, 3), 6));    // the left group's top: black
    EXPECT_TRUE(pixelNear(image, px(40), px(99), argb(252, 252, 252), 6)); // its bottom: white
    EXPECT_TRUE(pixelNear(image, px(5), px(5), argb(51, 51, 64)));      // the fill around them
    EXPECT_TRUE(pixelNear(image, px(120), px(60), argb(214, 10, 13), 6)); // the radial gradient's middle
}

TEST(KRPainter, ImagesFollowTheirContentMode) {
    // 40 × 20 pixels: red on the left half, blue on the right, a green column at the far right.
    KRImage picture(40, 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            picture.setPixel(x, y, x >= 38 ? argb(0, 255, 0) : x < 20 ? argb(255, 0, 0) : argb(0, 0, 255));
        }
    }
    FakeResources resources;
    resources.addImage(50, pngBytes(picture));
    resources.addImage(51, pngBytes(picture), 2.0);

    std::vector<RenderLayerHierarchy> layers;
    const engine::ContentMode modes[] = {engine::ContentMode::Fill, engine::ContentMode::Fit,
                                         engine::ContentMode::Stretch, engine::ContentMode::Tile};
    for (int i = 0; i < 4; ++i) {
        RenderLayerHierarchy frame = rect(static_cast<std::uint64_t>(i + 1), {60.0, 40.0},
                                          {i % 2 == 0 ? -40.0 : 40.0, i < 2 ? -28.0 : 28.0}, {0.3, 0.3, 0.3, 1.0});
        frame.layer.resourceId = i == 3 ? 51 : 50;
        frame.layer.contentMode = modes[i];
        layers.push_back(frame);
    }
    const KRImage image = draw(screenWith(layers), kPainterScreen, kPainterScale, &resources);
    EXPECT_TRUE(matchesGolden(image, "image_modes"));
    // Fill: 80 × 40 points of picture centred on 60 × 40, so the green column is cut off.
    EXPECT_TRUE(pixelNear(image, px(69), px(32), argb(0, 0, 255)));
    // Fit: 60 × 30, grey above and below.
    EXPECT_TRUE(pixelNear(image, px(120), px(13), argb(77, 77, 77)));
    EXPECT_TRUE(pixelNear(image, px(148) + 1, px(32), argb(0, 255, 0)));
    // Stretch: the left half of the frame is red.
    EXPECT_TRUE(pixelNear(image, px(25), px(88), argb(255, 0, 0)));
    // Tile at half size: a 20 × 10 point tile repeats from the frame's top-left corner.
    EXPECT_TRUE(pixelNear(image, px(90 + 5), px(68 + 5), argb(255, 0, 0)));
    EXPECT_TRUE(pixelNear(image, px(90 + 25), px(68 + 15), argb(255, 0, 0)));
    EXPECT_EQ(resources.fetches, 2);
}

TEST(KRPainter, TextIsLaidOutFromItsFramesCorner) {
    auto text = [](std::uint64_t id, std::string words, double size, engine::FloatVec2 frame, engine::FloatVec2 position,
                   FloatVec4 colour) {
        RenderLayerHierarchy node = layerNode(id, RenderLayerType::Text, frame, position);
        node.layer.foregroundColor = colour;
        engine::TextSettings settings;
        settings.text = std::move(words);
        settings.fontName = "System-Bold";
        settings.fontSize = size;
        node.layer.text = settings;
        return node;
    };
    RenderLayerHierarchy wrapped = text(1, "Hello renderer, this wraps", 14.0, {100.0, 40.0}, {-20.0, -35.0},
                                        {1.0, 1.0, 1.0, 1.0});
    wrapped.layer.backgroundColor = {0.2, 0.2, 0.6, 1.0};
    RenderLayerHierarchy spaced = text(2, "S P A C E D", 12.0, {150.0, 20.0}, {0.0, 10.0}, {1.0, 0.8, 0.2, 1.0});
    spaced.layer.text->characterSpacing = 3.0;
    RenderLayerHierarchy field = text(3, "Typing", 16.0, {100.0, 24.0}, {-20.0, 40.0}, {0.4, 1.0, 0.4, 1.0});
    KRPainter::Options options;
    options.editingTextLayer = 3;
    const KRImage image = draw(screenWith({wrapped, spaced, field}), kPainterScreen, kPainterScale, nullptr, options);
    EXPECT_TRUE(matchesGolden(image, "text"));
}

TEST(KRPainter, ShadowsFallBeneathTheLayerAndItsSublayers) {
    RenderLayerHierarchy card = rect(1, {60.0, 40.0}, {-30.0, 0.0}, {0.3, 0.5, 1.0, 1.0});
    card.layer.shadow = engine::ShadowSettings{0.6, 4.0, {6.0, 6.0}, {0.0, 0.0, 0.0, 1.0}};
    card.sublayers.push_back(rect(2, {20.0, 20.0}, {30.0, 20.0}, {1.0, 0.8, 0.0, 1.0}));
    engine::PathBuilder circle;
    circle.circle({0.0, 0.0}, 18.0);
    RenderLayerHierarchy ball = shape(3, circle.build(), {1.0, 1.0, 1.0, 1.0}, {45.0, 0.0});
    ball.layer.shadow = engine::ShadowSettings{1.0, 2.0, {0.0, 8.0}, {1.0, 0.0, 0.0, 1.0}};
    const KRImage image = draw(screenWith({fill(9, {0.9, 0.9, 0.9, 1.0}), card, ball}), kPainterScreen, kPainterScale);
    EXPECT_TRUE(matchesGolden(image, "shadows"));
    // Below and to the right of the card the shadow darkens the grey; above and to its left it does not.
    const std::uint32_t shaded = image.pixel(px(82), px(84));
    EXPECT_LT(shaded & 0xFF, 200u);
    EXPECT_TRUE(pixelNear(image, px(18), px(36), argb(230, 230, 230)));
}

TEST(KRPainter, BlursBlurWhatLiesBeneathThemInTheirParent) {
    std::vector<RenderLayerHierarchy> layers;
    for (int i = 0; i < 16; ++i) {
        const double hue = i % 2 == 0 ? 1.0 : 0.0;
        layers.push_back(rect(static_cast<std::uint64_t>(10 + i), {5.0, 120.0}, {-77.5 + 10.0 * i, 0.0},
                              {hue, 0.3, 1.0 - hue, 1.0}));
    }
    RenderLayerHierarchy blur = layerNode(2, RenderLayerType::Blur);
    blur.layer.blur = engine::BlurSettings{4.0, 1.0, 0.0, 1.0};
    RenderLayerHierarchy frosted = layerNode(1, RenderLayerType::Layer, {60.0, 90.0}, {-35.0, 0.0});
    frosted.sublayers.push_back(blur);
    RenderLayerHierarchy coarse = layerNode(4, RenderLayerType::Blur);
    coarse.layer.blur = engine::BlurSettings{4.0, 0.0, 0.0, 0.5}; // greyed, worked out at half size
    RenderLayerHierarchy grey = layerNode(3, RenderLayerType::Layer, {60.0, 90.0}, {35.0, 0.0});
    grey.sublayers.push_back(coarse);
    layers.push_back(frosted);
    layers.push_back(grey);
    const KRImage image = draw(screenWith(layers), kPainterScreen, kPainterScale);
    EXPECT_TRUE(matchesGolden(image, "blur"));
    // Outside both blurs the stripes stay sharp.
    EXPECT_TRUE(pixelNear(image, px(2.5 + 0.1), px(5), argb(255, 77, 0)));
    EXPECT_TRUE(pixelNear(image, px(7.5), px(5), kBlack));
    // Inside the grey one every colour has become grey.
    const std::uint32_t greyed = image.pixel(px(115), px(60));
    EXPECT_NEAR(static_cast<int>((greyed >> 16) & 0xFF), static_cast<int>(greyed & 0xFF), 3);
}

TEST(KRPainter, ParticlesAreEmittedAndMoveOverFrames) {
    RenderLayerHierarchy emitter = layerNode(1, RenderLayerType::Particle, {100.0, 100.0}, {0.0, 30.0});
    emitter.layer.foregroundColor = {1.0, 0.9, 0.3, 1.0};
    emitter.layer.particles = engine::ParticleLayer{2.0, 50.0, 80.0, 20.0, 90.0, 45.0, {0.0, 60.0, 0.0},
                                                    {0.0, -0.3, 0.0, -0.5}, 0.0};
    const KRImage image = draw(screenWith({emitter}), kPainterScreen, kPainterScale, nullptr, {}, 60);
    EXPECT_TRUE(matchesGolden(image, "particles"));
}

TEST(KRPainter, ModelLayersShowTheOutlineOfACube) {
    RenderLayerHierarchy model = layerNode(1, RenderLayerType::Model, {80.0, 80.0});
    model.layer.backgroundColor = {0.1, 0.1, 0.3, 1.0};
    model.layer.rotation = {0.0, 0.0, 15.0};
    model.layer.resourceId = 77;
    const KRImage image = draw(screenWith({model}), kPainterScreen, kPainterScale);
    EXPECT_TRUE(matchesGolden(image, "model"));
}

TEST(KRPainter, CalloutOutlinesEveryInstanceOfTheLayer) {
    std::vector<RenderLayerHierarchy> slices;
    for (std::uint64_t index = 0; index < 2; ++index) {
        RenderLayerHierarchy slice = rect(5, {20.0, 20.0}, {index == 0 ? -30.0 : 30.0, 0.0}, {0.5, 0.5, 0.5, 1.0});
        slice.layer.loopIndex = index;
        slices.push_back(slice);
    }
    KRPainter::Options options;
    options.calloutLayer = 5;
    options.calloutColor = {1.0, 0.0, 0.0, 1.0};
    const KRImage image = draw(screenWith(slices), kPainterScreen, kPainterScale, nullptr, options);
    EXPECT_TRUE(pixelNear(image, px(40), px(60), argb(255, 0, 0), 40));  // the left edge of the first
    EXPECT_TRUE(pixelNear(image, px(120), px(60), argb(255, 0, 0), 40)); // the right edge of the second
    EXPECT_TRUE(pixelNear(image, px(50), px(60), argb(128, 128, 128), 2));
}

TEST(KRPainter, UnusableRecordsDrawNothingAndBreakNothing) {
    RenderLayerHierarchy broken = rect(1, {20.0, 20.0}, {0.0, 0.0}, {1.0, 1.0, 1.0, 1.0});
    broken.layer.position.x = std::numeric_limits<double>::infinity();
    RenderLayerHierarchy nothing = rect(2, {20.0, 20.0}, {0.0, 0.0}, {1.0, 1.0, 1.0, 1.0});
    nothing.layer.opacity = std::numeric_limits<double>::quiet_NaN();
    RenderLayerHierarchy missingImage = rect(3, {20.0, 20.0}, {30.0, 0.0}, {0.0, 0.0, 0.0, 0.0});
    missingImage.layer.resourceId = 404;
    RenderLayerHierarchy emptyText = layerNode(4, RenderLayerType::Text);
    RenderLayerHierarchy hugeShadow = rect(5, {1e9, 1e9}, {0.0, 0.0}, {0.0, 0.0, 0.0, 0.0});
    hugeShadow.layer.shadow = engine::ShadowSettings{1.0, 1e6, {1e9, 0.0}, {1.0, 1.0, 1.0, 1.0}};
    FakeResources resources;
    const KRImage image = draw(screenWith({broken, nothing, missingImage, emptyText, hugeShadow}), kPainterScreen, kPainterScale, &resources);
    EXPECT_TRUE(pixelNear(image, px(80), px(60), kBlack));
    EXPECT_TRUE(pixelNear(image, px(110), px(60), kBlack));
}

} // namespace
} // namespace kelvo::viewforge
