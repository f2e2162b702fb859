// A painter draws many frames: what it keeps of one frame for the next must never show. Every frame is
// compared with what a new painter draws of the same layers.

#include "render_test_support.h"

#include "Base/path.h"
#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::viewforge {
namespace {

using engine::FloatVec4;
using engine::RenderLayerHierarchy;
using engine::RenderLayerType;
using namespace testing;

constexpr KRSize kFramesScreen{160.0, 120.0};
constexpr double kScale = 2.0;
// Drawing a layer anew or from what was kept of it may round a channel differently.
constexpr int kRounding = 8;

// Two pictures for image layers: 900 a pattern of squares, 901 stripes.
FakeResources& pictures() {
    static FakeResources* resources = [] {
        auto* made = new FakeResources;
        KRImage squares(48, 32);
        KRImage stripes(48, 32);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 48; ++x) {
                squares.setPixel(x, y, ((x / 8 + y / 8) % 2 == 0) ? argb(240, 60, 60) : argb(40, 40, 200));
                stripes.setPixel(x, y, (x / 4) % 2 == 0 ? argb(20, 200, 20) : argb(250, 250, 250));
            }
        }
        made->addImage(900, pngBytes(squares));
        made->addImage(901, pngBytes(stripes));
        return made;
    }();
    return *resources;
}

// One painter over many frames.
class Frames {
  public:
    Frames() { letterset::testing::useTestFonts(); }

    KRImage paint(const std::shared_ptr<const RenderLayerHierarchy>& hierarchy, const KRPainter::Options& options = {},
                  double scale = kScale) {
        KRImage image(static_cast<int>(kFramesScreen.width * scale), static_cast<int>(kFramesScreen.height * scale));
        KRPainter::Options withScale = options;
        withScale.scale = scale;
        painter_.paint(KRLayerTree(hierarchy, kFramesScreen), image, withScale);
        media_.endFrame();
        return image;
    }

  private:
    KRMediaStore media_{&pictures()};
    KRParticleSystems particles_;
    KRPainter painter_{media_, particles_};
};

KRImage fresh(const std::shared_ptr<const RenderLayerHierarchy>& hierarchy, const KRPainter::Options& options = {},
              double scale = kScale) {
    return Frames().paint(hierarchy, options, scale);
}

int channelDifference(std::uint32_t a, std::uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    return most;
}

// Whether every pixel of the two images is within the tolerance.
::testing::AssertionResult sameImage(const KRImage& actual, const KRImage& expected, int tolerance = kRounding) {
    int worst = 0;
    int worstX = 0;
    int worstY = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const int difference = channelDifference(actual.pixel(x, y), expected.pixel(x, y));
            if (difference > worst) {
                worst = difference;
                worstX = x;
                worstY = y;
            }
        }
    }
    if (worst > tolerance) {
        return ::testing::AssertionFailure() << "pixel (" << worstX << ", " << worstY << ") differs by " << worst;
    }
    return ::testing::AssertionSuccess();
}

RenderLayerHierarchy ring(std::uint64_t id, engine::FloatVec2 position) {
    RenderLayerHierarchy node = layerNode(id, RenderLayerType::Shape, {40.0, 30.0}, position);
    engine::PathBuilder circle;
    circle.circle({0.0, 0.0}, 14.0);
    node.layer.path = circle.build();
    node.layer.backgroundColor = {0.2, 0.3, 0.4, 1.0};
    node.layer.foregroundColor = {1.0, 0.5, 0.0, 1.0};
    engine::StrokeSettings stroke;
    stroke.color = {1.0, 1.0, 1.0, 1.0};
    stroke.width = 3.0;
    stroke.end = 1.0;
    node.layer.stroke = stroke;
    return node;
}

RenderLayerHierarchy label(std::uint64_t id, std::string words, engine::FloatVec2 position) {
    RenderLayerHierarchy node = layerNode(id, RenderLayerType::Text, {90.0, 40.0}, position);
    node.layer.foregroundColor = {1.0, 1.0, 0.6, 1.0};
    engine::TextSettings text;
    text.text = std::move(words);
    text.fontSize = 13.0;
    node.layer.text = text;
    return node;
}

RenderLayerHierarchy photo(std::uint64_t id, engine::FloatVec2 position) {
    RenderLayerHierarchy node = layerNode(id, RenderLayerType::Layer, {40.0, 30.0}, position);
    node.layer.resourceId = 900;
    node.layer.contentMode = engine::ContentMode::Fill;
    node.layer.rotation = {0.0, 0.0, 10.0};
    return node;
}

