#include "Viewforge/abstract_touch.h"

#include "render_test_support.h"

#include "Wire/renderer_records.h"

#include <gtest/gtest.h>

namespace kelvo::viewforge {
namespace {

using engine::RenderLayerType;

// A touch as the viewer makes it for a press: what was hit, and where, in the screen's and the hit layer's
// content coordinates.
TEST(KRTouchAtPoint, CarriesTheHitLayerItsLocationAndItsListeningAncestors) {
    engine::RenderLayerHierarchy button = testing::layerNode(2, RenderLayerType::Layer, {100.0, 40.0}, {0.0, 50.0});
    button.layer.interactive = true;
    button.sublayers.push_back(testing::layerNode(3, RenderLayerType::Text, {60.0, 20.0}));
    button.sublayers.back().layer.loopIndex = 1;
    button.sublayers.back().layer.loopCount = 4;
    const KRLayerTree tree(testing::screenWith({button}), {375.0, 667.0});

    const KRAbstractTouch touch = KRTouchAtPoint(tree, {197.5, 388.5}, 0.75, 1);
    EXPECT_EQ(touch.point, (KRPoint{10.0, 55.0}));
    EXPECT_EQ(touch.force, 0.75);
    EXPECT_EQ(touch.identifier, 1u);
    EXPECT_EQ(touch.layerPatch, 3u);
    EXPECT_EQ(touch.loopIndex, 1u);
    EXPECT_EQ(touch.loopCount, 4u);
    EXPECT_EQ(touch.layerLocation, (KRPoint{10.0, 5.0}));
    EXPECT_EQ(touch.ancestorLayers, (std::vector<KRHitResult>{{2, 0, 1}}));
    EXPECT_FALSE(touch.normalized);

    const engine::Touch wire = touch.wireTouch();
    EXPECT_EQ(wire.layerId, 3u);
    EXPECT_EQ(wire.layerIds, (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(wire.location, (engine::FloatVec2{10.0, 55.0}));
    EXPECT_EQ(wire.layerLocation, (engine::FloatVec2{10.0, 5.0}));

    // Nothing under the point: the screen's coordinates alone.
    const KRAbstractTouch missed = KRTouchAtPoint(tree, {0.0, 0.0}, 0.0, 2);
    EXPECT_EQ(missed.point, (KRPoint{-187.5, -333.5}));
    EXPECT_EQ(missed.layerPatch, 0u);
    EXPECT_EQ(missed.layerLocation, (KRPoint{}));
    EXPECT_TRUE(missed.ancestorLayers.empty());
}

TEST(KRAbstractTouch, NormalizedTouchesHitNothing) {
    const KRAbstractTouch touch = KRAbstractTouch::normalizedTouchWithPoint({0.2, 0.9}, 1.5, 77);
    EXPECT_TRUE(touch.normalized);
    EXPECT_EQ(touch.layerPatch, 0u);
    const engine::Touch wire = touch.wireTouch();
    EXPECT_EQ(wire.id, 77u);
    EXPECT_EQ(wire.location, (engine::FloatVec2{0.2, 0.9}));
    EXPECT_EQ(wire.force, 1.5);
    EXPECT_TRUE(wire.layerIds.empty());
}

} // namespace
} // namespace kelvo::viewforge
