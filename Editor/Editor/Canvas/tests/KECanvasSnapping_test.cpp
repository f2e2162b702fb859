#include "Canvas/KECanvasSnapping.h"

#include "Model/tests/KEModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

using namespace kemodeltest;
using GuideAxis = KECanvasGuideAxis;

class FakeFrames final : public KECanvasLayerFrames {
  public:
    KESize screen{400, 800};
    std::map<std::uint64_t, KERect> rects;

    KESize screenSize() const override { return screen; }
    KERect boundingRectForLayerPatch(std::uint64_t layer, std::uint64_t) const override {
        const auto found = rects.find(layer);
        return found == rects.end() ? KERect{} : found->second;
    }
    KERect boundingRectForLayerPatches(std::span<const std::uint64_t> layers) const override {
        KERect result = KERect::null();
        for (const std::uint64_t layer : layers) {
            result = result.unionWith(boundingRectForLayerPatch(layer, 0));
        }
        return result.isNull() ? KERect{} : result;
    }
};

constexpr std::uint64_t kSelected = 1, kSibling = 2, kOther = 3, kGroup = 4, kChild = 5;

// A screen of 400 × 800 with the selected 20 × 20 layer, a sibling at (100, 100, 50, 50), another at
// (201, 500, 30, 30), and a group at (50, 50, 200, 200) holding one child.
struct Scene {
    FakeFrames frames;
    KECanvasSnapping::Inputs inputs;

    Scene() {
        frames.rects = {{kSelected, {{2, 300}, {20, 20}}},
                        {kSibling, {{100, 100}, {50, 50}}},
                        {kOther, {{201, 500}, {30, 30}}},
                        {kGroup, {{50, 50}, {200, 200}}},
                        {kChild, {{60, 60}, {10, 10}}}};
        inputs.renderer = &frames;
        inputs.layerHierarchy =
            layer(0, {layer(kSelected), layer(kSibling), layer(kOther), layer(kGroup, {layer(kChild)})});
        inputs.selectedLayers = {kSelected};
        inputs.selectedLayersWithPositionProperty = {kSelected};
        inputs.screenScale = 2;
    }
    KECanvasSnapping snapping() const { return KECanvasSnapping(inputs); }
};

std::vector<double> coordinates(const std::vector<KECanvasGuideModel>& guides, GuideAxis axis) {
    std::vector<double> result;
    for (const KECanvasGuideModel& guide : guides) {
        if (guide.axis() == axis) {
            result.push_back(guide.coordinate());
        }
    }
    return result;
}

TEST(KECanvasSnapping, EdgeGuidesRunMinimumMiddleMaximumXThenY) {
    const auto guides = KECanvasSnapping::edgeGuidesForLayer(9, {{10, 20}, {100, 50}}, 1.5);
    ASSERT_EQ(guides.size(), 6u);
    const double expected[] = {10, 60, 110, 20, 45, 70};
    for (std::size_t index = 0; index < 6; ++index) {
        EXPECT_EQ(guides[index].coordinate(), expected[index]) << index;
        EXPECT_EQ(guides[index].axis(), index < 3 ? GuideAxis::Horizontal : GuideAxis::Vertical) << index;
        EXPECT_EQ(guides[index].layer(), 9u);
        EXPECT_EQ(guides[index].type(), 0u);
        EXPECT_EQ(guides[index].tolerance(), 1.5);
    }
}

TEST(KECanvasSnapping, StaticGuidesAreTheContainersThenTheUnselectedSiblings) {
    struct Row {
        const char* name;
        std::uint64_t selectionParent;
        std::vector<std::pair<std::uint64_t, double>> layerAndTolerance; // one per six guides
        std::vector<double> xs;
    };
    const Row rows[] = {
        {"top level: the screen, then the siblings but the selected one",
         0,
         {{0, 2}, {kSibling, 1}, {kOther, 1}, {kGroup, 1}},
         {0, 200, 400, 100, 125, 150, 201, 216, 231, 50, 150, 250}},
        {"inside a group: the group's rect, then its children",
         kGroup,
         {{kGroup, 2}, {kChild, 1}},
         {50, 150, 250, 60, 65, 70}},
    };
    for (const Row& row : rows) {
        Scene scene;
        scene.inputs.selectionParent = row.selectionParent;
        const auto guides = scene.snapping().staticLayerGuides();
        ASSERT_EQ(guides.size(), 6 * row.layerAndTolerance.size()) << row.name;
        for (std::size_t index = 0; index < guides.size(); ++index) {
            EXPECT_EQ(guides[index].layer(), row.layerAndTolerance[index / 6].first) << row.name << index;
            EXPECT_EQ(guides[index].tolerance(), row.layerAndTolerance[index / 6].second)
                << row.name << index;
        }
        EXPECT_EQ(coordinates(guides, GuideAxis::Horizontal), row.xs) << row.name;
    }
}