RenderLayerHierarchy turned(std::uint64_t id, engine::FloatVec2 position) {
    RenderLayerHierarchy node = rect(id, {50.0, 20.0}, position, {0.3, 0.9, 0.5, 1.0});
    node.layer.rotation = {0.0, 0.0, 25.0};
    return node;
}

// A scene of every kind of layer the painter keeps, at whole and fractional positions, in a
// half-transparent group and under a shadow; the group and the shadowed layers are kept whole too.
std::vector<RenderLayerHierarchy> scene() {
    RenderLayerHierarchy group = layerNode(20, RenderLayerType::Layer, {70.0, 50.0}, {45.0, 30.0});
    group.layer.opacity = 0.6;
    group.sublayers.push_back(ring(21, {-10.0, 0.0}));
    group.sublayers.push_back(label(22, "Inside", {10.0, 5.0}));
    RenderLayerHierarchy shadowed = ring(30, {-50.0, 35.0});
    shadowed.layer.shadow = engine::ShadowSettings{0.7, 3.0, {2.0, 3.0}, {0.0, 0.0, 0.0, 1.0}};
    RenderLayerHierarchy card = rect(50, {30.0, 20.0}, {-5.0, 45.5}, {0.9, 0.9, 0.95, 1.0});
    card.layer.shadow = engine::ShadowSettings{0.5, 2.0, {0.0, 2.0}, {0.0, 0.0, 0.3, 1.0}};
    card.sublayers.push_back(rect(51, {10.0, 6.0}, {-5.0, 0.0}, {0.8, 0.1, 0.1, 1.0}));
    return {rect(1, {160.0, 120.0}, {0.0, 0.0}, {0.1, 0.1, 0.15, 1.0}),
            ring(2, {-50.0, -35.0}),
            ring(3, {-10.3, -34.6}),
            label(4, "Kept text, wrapped at its width", {20.0, -35.0}),
            turned(5, {-45.0, 5.0}),
            photo(6, {-5.0, 5.0}),
            group,
            shadowed,
            card};
}

RenderLayerHierarchy& layerWithId(std::vector<RenderLayerHierarchy>& layers, std::uint64_t id) {
    for (RenderLayerHierarchy& layer : layers) {
        if (layer.layer.id == id) {
            return layer;
        }
        for (RenderLayerHierarchy& sublayer : layer.sublayers) {
            if (sublayer.layer.id == id) {
                return sublayer;
            }
        }
    }
    std::abort();
}

TEST(KRPainterFrames, LaterFramesOfUnchangedLayersMatchTheFirst) {
    const auto hierarchy = screenWith(scene());
    Frames frames;
    const KRImage first = frames.paint(hierarchy);
    EXPECT_TRUE(sameImage(first, fresh(hierarchy), 0));
    for (int frame = 1; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_TRUE(sameImage(frames.paint(screenWith(scene())), first));
    }
}

// Each change to one layer after it has been drawn unchanged for a few frames; the frame after the change
// must show it, and so must the frames after that.
struct Change {
    const char* name;
    std::uint64_t layer;
    std::function<void(RenderLayerHierarchy&)> apply;
};

