// What a renderer says changed between two pictures: every pixel that differs must lie where it says,
// whatever the layers draw beyond their frames; and when it cannot be sure it says nothing.

#include "Viewforge/picture_damage.h"

#include "Viewforge/engine_bridge.h"
#include "Viewforge/image.h"
#include "Viewforge/layer_tree.h"
#include "Viewforge/renderer.h"

#include "letterset_test_fonts.h"
#include "render_test_support.h"
#include "scripted_engine.h"

#include "Base/path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Apart from the other tests' helpers, which a unity build puts beside these.
namespace kelvo::viewforge::picture_damage_test {
namespace {

using engine::FloatVec4;
using engine::RenderLayerHierarchy;
using engine::RenderLayerType;
using testing::layerNode;
using testing::rect;

constexpr KRSize kScreen{120.0, 90.0};
constexpr double kScale = 2.0;

const FloatVec4 kBackdrop{0.15, 0.2, 0.3, 1.0};
const FloatVec4 kRed{0.9, 0.2, 0.2, 1.0};
const FloatVec4 kYellow{1.0, 0.9, 0.3, 1.0};

void collectLayers(RenderLayerHierarchy& node, std::vector<engine::RenderLayer*>& into) {
    into.push_back(&node.layer);
    for (RenderLayerHierarchy& child : node.sublayers) {
        collectLayers(child, into);
    }
    for (RenderLayerHierarchy& child : node.maskedLayers) {
        collectLayers(child, into);
    }
}

RenderLayerHierarchy screenOf(std::vector<RenderLayerHierarchy> layers) {
    layers.insert(layers.begin(), rect(1, {120.0, 90.0}, {0.0, 0.0}, kBackdrop));
    return *testing::screenWith(std::move(layers));
}

// The shape with its whole path stroked.
RenderLayerHierarchy stroked(RenderLayerHierarchy node, engine::FloatVec4 colour, double width) {
    engine::StrokeSettings stroke;
    stroke.color = colour;
    stroke.width = width;
    stroke.end = 1.0;
    node.layer.stroke = stroke;
    return node;
}

RenderLayerHierarchy ring(std::uint64_t id, engine::FloatVec2 position, double strokeWidth = 2.0) {
    RenderLayerHierarchy node = layerNode(id, RenderLayerType::Shape, {20.0, 20.0}, position);
    engine::PathBuilder circle;
    circle.circle({0.0, 0.0}, 9.0);
    node.layer.path = circle.build();
    node.layer.foregroundColor = {0.2, 0.8, 0.4, 1.0};
    return stroked(std::move(node), {1.0, 1.0, 1.0, 1.0}, strokeWidth);
}

// A sharp triangle whose path leaves its small frame, with a wide stroke: its mitred tip reaches far past
// the path.
RenderLayerHierarchy spike(std::uint64_t id, engine::FloatVec2 position, double strokeWidth) {
    RenderLayerHierarchy node = layerNode(id, RenderLayerType::Shape, {6.0, 6.0}, position);
    engine::PathBuilder triangle;
    triangle.moveTo({-6.0, 10.0}).lineTo({6.0, 10.0}).lineTo({0.0, -14.0}).close();
    node.layer.path = triangle.build();
    node.layer.foregroundColor = kYellow;
    return stroked(std::move(node), {0.9, 0.9, 1.0, 1.0}, strokeWidth);
}

RenderLayerHierarchy label(std::uint64_t id, std::string words, engine::FloatVec2 position,
                           engine::FloatVec2 size = {40.0, 10.0}) {
    RenderLayerHierarchy node = layerNode(id, RenderLayerType::Text, size, position);
    node.layer.foregroundColor = {1.0, 1.0, 0.8, 1.0};
    engine::TextSettings text;
    text.text = std::move(words);
    text.fontSize = 9.0;
    node.layer.text = text;
    return node;
}

RenderLayerHierarchy shadowed(RenderLayerHierarchy node) {
    node.layer.shadow = engine::ShadowSettings{0.9, 3.0, {7.0, 9.0}, {0.0, 0.0, 0.0, 1.0}};
    return node;
}

// A shadowed card with a sublayer.
RenderLayerHierarchy card(engine::FloatVec2 sublayerAt) {
    RenderLayerHierarchy node = shadowed(rect(12, {50.0, 30.0}, {20.0, -10.0}, {0.9, 0.9, 0.95, 1.0}));
    node.sublayers = {rect(13, {10.0, 10.0}, sublayerAt, kRed)};
    return node;
}

// Turned about x and then y: its corners are no longer right angles.
RenderLayerHierarchy slanted(RenderLayerHierarchy node) {
    node.layer.rotation = {60.0, 60.0, 0.0};
    return node;
}

// A half-transparent group of a ring and a label.
RenderLayerHierarchy group(engine::FloatVec2 ringAt) {
    RenderLayerHierarchy node = rect(30, {70.0, 30.0}, {10.0, 20.0}, {0.3, 0.3, 0.9, 1.0});
    node.layer.opacity = 0.6;
    node.sublayers = {ring(31, ringAt), label(32, "Grouped", {15.0, 5.0})};
    return node;
}

// A mask: a rectangle with a ring in it, through which a striped rectangle shows.
RenderLayerHierarchy masked(engine::FloatVec2 ringAt, engine::FloatVec2 stripesAt) {
    RenderLayerHierarchy mask = rect(40, {40.0, 30.0}, {-30.0, 15.0}, {1.0, 1.0, 1.0, 0.5});
    mask.sublayers = {ring(41, ringAt)};
    RenderLayerHierarchy stripes = rect(42, {50.0, 20.0}, stripesAt, kYellow);
    stripes.sublayers = {rect(43, {8.0, 20.0}, {-10.0, 0.0}, kRed)};
    mask.maskedLayers = {stripes};
    return mask;
}

// One frame of a case: the layers the engine gives, a setting changed before it, and whether the
// renderer can tell where its picture differs from the one before.
struct Frame {
    RenderLayerHierarchy scene;
    bool told = true;
    std::function<void(KRRenderer&)> setting = {};
    // When told, at most this many pixels in the rectangles together; 0 for no bound.
    int mostPixels = 0;
};

struct Case {
    const char* name;
    std::vector<Frame> frames;
};

// Two places of a 30-point square at scale 2, with the margins.
constexpr int kMovedSquarePixels = 2 * 66 * 66;

std::vector<Case> cases() {
    const auto moving = [](engine::FloatVec2 at) { return rect(2, {30.0, 30.0}, at, kRed); };
    const auto parent = [](engine::FloatVec2 at) {
        RenderLayerHierarchy node = rect(3, {50.0, 30.0}, at, {0.5, 0.5, 0.5, 1.0});
        node.sublayers = {rect(4, {10.0, 10.0}, {-12.0, 0.0}, kRed), ring(5, {10.0, 0.0})};
        return node;
    };
    const auto withOpacity = [&](double opacity) {
        RenderLayerHierarchy node = moving({-20.0, -10.0});
        node.layer.opacity = opacity;
        return node;
    };
    const auto colour = [&](FloatVec4 fill) { return rect(2, {30.0, 30.0}, {-20.0, -10.0}, fill); };
    const std::string longWords = "Words that run well past the frame of their label";
    RenderLayerHierarchy turned = rect(14, {40.0, 16.0}, {-35.3, -5.2}, {0.3, 0.9, 0.5, 1.0});
    turned.layer.rotation = {0.0, 0.0, 25.0};
    // A turned rectangle, a shape and a text that stay where they are, at fractions of a pixel.
    const auto besideStill = [&](engine::FloatVec2 at) {
        return screenOf({ring(8, {30.3, -20.35}), label(9, "Stays", {-30.3, 25.2}), turned, moving(at)});
    };
    RenderLayerHierarchy video = layerNode(15, RenderLayerType::Video);
    video.layer.resourceId = 5;
    return {
        {"a rectangle moved",
         {{screenOf({moving({-30.0, -20.0})})},
          {screenOf({moving({-27.0, -18.0})}), true, {}, kMovedSquarePixels},
          {screenOf({moving({-26.7, -17.6})}), true, {}, kMovedSquarePixels}}},
        {"a parent moved with its sublayers",
         {{screenOf({parent({-10.0, 0.0})})}, {screenOf({parent({4.0, -6.0})})}}},
        {"a colour and an opacity",
         {{screenOf({colour(kRed)})}, {screenOf({colour(kYellow)})}, {screenOf({withOpacity(0.4)})}}},
        {"a shadowed layer moved and changed",
         {{screenOf({shadowed(moving({-20.0, -15.0}))})},
          {screenOf({shadowed(moving({-12.3, -15.0}))})},
          {screenOf({shadowed(rect(2, {30.0, 30.0}, {-12.3, -15.0}, kYellow))})}}},
        {"a shadowed layer's sublayer moved",
         {{screenOf({card({-10.0, 0.0})})}, {screenOf({card({23.7, 14.2})})}}},
        {"a stroke reaching past its frame",
         {{screenOf({spike(6, {0.0, 0.0}, 4.0)})},
          {screenOf({spike(6, {0.0, 0.0}, 7.0)})},
          {screenOf({spike(6, {5.0, 3.0}, 7.0)})}}},
        {"a text running out of its frame",
         {{screenOf({label(7, "Short", {-10.0, -20.0})})},
          {screenOf({label(7, longWords, {-10.0, -20.0})})},
          {screenOf({label(7, longWords, {-4.0, -25.0})})},
          {screenOf({label(7, "Short", {-4.0, -25.0})})}}},
        // The group is kept as one picture while it stays the same, and composed anew when its ring moves.
        {"a half-transparent group",
         {{screenOf({group({-20.0, 0.0}), moving({-40.0, -30.0})})},
          {screenOf({group({-20.0, 0.0}), moving({-38.0, -30.0})})},
          {screenOf({group({-20.0, 0.0}), moving({-36.0, -30.0})})},
          {screenOf({group({-14.0, 2.0}), moving({-34.0, -30.0})})}}},
        // Texts and shapes begin to be copied from pictures kept of them once they stay the same.
        {"unchanged layers beside a moving one",
         {{besideStill({0.0, 0.0})}, {besideStill({2.0, 1.0})}, {besideStill({4.0, 2.0})}}},
        {"a mask and what it masks",
         {{screenOf({masked({0.0, 0.0}, {0.0, 0.0})})},
          {screenOf({masked({8.0, 4.0}, {0.0, 0.0})})},
          {screenOf({masked({8.0, 4.0}, {6.0, -5.0})})}}},
        {"the callout layer moved",
         {{screenOf({slanted(moving({-30.0, -20.0}))}), true,
           [](KRRenderer& renderer) { renderer.setCalloutLayer(2); }},
          {screenOf({slanted(moving({-20.0, -12.0}))})}}},
        {"layers in another order",
         {{screenOf({moving({0.0, 0.0}), ring(8, {10.0, 5.0})})},
          {screenOf({ring(8, {10.0, 5.0}), moving({0.0, 0.0})}), false}}},
        {"a layer added",
         {{screenOf({moving({0.0, 0.0})})}, {screenOf({moving({0.0, 0.0}), ring(8, {10.0, 5.0})}), false}}},
        {"a blur over a moving layer",
         {{screenOf({moving({0.0, 0.0}), layerNode(10, RenderLayerType::Blur)})},
          {screenOf({moving({4.0, 0.0}), layerNode(10, RenderLayerType::Blur)}), false}}},
        {"particles",
         {{screenOf({layerNode(11, RenderLayerType::Particle)})},
          {screenOf({layerNode(11, RenderLayerType::Particle)}), false}}},
        {"a video", {{screenOf({video})}, {screenOf({video}), false}}},
        {"another callout layer",
         {{screenOf({moving({0.0, 0.0})})},
          {screenOf({moving({0.0, 0.0})}), false,
           [](KRRenderer& renderer) { renderer.setCalloutLayer(2); }}}},
        {"another background",
         {{screenOf({moving({0.0, 0.0})})},
          {screenOf({moving({0.0, 0.0})}), false,
           [](KRRenderer& renderer) {
               renderer.setTransparentBackgroundColor({0.0, 0.0, 0.0, 0.0});
           }}}},
        {"another screen size",
         {{screenOf({moving({0.0, 0.0})})},
          {screenOf({moving({0.0, 0.0})}), false,
           [](KRRenderer& renderer) {
               renderer.setScreenSize({100.0, 90.0});
           }}}},
    };
}

bool within(const std::vector<KRPixelRect>& rects, int x, int y) {
    for (const KRPixelRect& rect : rects) {
        if (x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height) {
            return true;
        }
    }
    return false;
}

// Every pixel that differs at all lies in the rectangles, and some pixel differs.
::testing::AssertionResult differencesWithin(const KRImage& before, const KRImage& after,
                                             const std::vector<KRPixelRect>& rects) {
    if (before.width() != after.width() || before.height() != after.height()) {
        return ::testing::AssertionFailure() << "the pictures are of different sizes";
    }
    int differing = 0;
    int outside = 0;
    std::string first;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            if (before.pixel(x, y) == after.pixel(x, y)) {
                continue;
            }
            ++differing;
            if (!within(rects, x, y)) {
                if (outside++ == 0) {
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
                }
            }
        }
    }
    if (differing == 0) {
        return ::testing::AssertionFailure() << "the pictures are the same: the case tests nothing";
    }
    if (outside > 0) {
        return ::testing::AssertionFailure() << outside << " of " << differing
                                             << " differing pixels lie outside what changed, first " << first;
    }
    return ::testing::AssertionSuccess();
}