TEST(KECanvasSnapping, OnlySiblingsUpToTenThousandPointsWideGiveGuides) {
    struct Row {
        const char* name;
        KERect rect;
        bool guides;
    };
    const Row rows[] = {
        {"10000.5 wide", {{0, 0}, {10000.5, 10}}, false},
        {"exactly 10000 wide", {{0, 0}, {10000, 10}}, true},
        {"very tall but narrow", {{0, 0}, {10, 50000}}, true},
    };
    for (const Row& row : rows) {
        Scene scene;
        scene.frames.rects[kSibling] = row.rect;
        const auto guides = scene.snapping().staticLayerGuides();
        const bool found =
            std::ranges::any_of(guides, [](const auto& guide) { return guide.layer() == kSibling; });
        EXPECT_EQ(found, row.guides) << row.name;
    }
}

TEST(KECanvasSnapping, WithoutARendererEveryRectIsZero) {
    Scene scene;
    scene.inputs.renderer = nullptr;
    const KECanvasSnapping snapping = scene.snapping();
    for (const KECanvasGuideModel& guide : snapping.staticLayerGuides()) {
        EXPECT_EQ(guide.coordinate(), 0.0);
    }
    EXPECT_EQ(coordinates(snapping.selectionLayerGuidesWithCenter({30, 40}), GuideAxis::Horizontal),
              (std::vector<double>{30, 30, 30}));
    EXPECT_EQ(coordinates(snapping.selectionLayerGuidesWithCenter({30, 40}), GuideAxis::Vertical),
              (std::vector<double>{40, 40, 40}));
}

TEST(KECanvasSnapping, PairingTakesTheFirstStaticGuideAndTheMinimumEdgeFirst) {
    const auto guide = [](GuideAxis axis, double tolerance, double coordinate, std::uint64_t layer = 0) {
        return KECanvasGuideModel::guideWithLayer(layer, axis, 0, tolerance, coordinate);
    };
    const auto h = GuideAxis::Horizontal;
    const auto v = GuideAxis::Vertical;
    struct Row {
        const char* name;
        std::vector<KECanvasGuideModel> statics;
        std::vector<KECanvasGuideModel> moving;
        std::optional<std::pair<double, double>> expected; // static and moving coordinates
    };
    const Row rows[] = {
        {"the minimum edge before the middle",
         {guide(h, 2, 10)},
         {guide(h, 1, 11), guide(h, 1, 12)},
         std::pair{10.0, 11.0}},
        {"the first static guide, not the nearest",
         {guide(h, 2, 10, 1), guide(h, 1, 12, 2)},
         {guide(h, 1, 12.5)},
         std::pair{10.0, 12.5}},
        {"guides of the other axis are passed over",
         {guide(v, 2, 10), guide(h, 2, 40)},
         {guide(v, 1, 10), guide(h, 1, 41)},
         std::pair{40.0, 41.0}},
        {"nothing within reach", {guide(h, 2, 10)}, {guide(h, 1, 13.01)}, std::nullopt},
        {"no moving guides", {guide(h, 2, 10)}, {}, std::nullopt},
    };
    for (const Row& row : rows) {
        const auto pair = KECanvasSnapping::intersectionForDraggingInAxis(h, row.statics, row.moving);
        ASSERT_EQ(pair.has_value(), row.expected.has_value()) << row.name;
        if (pair) {
            EXPECT_EQ(pair->staticGuide.coordinate(), row.expected->first) << row.name;
            EXPECT_EQ(pair->movingGuide.coordinate(), row.expected->second) << row.name;
        }
    }
}

