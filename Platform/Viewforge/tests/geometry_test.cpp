#include "Viewforge/geometry.h"

#include "Wire/renderer_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace kelvo::viewforge {
namespace {

using engine::RenderLayer;

constexpr double kTolerance = 1e-9;

void expectPoint(KRPoint actual, KRPoint expected) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
}

RenderLayer layerWith(engine::FloatVec3 position, engine::FloatVec2 size, engine::FloatVec2 anchor,
                      engine::FloatVec3 pivot = {0.5, 0.5, 0.0}) {
    RenderLayer layer;
    layer.position = position;
    layer.size = size;
    layer.anchor = anchor;
    layer.pivot = pivot;
    return layer;
}

TEST(KRPlaceLayer, AnchorPlacesTheFrameInTheParentsFreeSpace) {
    struct Row {
        const char* name;
        engine::FloatVec2 anchor;
        KRPoint origin; // of a 100 × 50 layer at position (10, 10) in a 300 × 200 parent
    };
    const Row rows[] = {
        {"top left", {0.0, 0.0}, {10.0, 10.0}},
        {"centre", {0.5, 0.5}, {110.0, 85.0}},
        {"bottom right", {1.0, 1.0}, {210.0, 160.0}},
        {"beyond the end", {2.0, -1.0}, {410.0, -140.0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const KRPlacement placement =
            KRPlaceLayer(layerWith({10.0, 10.0, 0.0}, {100.0, 50.0}, row.anchor), {300.0, 200.0});
        expectPoint(placement.toParent.apply({0.0, 0.0}), row.origin);
        expectPoint(placement.toParent.apply({100.0, 50.0}), {row.origin.x + 100.0, row.origin.y + 50.0});
        EXPECT_EQ(placement.size, (KRSize{100.0, 50.0}));
    }
}

// A layer neither turned nor given a matrix is placed without multiplying matrices: to the bits the
// matrices give. A matrix that only scales depth goes the matrices' way, and depth moves nothing on the
// screen: the placements must be the same bits.
TEST(KRPlaceLayer, AnUnturnedLayerIsPlacedToTheBitsOfTheMatrices) {
    std::mt19937 random(7);
    const double specials[] = {0.0, -0.0, 1.0, -1.0, 0.5, 1e300, -1e300, INFINITY, NAN};
    const auto value = [&](double low, double high) {
        if (std::bernoulli_distribution(0.2)(random)) {
            return specials[std::uniform_int_distribution<std::size_t>(0, std::size(specials) - 1)(random)];
        }
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    for (int i = 0; i < 5000; ++i) {
        RenderLayer layer = layerWith({value(-500.0, 500.0), value(-500.0, 500.0), value(-5.0, 5.0)},
                                      {value(0.0, 300.0), value(0.0, 300.0)}, {value(-1.0, 2.0), value(-1.0, 2.0)},
                                      {value(-1.0, 2.0), value(-1.0, 2.0), value(-5.0, 5.0)});
        layer.scale = value(-3.0, 3.0);
        const KRSize parent{value(0.0, 400.0), value(0.0, 400.0)};
        RenderLayer throughMatrices = layer;
        throughMatrices.transform.m[2][2] = 2.0;
        // An identity written with a negative zero is the identity.
        RenderLayer negativeZero = layer;
        negativeZero.transform.m[0][1] = -0.0;
        const KRPlacement full = KRPlaceLayer(throughMatrices, parent);
        for (const RenderLayer& quickly : {layer, negativeZero}) {
            const KRPlacement quick = KRPlaceLayer(quickly, parent);
            ASSERT_EQ(std::memcmp(&quick.toParent, &full.toParent, sizeof quick.toParent), 0) << "case " << i;
            ASSERT_EQ(std::memcmp(&quick.size, &full.size, sizeof quick.size), 0) << "case " << i;
        }
    }
}

TEST(KRPlaceLayer, TransformsTurnAndScaleAboutThePivot) {
    // A 100 × 50 layer at the parent's top-left corner (anchor 0, position 0).
    struct Row {
        const char* name;
        engine::FloatVec3 pivot;
        engine::FloatVec3 rotation;
        double scale;
        KRPoint topLeft;     // where the frame's top-left corner goes
        KRPoint bottomRight; // and its bottom-right corner
    };
    const Row rows[] = {
        {"quarter turn about the top-left corner", {0.0, 0.0, 0.0}, {0.0, 0.0, 90.0}, 1.0, {0.0, 0.0},
         {-50.0, 100.0}},
        {"half turn about the centre", {0.5, 0.5, 0.0}, {0.0, 0.0, 180.0}, 1.0, {100.0, 50.0}, {0.0, 0.0}},
        {"double size about the centre", {0.5, 0.5, 0.0}, {0.0, 0.0, 0.0}, 2.0, {-50.0, -25.0},
         {150.0, 75.0}},
        {"half size about the bottom-right corner", {1.0, 1.0, 0.0}, {0.0, 0.0, 0.0}, 0.5, {50.0, 25.0},
         {100.0, 50.0}},
        {"60 degrees about x foreshortens to half the height", {0.5, 0.5, 0.0}, {60.0, 0.0, 0.0}, 1.0,
         {0.0, 12.5}, {100.0, 37.5}},
        {"60 degrees about y foreshortens to half the width", {0.0, 0.0, 0.0}, {0.0, 60.0, 0.0}, 1.0, {0.0, 0.0},
         {50.0, 50.0}},
        {"a pivot in depth moves a turn about y sideways", {0.0, 0.0, 100.0}, {0.0, 90.0, 0.0}, 1.0,
         {-100.0, 0.0}, {-100.0, 50.0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RenderLayer layer = layerWith({0.0, 0.0, 0.0}, {100.0, 50.0}, {0.0, 0.0}, row.pivot);
        layer.rotation = row.rotation;
        layer.scale = row.scale;
        const KRAffine map = KRPlaceLayer(layer, {300.0, 200.0}).toParent;
        expectPoint(map.apply({0.0, 0.0}), row.topLeft);
        expectPoint(map.apply({100.0, 50.0}), row.bottomRight);
    }
}

TEST(KRPlaceLayer, TransformMatrixTakesRowVectorsAfterTheLayersOwnTurn) {
    RenderLayer layer = layerWith({0.0, 0.0, 0.0}, {100.0, 50.0}, {0.0, 0.0}, {0.0, 0.0, 0.0});
    layer.transform.m[3][0] = 7.0; // translation lives in the last row
    layer.transform.m[3][1] = -3.0;
    expectPoint(KRPlaceLayer(layer, {}).toParent.apply({0.0, 0.0}), {7.0, -3.0});

    layer.rotation.z = 90.0;
    layer.transform = engine::FloatMat4Identity;
    layer.transform.m[0][0] = 2.0; // stretches x after the turn
    expectPoint(KRPlaceLayer(layer, {}).toParent.apply({10.0, 0.0}), {0.0, 10.0});
    expectPoint(KRPlaceLayer(layer, {}).toParent.apply({0.0, 10.0}), {-20.0, 0.0});
}

TEST(KRConvertPositionFromCA, GivesThePositionThatPutsTheFramePointThere) {
    struct Row {
        const char* name;
        KRPoint anchor;
        KRPoint pivot;
        KRSize size;
        KRSize parentSize;
    };
    const Row rows[] = {
        {"centred anchor and pivot", {0.5, 0.5}, {0.5, 0.5}, {100.0, 50.0}, {375.0, 667.0}},
        {"top-left anchor, zero pivot", {0.0, 0.0}, {0.0, 0.0}, {100.0, 50.0}, {375.0, 667.0}},
        {"layer larger than its parent", {1.0, 0.25}, {0.2, 0.9}, {500.0, 800.0}, {100.0, 100.0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const KRPoint origin{37.0, -12.5};
        const KRPoint framePoint{origin.x + row.size.width * row.pivot.x, origin.y + row.size.height * row.pivot.y};
        const KRPoint position = KRConvertPositionFromCA(framePoint, row.anchor, row.size, row.parentSize, row.pivot);
        const RenderLayer layer = layerWith({position.x, position.y, 0.0}, {row.size.width, row.size.height},
                                            {row.anchor.x, row.anchor.y}, {row.pivot.x, row.pivot.y, 0.0});
        expectPoint(KRPlaceLayer(layer, row.parentSize).toParent.apply({0.0, 0.0}), origin);
    }
    // A 100 × 50 layer whose frame should start at (110, 85) of a 300 × 200 parent, anchored in the middle.
    expectPoint(KRConvertPositionFromCA({110.0, 85.0}, {0.5, 0.5}, {100.0, 50.0}, {300.0, 200.0}, {0.0, 0.0}),
                {10.0, 10.0});
}

TEST(KRAffine, InvertsUnlessTheMapFlattensThePlane) {
    const KRAffine map = KRAffine::translation(5.0, -2.0).after(KRAffine{0.0, 2.0, -3.0, 0.0, 1.0, 1.0});
    const std::optional<KRAffine> inverse = map.inverted();
    ASSERT_TRUE(inverse.has_value());
    expectPoint(inverse->apply(map.apply({3.0, 4.0})), {3.0, 4.0});
    EXPECT_FALSE(KRAffine::scaling(0.0, 1.0).inverted().has_value());
    EXPECT_FALSE((KRAffine{NAN, 0.0, 0.0, 1.0, 0.0, 0.0}).inverted().has_value());
}

TEST(KRAffine, MapRectBoundsTheTurnedCorners) {
    const KRAffine quarterTurn{0.0, 1.0, -1.0, 0.0, 0.0, 0.0};
    EXPECT_EQ(quarterTurn.mapRect({0.0, 0.0, 100.0, 50.0}), (KRRect{-50.0, 0.0, 50.0, 100.0}));
}

TEST(KRRectUnion, AbsentRectanglesAddNothing) {
    EXPECT_EQ(KRRectUnion(std::nullopt, {1.0, 2.0, 3.0, 4.0}), (KRRect{1.0, 2.0, 3.0, 4.0}));
    EXPECT_EQ(KRRectUnion(KRRect{0.0, 0.0, 1.0, 1.0}, {5.0, 5.0, 0.0, 0.0}), (KRRect{0.0, 0.0, 5.0, 5.0}));
}

} // namespace
} // namespace kelvo::viewforge