std::vector<Change> changes() {
    return {
        {"fill colour", 2, [](RenderLayerHierarchy& node) { node.layer.foregroundColor = {0.0, 0.4, 1.0, 1.0}; }},
        {"background colour", 2, [](RenderLayerHierarchy& node) { node.layer.backgroundColor = {0.8, 0.0, 0.0, 1.0}; }},
        {"stroke colour", 2, [](RenderLayerHierarchy& node) { node.layer.stroke->color = {0.0, 1.0, 0.0, 1.0}; }},
        {"stroke width", 2, [](RenderLayerHierarchy& node) { node.layer.stroke->width = 6.0; }},
        {"stroke end", 2, [](RenderLayerHierarchy& node) { node.layer.stroke->end = 0.4; }},
        {"line cap", 2,
         [](RenderLayerHierarchy& node) {
             node.layer.stroke->end = 0.4;
             node.layer.stroke->lineCap = engine::LineCap::Round;
         }},
        {"no stroke", 2, [](RenderLayerHierarchy& node) { node.layer.stroke.reset(); }},
        {"path", 2,
         [](RenderLayerHierarchy& node) {
             engine::PathBuilder circle;
             circle.circle({0.0, 0.0}, 9.0);
             node.layer.path = circle.build();
         }},
        {"one point of the path", 2,
         [](RenderLayerHierarchy& node) { node.layer.path->elements[1].points[0].x += 6.0; }},
        {"size", 2, [](RenderLayerHierarchy& node) { node.layer.size = {60.0, 30.0}; }},
        {"whole points of position", 2, [](RenderLayerHierarchy& node) { node.layer.position.x += 7.0; }},
        {"a fraction of a pixel of position", 3, [](RenderLayerHierarchy& node) { node.layer.position.y += 0.2; }},
        {"rotation", 2, [](RenderLayerHierarchy& node) { node.layer.rotation = {0.0, 0.0, 40.0}; }},
        {"scale", 2, [](RenderLayerHierarchy& node) { node.layer.scale = 1.5; }},
        {"opacity", 2, [](RenderLayerHierarchy& node) { node.layer.opacity = 0.4; }},
        {"text", 4, [](RenderLayerHierarchy& node) { node.layer.text->text = "Other words here"; }},
        {"font size", 4, [](RenderLayerHierarchy& node) { node.layer.text->fontSize = 17.0; }},
        {"character spacing", 4, [](RenderLayerHierarchy& node) { node.layer.text->characterSpacing = 2.0; }},
        {"line height", 4, [](RenderLayerHierarchy& node) { node.layer.text->lineHeight = 24.0; }},
        {"text colour", 4, [](RenderLayerHierarchy& node) { node.layer.foregroundColor = {0.2, 1.0, 1.0, 1.0}; }},
        {"text box width", 4, [](RenderLayerHierarchy& node) { node.layer.size.x = 60.0; }},
        {"turned rectangle's angle", 5, [](RenderLayerHierarchy& node) { node.layer.rotation.z = 60.0; }},
        {"turned rectangle's colour", 5,
         [](RenderLayerHierarchy& node) { node.layer.backgroundColor = {0.9, 0.2, 0.9, 1.0}; }},
        {"picture", 6, [](RenderLayerHierarchy& node) { node.layer.resourceId = 901; }},
        {"content mode", 6, [](RenderLayerHierarchy& node) { node.layer.contentMode = engine::ContentMode::Fit; }},
        {"picture's frame", 6, [](RenderLayerHierarchy& node) { node.layer.size = {30.0, 40.0}; }},
        {"ring within the group", 21, [](RenderLayerHierarchy& node) { node.layer.stroke->width = 1.0; }},
        {"text within the group", 22, [](RenderLayerHierarchy& node) { node.layer.text->text = "Changed"; }},
        {"shadowed ring", 30, [](RenderLayerHierarchy& node) { node.layer.foregroundColor = {0.0, 1.0, 0.0, 1.0}; }},
        {"group's opacity", 20, [](RenderLayerHierarchy& node) { node.layer.opacity = 0.3; }},
        {"group's background", 20,
         [](RenderLayerHierarchy& node) { node.layer.backgroundColor = {0.0, 0.6, 0.0, 1.0}; }},
        {"group's whole points of position", 20,
         [](RenderLayerHierarchy& node) { node.layer.position.x -= 6.0; }},
        {"group's fraction of a pixel of position", 20,
         [](RenderLayerHierarchy& node) { node.layer.position.y += 0.3; }},
        {"group's rotation", 20, [](RenderLayerHierarchy& node) { node.layer.rotation = {0.0, 0.0, 8.0}; }},
        {"a sublayer added to the group", 20,
         [](RenderLayerHierarchy& node) {
             node.sublayers.push_back(rect(23, {12.0, 12.0}, {25.0, -15.0}, {1.0, 0.0, 1.0, 1.0}));
         }},
        {"the group's sublayers in another order", 20,
         [](RenderLayerHierarchy& node) { std::swap(node.sublayers[0], node.sublayers[1]); }},
        {"a sublayer of the group moved", 21,
         [](RenderLayerHierarchy& node) { node.layer.position.x += 4.0; }},
        {"a sublayer of the group hidden", 21, [](RenderLayerHierarchy& node) { node.layer.opacity = 0.0; }},
        {"a sublayer of the group half-transparent", 21,
         [](RenderLayerHierarchy& node) { node.layer.opacity = 0.5; }},
        {"shadow's radius", 30, [](RenderLayerHierarchy& node) { node.layer.shadow->radius = 6.0; }},
        {"shadow's offset", 30, [](RenderLayerHierarchy& node) { node.layer.shadow->offset = {-3.0, 1.0}; }},
        {"shadow's colour", 30,
         [](RenderLayerHierarchy& node) { node.layer.shadow->color = {0.9, 0.0, 0.0, 1.0}; }},
        {"shadow's opacity", 30, [](RenderLayerHierarchy& node) { node.layer.shadow->opacity = 0.2; }},
        {"shadowed layer's opacity", 30, [](RenderLayerHierarchy& node) { node.layer.opacity = 0.5; }},
        {"shadowed card's sublayer", 51,
         [](RenderLayerHierarchy& node) { node.layer.backgroundColor = {0.1, 0.1, 0.9, 1.0}; }},
        {"shadowed card's sublayer moved", 51,
         [](RenderLayerHierarchy& node) { node.layer.position.y -= 3.0; }},
    };
}