// Thousands of static guides against a few moving ones, as a drag across many siblings makes them: the
// pair found is the one the plain search over every pair in order finds, touching, far, not-a-number,
// infinite and other-typed guides included. Spread wide, few guides share a coordinate; spread narrow, as
// siblings in rows and columns share their edges, most do, with their tolerances and types mixed.
TEST(KECanvasSnapping, PairingAmongManyGuidesIsThePlainSearchsPair) {
    const auto plain = [](GuideAxis axis, const std::vector<KECanvasGuideModel>& statics,
                          const std::vector<KECanvasGuideModel>& moving) -> std::optional<KECanvasGuidePair> {
        for (const KECanvasGuideModel& s : statics) {
            for (const KECanvasGuideModel& m : moving) {
                if (s.axis() == axis && m.axis() == axis && m.overlapsModel(s)) {
                    return KECanvasGuidePair{s, m};
                }
            }
        }
        return std::nullopt;
    };
    std::uint32_t seed = 2024;
    const auto next = [&seed](std::uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    struct Spread {
        const char* name;
        std::uint32_t movingBelow; // a moving guide's coordinate in quarter points from 0: below this
        std::uint32_t staticBelow; // a static guide's, likewise
        std::uint32_t widerOneIn;  // one guide in this many has the wider tolerance
    };
    const Spread spreads[] = {{"wide", 8000, 8000, 2}, {"shared", 400, 24, 8}};
    for (const Spread& spread : spreads) {
        const auto randomGuide = [&](std::uint64_t layer, std::uint32_t below) {
            const GuideAxis axis = next(2) == 0 ? GuideAxis::Horizontal : GuideAxis::Vertical;
            const std::uint32_t kind = next(40);
            const double coordinate = kind == 0   ? std::numeric_limits<double>::quiet_NaN()
                                      : kind == 2 ? std::numeric_limits<double>::infinity()
                                      : kind == 3 ? -std::numeric_limits<double>::infinity()
                                                  : static_cast<double>(next(below)) / 4.0;
            const double tolerance = next(spread.widerOneIn) == 0 ? 2.0 : 1.0;
            return KECanvasGuideModel::guideWithLayer(layer, axis, kind == 1 ? 1 : 0, tolerance, coordinate);
        };
        int found = 0;
        for (int round = 0; round < 200; ++round) {
            std::vector<KECanvasGuideModel> statics;
            for (std::uint64_t layer = 1; layer <= 600; ++layer) {
                statics.push_back(randomGuide(layer, spread.staticBelow));
            }
            std::vector<KECanvasGuideModel> moving;
            for (int i = 0; i < 6; ++i) {
                moving.push_back(randomGuide(0, spread.movingBelow));
            }
            for (const GuideAxis axis : {GuideAxis::Horizontal, GuideAxis::Vertical}) {
                const auto expected = plain(axis, statics, moving);
                const auto pair = KECanvasSnapping::intersectionForDraggingInAxis(axis, statics, moving);
                ASSERT_EQ(pair.has_value(), expected.has_value()) << spread.name << " " << round;
                if (pair) {
                    ++found;
                    EXPECT_EQ(pair->staticGuide.layer(), expected->staticGuide.layer())
                        << spread.name << " " << round;
                    EXPECT_EQ(pair->staticGuide, expected->staticGuide) << spread.name << " " << round;
                    EXPECT_EQ(pair->movingGuide, expected->movingGuide) << spread.name << " " << round;
                }
            }
        }
        // Both outcomes occur.
        EXPECT_GT(found, 50) << spread.name;
        EXPECT_LT(found, 400) << spread.name;
    }
}

TEST(KECanvasSnapping, AlignPositionWithGuides) {
    const double infinity = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        KEPoint proposed;
        KEPoint expected;
    };
    // The selection is 20 × 20: its guides lie at the centre ± 10.
    const Row rows[] = {
        {"left edge 3 from the screen's edge: the sum of tolerances still snaps", {13, 300}, {10, 300}},
        {"left edge 3.5 from the screen's edge", {13.5, 300}, {13.5, 300}},
        {"centre on the screen's middle", {201.5, 300}, {200, 300}},
        {"left edge 2 from a sibling's middle", {137, 300}, {135, 300}},
        {"2.5 from a sibling's guide", {137.5, 300}, {137.5, 300}},
        {"the container wins over a nearer sibling", {211.2, 650}, {210, 650}},
        {"each axis on its own", {13, 12}, {10, 10}},
        {"top edge on a sibling's bottom", {300, 161}, {300, 160}},
        {"an infinite x still pairs y, placing the guides at 0", {infinity, 12}, {infinity, 10}},
    };
    for (const Row& row : rows) {
        const Scene scene;
        const KEPoint result = scene.snapping().alignPositionWithGuides(row.proposed);
        EXPECT_EQ(result.x, row.expected.x) << row.name;
        EXPECT_EQ(result.y, row.expected.y) << row.name;
    }
}