TEST(KRPictureDamage, EveryPixelThatDiffersLiesWhereTheRendererSaysItChanged) {
    letterset::testing::useTestFonts();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        testing::ScriptedEngine engine;
        std::unique_ptr<KRRenderer> renderer = KRRenderer::rendererWithType(
            "any", std::make_shared<KRRendererEngineBridge>(engine.rendererEnd, nullptr));
        renderer->setScreenSize(kScreen);
        renderer->setScreenScale(kScale);
        KRRendererPicture before;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const Frame& frame = c.frames[i];
            engine.scene = frame.scene;
            if (frame.setting) {
                frame.setting(*renderer);
            }
            renderer->renderFrame();
            const KRRendererPicture after = renderer->outputPicture();
            ASSERT_EQ(after.number, i + 1) << "the frame drew no picture of its own";
            if (i == 0) {
                EXPECT_EQ(after.changedSince, 0u);
            } else if (!frame.told) {
                EXPECT_EQ(after.changedSince, 0u) << "told a change it cannot be sure of";
            } else {
                ASSERT_EQ(after.changedSince, before.number) << "told nothing";
                ASSERT_NE(after.changed, nullptr);
                EXPECT_TRUE(differencesWithin(*before.image, *after.image, *after.changed));
                if (frame.mostPixels > 0) {
                    int pixels = 0;
                    for (const KRPixelRect& rect : *after.changed) {
                        pixels += rect.width * rect.height;
                    }
                    EXPECT_LE(pixels, frame.mostPixels);
                }
            }
            before = after;
        }
    }
}