TEST(KRPainterFrames, AChangedLayerShowsItsChangeFromTheNextFrameOn) {
    for (const Change& change : changes()) {
        SCOPED_TRACE(change.name);
        Frames frames;
        KRImage before;
        for (int frame = 0; frame < 3; ++frame) {
            before = frames.paint(screenWith(scene()));
        }
        std::vector<RenderLayerHierarchy> changed = scene();
        change.apply(layerWithId(changed, change.layer));
        const auto hierarchy = screenWith(changed);
        const KRImage expected = fresh(hierarchy);
        ASSERT_FALSE(sameImage(expected, before)) << "the change shows nothing";
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            EXPECT_TRUE(sameImage(frames.paint(screenWith(changed)), expected));
        }
    }
}

TEST(KRPainterFrames, AScaleChangeRedrawsEveryLayer) {
    const auto hierarchy = screenWith(scene());
    Frames frames;
    for (int frame = 0; frame < 3; ++frame) {
        frames.paint(hierarchy);
    }
    EXPECT_TRUE(sameImage(frames.paint(hierarchy, {}, 3.0), fresh(hierarchy, {}, 3.0)));
}

TEST(KRPainterFrames, ATextFieldBeingEditedShowsItsCaretAfterFramesWithout) {
    const auto hierarchy = screenWith({label(7, "Typing", {0.0, 0.0})});
    Frames frames;
    KRImage without;
    for (int frame = 0; frame < 3; ++frame) {
        without = frames.paint(hierarchy);
    }
    KRPainter::Options editing;
    editing.editingTextLayer = 7;
    const KRImage expected = fresh(hierarchy, editing);
    ASSERT_FALSE(sameImage(expected, without));
    EXPECT_TRUE(sameImage(frames.paint(hierarchy, editing), expected));
    EXPECT_TRUE(sameImage(frames.paint(hierarchy), without));
}

TEST(KRPainterFrames, ALayerThatLeftAndCameBackIsDrawnAsItIsNow) {
    Frames frames;
    for (int frame = 0; frame < 3; ++frame) {
        frames.paint(screenWith({ring(2, {0.0, 0.0})}));
    }
    frames.paint(screenWith({}));
    RenderLayerHierarchy back = ring(2, {0.0, 0.0});
    back.layer.foregroundColor = {0.0, 0.0, 1.0, 1.0};
    const auto hierarchy = screenWith({back});
    EXPECT_TRUE(sameImage(frames.paint(hierarchy), fresh(hierarchy)));
}

TEST(KRPainterFrames, LayersThatDrawAlikeStayApartWhenOneChanges) {
    const auto row = [](FloatVec4 third) {
        std::vector<RenderLayerHierarchy> rings;
        for (int i = 0; i < 5; ++i) {
            rings.push_back(ring(static_cast<std::uint64_t>(10 + i), {-60.0 + 30.0 * i, 0.0}));
        }
        rings[2].layer.foregroundColor = third;
        return screenWith(rings);
    };
    Frames frames;
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(sameImage(frames.paint(row({1.0, 0.5, 0.0, 1.0})), fresh(row({1.0, 0.5, 0.0, 1.0}))));
    }
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(sameImage(frames.paint(row({0.0, 0.0, 1.0, 1.0})), fresh(row({0.0, 0.0, 1.0, 1.0}))));
    }
}