TEST(KECanvasSnapping, WithoutAPositionedSelectionNothingSnaps) {
    Scene scene;
    scene.inputs.selectedLayersWithPositionProperty = {};
    scene.inputs.dragMoving = true;
    EXPECT_EQ(scene.snapping().alignPositionWithGuides({13, 12}), (KEPoint{13, 12}));
    EXPECT_TRUE(scene.snapping().selectionLayerGuidesWithCenter({13, 12}).empty());
    EXPECT_TRUE(scene.snapping().alignedGuides().empty());
    scene.inputs.showAllGuides = true;
    EXPECT_EQ(scene.snapping().alignedGuides(), scene.snapping().staticLayerGuides());
}

TEST(KECanvasSnapping, GuidesToShow) {
    struct Row {
        const char* name;
        KERect selected;
        bool showAll;
        bool dragMoving;
        std::vector<std::pair<GuideAxis, double>> expected; // empty with showAll: counted instead
    };
    const auto h = GuideAxis::Horizontal;
    const auto v = GuideAxis::Vertical;
    const Row rows[] = {
        {"one axis caught", {{2, 300}, {20, 20}}, false, true, {{h, 0}}},
        {"both axes caught, horizontal first", {{2, 398}, {20, 20}}, false, true, {{h, 0}, {v, 400}}},
        {"nothing caught", {{70, 300}, {20, 20}}, false, true, {}},
        {"not while no drag move runs", {{2, 398}, {20, 20}}, false, false, {}},
    };
    for (const Row& row : rows) {
        Scene scene;
        scene.frames.rects[kSelected] = row.selected;
        scene.inputs.showAllGuides = row.showAll;
        scene.inputs.dragMoving = row.dragMoving;
        std::vector<std::pair<GuideAxis, double>> shown;
        for (const KECanvasGuideModel& guide : scene.snapping().visibleGuides()) {
            shown.emplace_back(guide.axis(), guide.coordinate());
        }
        EXPECT_EQ(shown, row.expected) << row.name;
    }
    // Every guide: the static ones, then the selection's where it stands.
    Scene scene;
    scene.inputs.showAllGuides = true;
    scene.inputs.dragMoving = true;
    const auto guides = scene.snapping().visibleGuides();
    const auto statics = scene.snapping().staticLayerGuides();
    ASSERT_EQ(guides.size(), statics.size() + 6);
    EXPECT_TRUE(std::equal(statics.begin(), statics.end(), guides.begin()));
    EXPECT_EQ(guides[statics.size()].layer(), 0u);
    EXPECT_EQ(guides[statics.size()].coordinate(), 2.0);
}

TEST(KECanvasSnapping, PixelGrid) {
    struct PointRow {
        double scale;
        double value;
        double expected;
    };
    const PointRow points[] = {
        {2, 10.2, 10.0},    {2, 10.3, 10.5}, {2, 10.25, 10.5},
        {2, -10.25, -10.5}, {1, 0.5, 1.0},   {3, 1.2, 4.0 / 3},
    };
    for (const PointRow& row : points) {
        Scene scene;
        scene.inputs.screenScale = row.scale;
        const KEPoint result = scene.snapping().alignPositionWithPixelGrid({row.value, row.value});
        EXPECT_DOUBLE_EQ(result.x, row.expected) << row.value << " at " << row.scale;
        EXPECT_DOUBLE_EQ(result.y, row.expected) << row.value << " at " << row.scale;
    }
    struct RectRow {
        double scale;
        KERect rect;
        KERect expected;
    };
    const RectRow rects[] = {
        {2, {{10.3, 10.3}, {5.1, 5.1}}, {{10.0, 10.0}, {5.5, 5.5}}},
        // The size is rounded on its own, not the far edge.
        {1, {{0.5, 0.5}, {1.2, 1.2}}, {{0, 0}, {2, 2}}},
        {2, {{-0.3, 4}, {3, 0.25}}, {{-0.5, 4}, {3, 0.5}}},
    };
    for (const RectRow& row : rects) {
        Scene scene;
        scene.inputs.screenScale = row.scale;
        EXPECT_EQ(scene.snapping().alignRectWithPixelGrid(row.rect), row.expected);
    }
}

} // namespace