// Told which records may differ (as an engine in the renderer's process tells it), the damage is what
// comparing every node gives: random trees of nested, turned, half-transparent and masked layers, random
// edits of their records, and lists that also name records that came back as they were.
TEST(KRPictureDamage, ToldWhichRecordsChangedItSaysWhatComparingThemAllSays) {
    std::mt19937 random(7);
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    const auto between = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    KRPictureDamage damage;
    int told = 0;
    for (int run = 0; run < 30; ++run) {
        std::vector<RenderLayerHierarchy> layers;
        std::uint64_t id = 10;
        for (int i = 0; i < 12; ++i) {
            RenderLayerHierarchy node =
                rect(id++, {between(4, 40), between(4, 30)}, {between(0, 90), between(0, 70)}, kRed);
            for (std::size_t child = pick(3); child > 0; --child) {
                node.sublayers.push_back(rect(id++, {between(2, 20), between(2, 20)},
                                              {between(-10, 30), between(-10, 30)}, kYellow));
            }
            if (pick(5) == 0) {
                node.maskedLayers.push_back(
                    rect(id++, {between(4, 40), between(4, 30)}, {between(0, 40), 0}, kRed));
            }
            // Now and then a blur, after which nothing can be told, told or not.
            if (run % 10 == 9 && i == 0) {
                node.sublayers.push_back(testing::layerNode(id++, RenderLayerType::Blur, {10, 10}, {0, 0}));
            }
            layers.push_back(std::move(node));
        }
        auto before = std::make_shared<RenderLayerHierarchy>(screenOf(std::move(layers)));
        for (int step = 0; step < 10; ++step) {
            auto now = std::make_shared<RenderLayerHierarchy>(*before);
            std::vector<engine::RenderLayer*> records;
            collectLayers(*now, records);
            std::vector<std::uint32_t> changed;
            for (std::size_t edits = pick(3) + 1; edits > 0; --edits) {
                const std::size_t at = 1 + pick(records.size() - 1);
                engine::RenderLayer& layer = *records[at];
                switch (pick(5)) {
                case 0:
                    layer.position.x += between(-8, 8);
                    break;
                case 1:
                    layer.size.x = between(2, 50);
                    break;
                case 2:
                    layer.rotation.z = between(-40, 40);
                    break;
                case 3:
                    layer.opacity = between(0.2, 1.0);
                    break;
                default:
                    break; // named, yet as it was
                }
                changed.push_back(static_cast<std::uint32_t>(at));
            }
            std::ranges::sort(changed);
            changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
            const KRLayerTree was(before, kScreen);
            const KRLayerTree is(now, kScreen);
            const auto all = damage.between(was, is, kScale, 0, 240, 180);
            const auto toldOnly = damage.between(was, is, kScale, 0, 240, 180, &changed);
            EXPECT_EQ(toldOnly, all) << "run " << run << " step " << step;
            told += toldOnly.has_value() ? 1 : 0;
            before = now;
        }
    }
    EXPECT_GT(told, 100);
}

TEST(KRPictureDamage, ManyRectanglesBecomeTheOneThatBoundsThemAll) {
    std::vector<KRPixelRect> rects;
    for (int i = 0; i < static_cast<int>(kKRMaxDamageRects); ++i) {
        KRAddDamage(rects, {10 * i, 5, 4, 4}, 1000, 100);
    }
    EXPECT_EQ(rects.size(), kKRMaxDamageRects);
    // Cut to the picture, and nothing for a rectangle outside it.
    KRAddDamage(rects, {-20, 90, 30, 30}, 1000, 100);
    KRAddDamage(rects, {1000, 0, 5, 5}, 1000, 100);
    EXPECT_EQ(rects, (std::vector<KRPixelRect>{{0, 5, 314, 95}}));
}

} // namespace
} // namespace kelvo::viewforge::picture_damage_test