TEST(KRPainterFrames, KeptPicturesCutByTheScreensEdgesAndByAMaskDrawAsFreshOnes) {
    // Kept pictures are composited straight onto the pixels, so they must be cut where drawing is.
    RenderLayerHierarchy mask = rect(40, {30.0, 24.0}, {20.0, 20.0}, {1.0, 1.0, 1.0, 1.0});
    RenderLayerHierarchy maskedRing = ring(41, {25.0, 22.0});
    maskedRing.layer.size = {60.0, 50.0};
    maskedRing.layer.path = engine::PathBuilder().circle({0.0, 0.0}, 24.0).build();
    mask.maskedLayers.push_back(maskedRing);
    mask.maskedLayers.push_back(label(42, "Masked words", {20.0, 10.0}));
    RenderLayerHierarchy lowTurned = turned(43, {-20.0, 58.0});
    const auto hierarchy =
        screenWith({ring(30, {-78.0, -10.0}), ring(31, {78.0, 0.0}), ring(32, {-30.0, -58.0}),
                    label(33, "Off the right edge", {70.0, 30.0}), lowTurned, mask});
    Frames frames;
    const KRImage expected = fresh(hierarchy);
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_TRUE(sameImage(frames.paint(hierarchy), expected, frame == 0 ? 0 : kRounding));
    }
}

TEST(KRPainterFrames, GroupsThatDrawAlikeStayApartWhenOneChanges) {
    // Two half-transparent groups of the same layers draw one kept picture until one of them changes.
    const auto groups = [](FloatVec4 secondInner) {
        std::vector<RenderLayerHierarchy> both;
        for (int i = 0; i < 2; ++i) {
            RenderLayerHierarchy group = rect(static_cast<std::uint64_t>(60 + 10 * i), {50.0, 40.0},
                                              {-40.0 + 80.0 * i, 0.0}, {0.2, 0.2, 0.8, 1.0});
            group.layer.opacity = 0.5;
            group.sublayers.push_back(ring(static_cast<std::uint64_t>(61 + 10 * i), {0.0, 0.0}));
            both.push_back(std::move(group));
        }
        both[1].sublayers[0].layer.foregroundColor = secondInner;
        return screenWith(both);
    };
    Frames frames;
    for (const FloatVec4 inner : {FloatVec4{1.0, 0.5, 0.0, 1.0}, FloatVec4{0.0, 1.0, 0.0, 1.0}}) {
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_TRUE(sameImage(frames.paint(groups(inner)), fresh(groups(inner))));
        }
    }
}

TEST(KRPainterFrames, DeeplyNestedHalfTransparentGroupsDrawTheSameFrameAfterFrame) {
    // More nested groups than the painter keys in one frame: some are kept whole, the rest drawn.
    const auto nested = [](FloatVec4 innermost) {
        RenderLayerHierarchy inner = ring(200, {0.0, 0.0});
        inner.layer.foregroundColor = innermost;
        for (int depth = 0; depth < 40; ++depth) {
            RenderLayerHierarchy group =
                rect(static_cast<std::uint64_t>(201 + depth), {60.0 + depth, 40.0 + depth},
                     {depth % 2 == 0 ? 0.5 : -0.5, 0.0}, {0.1, 0.2 + 0.01 * depth, 0.3, 1.0});
            group.layer.opacity = 0.95;
            group.sublayers.push_back(std::move(inner));
            inner = std::move(group);
        }
        return screenWith({inner});
    };
    Frames frames;
    for (const FloatVec4 innermost : {FloatVec4{1.0, 0.5, 0.0, 1.0}, FloatVec4{0.0, 0.0, 1.0, 1.0}}) {
        const KRImage expected = fresh(nested(innermost));
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            EXPECT_TRUE(sameImage(frames.paint(nested(innermost)), expected));
        }
    }
}

TEST(KRPainterFrames, AScreenOfManyNewLayersDrawsTheSameWhileItIsBeingKept) {
    // More distinct layers than the painter keeps in one frame: for a few frames some are drawn anew and
    // some from what was kept.
    std::vector<RenderLayerHierarchy> many;
    for (int i = 0; i < 300; ++i) {
        // All on the screen: cairo strokes a path that crosses the edge of its target a little differently.
        RenderLayerHierarchy node =
            ring(static_cast<std::uint64_t>(100 + i), {-60.0 + (i % 15) * 8.5, -40.0 + (i / 15) * 4.0});
        node.layer.path = engine::PathBuilder().circle({0.0, 0.0}, 3.0 + 0.05 * i).build();
        many.push_back(std::move(node));
    }
    const auto hierarchy = screenWith(many);
    Frames frames;
    const KRImage first = frames.paint(hierarchy);
    for (int frame = 1; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_TRUE(sameImage(frames.paint(hierarchy), first));
    }
}

} // namespace
} // namespace kelvo::viewforge
