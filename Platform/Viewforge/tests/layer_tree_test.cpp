#include "Viewforge/layer_tree.h"

#include "Base/path.h"
#include "Wire/renderer_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kelvo::viewforge {
namespace {

using engine::RenderLayer;
using engine::RenderLayerHierarchy;
using engine::RenderLayerType;

constexpr KRSize kScreen{375.0, 667.0};

// A node of a hand-made hierarchy: a plain layer of the given size, centred (anchor and position 0).
RenderLayerHierarchy node(std::uint64_t id, engine::FloatVec2 size = {100.0, 100.0},
                          std::vector<RenderLayerHierarchy> sublayers = {}) {
    RenderLayerHierarchy result;
    result.layer.id = id;
    result.layer.loopCount = 1;
    result.layer.size = size;
    result.sublayers = std::move(sublayers);
    return result;
}

RenderLayerHierarchy at(RenderLayerHierarchy layer, double x, double y) {
    layer.layer.position = {x, y, 0.0};
    return layer;
}

KRLayerTree treeOf(std::vector<RenderLayerHierarchy> topLevel) {
    auto root = std::make_shared<RenderLayerHierarchy>();
    root->sublayers = std::move(topLevel);
    return KRLayerTree(root, kScreen);
}

std::vector<std::uint64_t> ids(const std::vector<KRHitResult>& results) {
    std::vector<std::uint64_t> list;
    for (const KRHitResult& result : results) {
        list.push_back(result.layerId);
    }
    return list;
}

using Ids = std::vector<std::uint64_t>;

TEST(KRLayerTree, TopLevelLayersStandInTheScreensFreeSpace) {
    RenderLayerHierarchy corner = node(2, {50.0, 20.0});
    corner.layer.anchor = {0.0, 0.0};
    corner.layer.position = {10.0, 5.0, 0.0};
    const KRLayerTree tree = treeOf({node(1), corner});
    EXPECT_EQ(tree.boundingRect(1, 0), (KRRect{137.5, 283.5, 100.0, 100.0}));
    EXPECT_EQ(tree.boundingRect(2, 0), (KRRect{10.0, 5.0, 50.0, 20.0}));
    EXPECT_EQ(tree.boundingRect(3, 0), std::nullopt);
    // The root record stands for the screen, whatever it holds.
    EXPECT_EQ(tree.nodes()[0].size, kScreen);
}

TEST(KRLayerTree, ContentCoordinatesAreMeasuredFromTheLayersMiddle) {
    RenderLayerHierarchy turned = at(node(1, {100.0, 50.0}), 20.0, 0.0);
    turned.layer.rotation.z = 90.0;
    const KRLayerTree tree = treeOf({turned});

    // The screen: its middle is (0, 0).
    EXPECT_EQ(tree.convertPoint({187.5, 333.5}, 0, 0), (KRPoint{0.0, 0.0}));
    EXPECT_EQ(tree.convertPoint({0.0, 0.0}, 0, 0), (KRPoint{-187.5, -333.5}));

    // The layer's middle is at the screen's middle moved by its position; turned a quarter, its x axis
    // runs down the screen.
    const std::optional<KRPoint> middle = tree.convertPoint({207.5, 333.5}, 1, 0);
    ASSERT_TRUE(middle.has_value());
    EXPECT_NEAR(middle->x, 0.0, 1e-9);
    EXPECT_NEAR(middle->y, 0.0, 1e-9);
    const std::optional<KRPoint> below = tree.convertPoint({207.5, 343.5}, 1, 0);
    ASSERT_TRUE(below.has_value());
    EXPECT_NEAR(below->x, 10.0, 1e-9);
    EXPECT_NEAR(below->y, 0.0, 1e-9);

    EXPECT_EQ(tree.convertPoint({0.0, 0.0}, 9, 0), std::nullopt);
}

TEST(KRLayerTree, APositionTakenFromContentCoordinatesCentresTheLayerThere) {
    // What a drop or a paste does: the point converted into the parent's content becomes the Position of
    // a new layer with the default anchor.
    RenderLayerHierarchy parent = at(node(1, {200.0, 300.0}), -40.0, 25.0);
    const KRLayerTree before = treeOf({parent});
    const KRPoint drop{120.0, 400.0};
    const std::optional<KRPoint> position = before.convertPoint(drop, 1, 0);
    ASSERT_TRUE(position.has_value());
    parent.sublayers.push_back(at(node(2, {30.0, 10.0}), position->x, position->y));
    const KRLayerTree after = treeOf({parent});
    EXPECT_EQ(after.boundingRect(2, 0), (KRRect{drop.x - 15.0, drop.y - 5.0, 30.0, 10.0}));
}

TEST(KRLayerTree, GroupingPositionsPutAGroupAndItsLayersBackWhereTheyWere) {
    // Two top-level layers are grouped: the group gets Size = their bounds' size and Position = half that
    // size plus the bounds' origin in the screen's content coordinates; each layer gets the position that
    // puts its frame at its offset from the bounds' top-left corner.
    RenderLayerHierarchy a = at(node(1, {40.0, 40.0}), -100.0, -50.0);
    RenderLayerHierarchy b = at(node(2, {60.0, 20.0}), 30.0, 80.0);
    const KRLayerTree before = treeOf({a, b});
    const KRRect rectA = *before.boundingRect(1, 0);
    const KRRect rectB = *before.boundingRect(2, 0);
    const KRRect bounds = *KRRectUnion(rectA, rectB);
    const KRRect converted = *before.convertRect(bounds, 0, 0);

    RenderLayerHierarchy group = node(3, {bounds.width, bounds.height});
    group.layer.position = {bounds.width * 0.5 + converted.x, bounds.height * 0.5 + converted.y, 0.0};
    for (RenderLayerHierarchy layer : {a, b}) {
        const KRRect rect = layer.layer.id == 1 ? rectA : rectB;
        const KRPoint position = KRConvertPositionFromCA({rect.x - bounds.x, rect.y - bounds.y}, {0.5, 0.5},
                                                         rect.size(), bounds.size(), {0.0, 0.0});
        layer.layer.position = {position.x, position.y, 0.0};
        group.sublayers.push_back(layer);
    }
    const KRLayerTree after = treeOf({group});
    EXPECT_EQ(after.boundingRect(3, 0), bounds);
    EXPECT_EQ(after.boundingRect(1, 0), rectA);
    EXPECT_EQ(after.boundingRect(2, 0), rectB);
}

TEST(KRLayerTree, FillsAndGradientsCoverTheirParent) {
    RenderLayerHierarchy fill = node(2);
    fill.layer.type = RenderLayerType::Fill;
    fill.layer.size = {1000000.0, 1000000.0};
    RenderLayerHierarchy gradient = node(4);
    gradient.layer.type = RenderLayerType::Gradient;
    RenderLayerHierarchy topFill = node(3);
    topFill.layer.type = RenderLayerType::Fill;
    const KRLayerTree tree = treeOf({at(node(1, {80.0, 60.0}, {fill, gradient}), 10.0, 0.0), topFill});
    EXPECT_EQ(tree.boundingRect(2, 0), tree.boundingRect(1, 0));
    EXPECT_EQ(tree.boundingRect(4, 0), tree.boundingRect(1, 0));
    EXPECT_EQ(tree.boundingRect(3, 0), (KRRect{0.0, 0.0, kScreen.width, kScreen.height}));
}

TEST(KRLayerTree, ShapesAreMeasuredAndHitByTheirPath) {
    RenderLayerHierarchy shape = node(1);
    shape.layer.type = RenderLayerType::Shape;
    shape.layer.position = {0.0, 100.0, 0.0};
    engine::PathBuilder builder;
    builder.moveTo({0.0, 0.0}).lineTo({40.0, 0.0}).lineTo({0.0, 40.0}).close();
    shape.layer.path = builder.build();
    engine::StrokeSettings stroke;
    stroke.width = 4.0;
    stroke.end = 1.0;
    shape.layer.stroke = stroke;
    const KRLayerTree tree = treeOf({shape});

    // The path's (0, 0) is at the screen's middle moved by the position; the stroke reaches 2 beyond it.
    EXPECT_EQ(tree.boundingRect(1, 0), (KRRect{185.5, 431.5, 44.0, 44.0}));
    EXPECT_EQ(ids(tree.hitLayerAndInteractiveAncestors({197.5, 443.5})), Ids{1}); // inside the triangle
    EXPECT_EQ(ids(tree.hitLayerAndInteractiveAncestors({187.5 + 30.0, 433.5 + 30.0})), Ids{}); // beyond
    EXPECT_EQ(ids(tree.hitLayerAndInteractiveAncestors({187.5 + 20.0, 432.0})), Ids{1});        // on the stroke
}

TEST(KRLayerTree, TouchesHitTheTopMostLayerAndItsInteractiveAncestors) {
    RenderLayerHierarchy button = node(2, {100.0, 100.0}, {node(3, {20.0, 20.0})});
    button.layer.interactive = true;
    RenderLayerHierarchy group = node(1, {300.0, 300.0}, {button});
    RenderLayerHierarchy cover = at(node(4, {50.0, 50.0}), 100.0, 0.0);
    const KRLayerTree tree = treeOf({group, cover});
    const KRPoint middle{187.5, 333.5};

    const std::vector<KRHitResult> hit = tree.hitLayerAndInteractiveAncestors(middle);
    EXPECT_EQ(ids(hit), (Ids{3, 2}));
    EXPECT_EQ(hit.front(), (KRHitResult{3, 0, 1}));
    EXPECT_EQ(ids(tree.hoveredLayerAndAncestors(middle)), (Ids{3, 2, 1}));
    // Within the button but beside its child; within the group only; a later sibling on top.
    EXPECT_EQ(ids(tree.hitLayerAndInteractiveAncestors({150.0, 300.0})), (Ids{2}));
    EXPECT_EQ(ids(tree.hitLayerAndInteractiveAncestors({50.0, 200.0})), (Ids{1}));
    EXPECT_EQ(ids(tree.hitLayerAndInteractiveAncestors({287.5, 333.5})), (Ids{4}));
    EXPECT_EQ(ids(tree.hitLayerAndInteractiveAncestors({5.0, 5.0})), (Ids{}));
}

TEST(KRLayerTree, TransparentLayersAreNotTouchedButCanBeEdited) {
    RenderLayerHierarchy hidden = node(2, {100.0, 100.0}, {node(3, {20.0, 20.0})});
    hidden.layer.opacity = 0.01;
    const KRLayerTree tree = treeOf({node(1, {300.0, 300.0}), hidden});
    const KRPoint middle{187.5, 333.5};
    EXPECT_EQ(ids(tree.hitLayerAndInteractiveAncestors(middle)), (Ids{1}));
    EXPECT_EQ(ids(tree.hitTestForEditing(middle, 0, 0, nullptr)), (Ids{3, 2}));
}

TEST(KRLayerTree, MaskedLayersAreHitOnlyWhereTheirMaskLies) {
    // The mask covers the left half of the screen's middle band; the masked layer spans both halves.
    RenderLayerHierarchy mask = at(node(1, {100.0, 100.0}), -50.0, 0.0);
    mask.maskedLayers.push_back(node(2, {200.0, 100.0}));
    mask.maskedLayers.back().layer.parentId = 1;
    const KRLayerTree tree = treeOf({mask});
    EXPECT_EQ(tree.nodes()[1].role, KRLayerTree::Role::Mask);
    EXPECT_EQ(tree.nodes()[2].role, KRLayerTree::Role::Masked);
    // The masked layer stands in the screen, not in its mask.
    EXPECT_EQ(tree.boundingRect(2, 0), (KRRect{87.5, 283.5, 200.0, 100.0}));
    EXPECT_EQ(ids(tree.hitLayerAndInteractiveAncestors({140.0, 333.5})), (Ids{2}));
    EXPECT_EQ(ids(tree.hoveredLayerAndAncestors({140.0, 333.5})), (Ids{2, 1}));
    EXPECT_EQ(ids(tree.hitLayerAndInteractiveAncestors({240.0, 333.5})), (Ids{}));
}

TEST(KRLayerTree, AMaskedLayerCanItselfMask) {
    // Mask 1 covers x 87.5 to 187.5; among its layers, mask 3 covers x 137.5 to 237.5 and masks layer 4,
    // which spans the whole band: 4 shows only where both masks lie.
    RenderLayerHierarchy inner = at(node(3, {100.0, 100.0}), 0.0, 0.0);
    inner.maskedLayers.push_back(node(4, {375.0, 100.0}));
    RenderLayerHierarchy outer = at(node(1, {100.0, 100.0}), -50.0, 0.0);
    outer.maskedLayers.push_back(inner);
    const KRLayerTree tree = treeOf({outer});
    EXPECT_EQ(tree.nodes()[2].role, KRLayerTree::Role::Mask);
    EXPECT_EQ(ids(tree.hitLayerAndInteractiveAncestors({160.0, 333.5})), (Ids{4}));
    EXPECT_EQ(ids(tree.hitLayerAndInteractiveAncestors({110.0, 333.5})), (Ids{}));
    EXPECT_EQ(ids(tree.hitLayerAndInteractiveAncestors({210.0, 333.5})), (Ids{}));
}

TEST(KRLayerTree, LoopInstancesAreFoundByTheirIndex) {
    std::vector<RenderLayerHierarchy> slices;
    for (std::uint64_t index = 0; index < 3; ++index) {
        RenderLayerHierarchy slice = at(node(5, {10.0, 10.0}), static_cast<double>(index) * 20.0, 0.0);
        slice.layer.loopIndex = index;
        slice.layer.loopCount = 3;
        slices.push_back(slice);
    }
    const KRLayerTree tree = treeOf(slices);
    EXPECT_EQ(tree.boundingRect(5, 2), (KRRect{222.5, 328.5, 10.0, 10.0}));
    EXPECT_EQ(tree.boundingRect(5, 3), std::nullopt);
    const std::uint64_t layers[] = {5};
    EXPECT_EQ(tree.boundingRect(layers), (KRRect{182.5, 328.5, 50.0, 10.0}));
    EXPECT_EQ(tree.hitLayerAndInteractiveAncestors({207.5, 333.5}).front(), (KRHitResult{5, 1, 3}));
    EXPECT_EQ(tree.convertPoint({207.5, 333.5}, 5, 1), (KRPoint{0.0, 0.0}));
}

// The same layer id may stand more than once (a layer in a loop, a copy under another group, a masked
// layer): lookups answer the first instance a walk of the nodes meets, and a union takes every placed one.
TEST(KRLayerTree, LookupsByIdAgreeWithAWalkOfTheNodes) {
    RenderLayerHierarchy group = at(node(1, {200.0, 200.0}, {at(node(7, {10.0, 10.0}), 30.0, 0.0), node(8)}), 20.0, 40.0);
    RenderLayerHierarchy mask = at(node(2, {50.0, 50.0}), -60.0, 0.0);
    mask.maskedLayers.push_back(at(node(7, {20.0, 20.0}), 5.0, 5.0));
    std::vector<RenderLayerHierarchy> top{group, mask, at(node(7, {40.0, 40.0}), -100.0, -100.0)};
    for (std::uint64_t index = 0; index < 3; ++index) {
        RenderLayerHierarchy slice = at(node(9, {10.0, 10.0}), static_cast<double>(index) * 20.0, 90.0);
        slice.layer.loopIndex = index;
        slice.layer.loopCount = 3;
        top.push_back(slice);
    }
    RenderLayerHierarchy hidden = node(8);
    hidden.layer.scale = 0.0;
    top.push_back(hidden);
    const KRLayerTree tree = treeOf(top);

    const auto walkFind = [&tree](std::uint64_t id, std::uint64_t loop) -> std::optional<KRRect> {
        for (std::size_t i = 1; i < tree.nodes().size(); ++i) {
            const KRLayerTree::Node& n = tree.nodes()[i];
            if (n.layer->id == id && n.layer->loopIndex == loop) {
                return n.placed ? std::optional<KRRect>(tree.viewRect(static_cast<std::int32_t>(i))) : std::nullopt;
            }
        }
        return std::nullopt;
    };
    const auto walkUnion = [&tree](const Ids& wanted) {
        std::optional<KRRect> result;
        for (std::size_t i = 0; i < tree.nodes().size(); ++i) {
            const KRLayerTree::Node& n = tree.nodes()[i];
            const std::uint64_t id = i == 0 ? 0 : n.layer->id;
            if (n.placed && std::find(wanted.begin(), wanted.end(), id) != wanted.end()) {
                result = KRRectUnion(result, tree.viewRect(static_cast<std::int32_t>(i)));
            }
        }
        return result;
    };
    const std::pair<std::uint64_t, std::uint64_t> instances[] = {{1, 0}, {7, 0}, {8, 0}, {9, 0}, {9, 2},
                                                                 {9, 3}, {2, 0}, {42, 0}, {7, 1}};
    for (const auto& [id, loop] : instances) {
        EXPECT_EQ(tree.boundingRect(id, loop), walkFind(id, loop)) << id << " " << loop;
    }
    EXPECT_EQ(tree.boundingRect(7, 0), (walkFind(7, 0)));
    ASSERT_TRUE(tree.boundingRect(7, 0));
    EXPECT_EQ(tree.boundingRect(7, 0)->width, 10.0); // the group's copy, met first
    EXPECT_EQ(tree.boundingRect(0, 5), (KRRect{0.0, 0.0, kScreen.width, kScreen.height}));

    const Ids lists[] = {{7}, {9}, {8}, {7, 9}, {9, 7, 7, 9}, {42}, {}, {1, 42, 2}, {0, 7}};
    for (const Ids& list : lists) {
        EXPECT_EQ(tree.boundingRect(std::span<const std::uint64_t>(list)), walkUnion(list)) << list.size();
    }

    // Many at once, on a tree not looked into before: each as a lookup of its own gives it.
    const KRLayerTree fresh = treeOf(top);
    const Ids many{9, 7, 42, 0, 8, 2, 1, 9};
    for (const std::uint64_t loop : {0, 2, 3}) {
        const std::vector<std::optional<KRRect>> rects = fresh.boundingRects(many, loop);
        ASSERT_EQ(rects.size(), many.size());
        for (std::size_t i = 0; i < many.size(); ++i) {
            EXPECT_EQ(rects[i], tree.boundingRect(many[i], loop)) << many[i] << " " << loop;
        }
    }
}

// A drag reads the same layers frame after frame, each from where it stood in the last frame read. Whatever
// those places are (the layers moved, reordered or gone since, a layer standing twice, places that point
// nowhere), every answer and every new place is the lookup's.
TEST(KRLayerTree, RectanglesReadFromEarlierPlacesAreTheLookupsAnswers) {
    const auto row = [](const Ids& order, double shift) {
        std::vector<RenderLayerHierarchy> top;
        for (std::size_t i = 0; i < order.size(); ++i) {
            top.push_back(at(node(order[i], {10.0, 10.0}), shift + static_cast<double>(i) * 12.0, 20.0));
        }
        return top;
    };
    const auto withSlices = [](std::vector<RenderLayerHierarchy> top,
                               const std::vector<std::uint64_t>& loops) {
        for (std::size_t i = 0; i < loops.size(); ++i) {
            RenderLayerHierarchy slice = at(node(9, {5.0, 5.0}), static_cast<double>(i) * 8.0, 90.0);
            slice.layer.loopIndex = loops[i];
            slice.layer.loopCount = loops.size();
            top.push_back(slice);
        }
        return top;
    };
    // Layer 3 a second time, after the first: lookups answer the first, wherever a place points.
    std::vector<RenderLayerHierarchy> twice = row({1, 2, 3, 4, 5}, 0.0);
    twice.push_back(at(node(3, {30.0, 30.0}), 100.0, 100.0));
    // Trees stay where they are made: held, not moved.
    std::vector<std::unique_ptr<const KRLayerTree>> frames;
    for (std::vector<RenderLayerHierarchy> top :
         {row({1, 2, 3, 4, 5}, 0.0), row({1, 2, 3, 4, 5}, 7.0), row({5, 4, 3, 2, 1}, 0.0),
          row({1, 3, 5}, 0.0), row({1, 2, 4, 5, 6, 3}, 0.0), twice, withSlices(row({1, 2}, 0.0), {0, 1, 2}),
          withSlices(row({1, 2}, 0.0), {1, 1, 0})}) {
        auto root = std::make_shared<RenderLayerHierarchy>();
        root->sublayers = std::move(top);
        frames.push_back(std::make_unique<const KRLayerTree>(root, kScreen));
    }
    const Ids wanted{1, 2, 3, 4, 5, 9, 0, 42};
    const auto expectLookups = [&](const KRLayerTree& tree, std::uint64_t loop,
                                   std::vector<std::int32_t> places, const std::string& what) {
        const std::vector<std::optional<KRRect>> rects = tree.boundingRects(wanted, loop, places);
        ASSERT_EQ(rects.size(), wanted.size()) << what;
        ASSERT_EQ(places.size(), wanted.size()) << what;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            EXPECT_EQ(rects[i], tree.boundingRect(wanted[i], loop)) << what << ", layer " << wanted[i];
            EXPECT_EQ(places[i], tree.find(wanted[i], loop).value_or(-1)) << what << ", layer " << wanted[i];
        }
    };
    for (const std::uint64_t loop : {0, 1}) {
        for (std::size_t from = 0; from < frames.size(); ++from) {
            std::vector<std::int32_t> places;
            frames[from]->boundingRects(wanted, loop, places);
            for (std::size_t to = 0; to < frames.size(); ++to) {
                expectLookups(*frames[to], loop, places,
                              "frame " + std::to_string(to) + " after " + std::to_string(from) + ", loop " +
                                  std::to_string(loop));
            }
        }
        for (const std::unique_ptr<const KRLayerTree>& tree : frames) {
            expectLookups(*tree, loop, {-1, 1000, 3, 3, 0, -7, std::numeric_limits<std::int32_t>::max()},
                          "places pointing nowhere");
            expectLookups(*tree, loop, {}, "no places");
        }
    }
}

// A tree noted against the one before says which layers stand where they stood, placed as they were: for
// those, every lookup and rectangle answers as the earlier tree's did. Moves of a layer, of its parent
// and of a shape's path, a reorder, fewer layers and an untouched copy, against every other frame.
TEST(KRLayerTree, ANotedTreeSaysWhichLayersStandAsTheEarlierOneRead) {
    const auto triangle = [](double side) {
        engine::PathBuilder builder;
        builder.moveTo({0.0, 0.0}).lineTo({side, 0.0}).lineTo({0.0, side}).close();
        return builder.build();
    };
    // Layer 1 holds layer 7; layer 6 is a shape.
    const auto frame = [&](const Ids& order, double shiftOf2, double shiftOf1, double sideOf6) {
        std::vector<RenderLayerHierarchy> top;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::uint64_t id = order[i];
            RenderLayerHierarchy layer = at(node(id, {10.0, 10.0}), static_cast<double>(i) * 12.0, 20.0);
            if (id == 1) {
                layer.layer.position.y += shiftOf1;
                layer.sublayers.push_back(at(node(7, {4.0, 4.0}), 1.0, 1.0));
            } else if (id == 2) {
                layer.layer.position.y += shiftOf2;
            } else if (id == 6) {
                layer.layer.type = RenderLayerType::Shape;
                layer.layer.path = triangle(sideOf6);
            }
            top.push_back(layer);
        }
        auto root = std::make_shared<RenderLayerHierarchy>();
        root->sublayers = std::move(top);
        return std::make_unique<KRLayerTree>(root, kScreen);
    };
    const Ids all{1, 2, 3, 4, 5, 6};
    const auto frames = [&] {
        std::vector<std::unique_ptr<KRLayerTree>> made;
        made.push_back(frame(all, 0.0, 0.0, 8.0));
        made.push_back(frame(all, 0.0, 0.0, 8.0)); // the same again
        made.push_back(frame(all, 3.0, 0.0, 8.0)); // 2 moved
        made.push_back(frame(all, 0.0, 5.0, 8.0)); // 1 moved, and 7 with it
        made.push_back(frame(all, 0.0, 0.0, 9.0)); // the shape's path changed
        made.push_back(frame({6, 5, 4, 3, 2, 1}, 0.0, 0.0, 8.0));
        made.push_back(frame({1, 2, 3}, 0.0, 0.0, 8.0));
        return made;
    };
    const Ids wanted{1, 2, 3, 4, 5, 6, 7, 42};
    // What moving from frame 0 to frames 1-4 leaves in place: everything not moved, nothing of a shape.
    const std::map<std::size_t, Ids> unmovedAfterTheFirst{{1, {1, 2, 3, 4, 5, 7, 42}},
                                                          {2, {1, 3, 4, 5, 7, 42}},
                                                          {3, {2, 3, 4, 5, 42}},
                                                          {4, {1, 2, 3, 4, 5, 7, 42}}};
    for (std::size_t from = 0; from < 7; ++from) {
        for (std::size_t to = 0; to < 7; ++to) {
            if (to == from) {
                continue; // frame 1 is frame 0 again
            }
            // Each pair on trees of their own, as a renderer makes one tree per frame.
            std::vector<std::unique_ptr<KRLayerTree>> made = frames();
            const KRLayerTree& earlier = *made[from];
            KRLayerTree& later = *made[to];
            later.notePlacementsSince(earlier);
            Ids unmoved;
            for (const std::uint64_t id : wanted) {
                SCOPED_TRACE("frame " + std::to_string(to) + " after " + std::to_string(from) + ", layer " +
                             std::to_string(id));
                std::vector<std::int32_t> places;
                const std::optional<KRRect> read = earlier.boundingRects(Ids{id}, 0, places)[0];
                EXPECT_FALSE(later.nodesPlacedAsIn(later.serial(), places)); // not noted against itself
                EXPECT_FALSE(later.nodesPlacedAsIn(0, places));
                if (!later.nodesPlacedAsIn(earlier.serial(), places)) {
                    continue;
                }
                unmoved.push_back(id);
                EXPECT_EQ(later.boundingRect(id, 0), read);
                EXPECT_EQ(later.find(id, 0).value_or(-1), places[0]);
                std::vector<std::int32_t> kept = places;
                EXPECT_EQ(later.boundingRects(Ids{id}, 0, kept)[0], read);
            }
            if (from == 0 && unmovedAfterTheFirst.count(to) != 0) {
                EXPECT_EQ(unmoved, unmovedAfterTheFirst.at(to)) << "frame " << to;
            } else if (from >= 5 || to >= 5) {
                EXPECT_EQ(unmoved, Ids{}) << "frame " << to << " after " << from << ": other nodes";
            }
        }
    }
}

// A tree is read from several threads at once: the first lookups, which make its index, agree.
TEST(KRLayerTree, FirstLookupsFromSeveralThreadsAgree) {
    std::vector<RenderLayerHierarchy> top;
    for (std::uint64_t id = 1; id <= 200; ++id) {
        top.push_back(at(node(id, {10.0, 10.0}), static_cast<double>(id % 20) * 12.0, static_cast<double>(id / 20) * 12.0));
    }
    const KRLayerTree tree = treeOf(top);
    std::vector<std::optional<KRRect>> answers(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        threads.emplace_back([&tree, &answers, i] { answers[i] = tree.boundingRect(150, 0); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(answers[0]);
    for (const std::optional<KRRect>& answer : answers) {
        EXPECT_EQ(answer, answers[0]);
    }
    EXPECT_EQ(answers[0]->width, 10.0);
}

TEST(KRLayerTree, LayersThatCannotBeUndoneAreNeitherMeasuredNorHit) {
    RenderLayerHierarchy flat = node(1);
    flat.layer.scale = 0.0;
    RenderLayerHierarchy broken = node(2);
    broken.layer.position.x = std::numeric_limits<double>::quiet_NaN();
    const KRLayerTree tree = treeOf({flat, broken});
    EXPECT_EQ(tree.boundingRect(1, 0), std::nullopt);
    EXPECT_EQ(tree.boundingRect(2, 0), std::nullopt);
    EXPECT_EQ(tree.convertPoint({187.5, 333.5}, 1, 0), std::nullopt);
    EXPECT_EQ(ids(tree.hitLayerAndInteractiveAncestors({187.5, 333.5})), (Ids{}));
}

TEST(KRLayerTree, EditingHitTestsKeepLayersThatPassUpToTheParent) {
    // 1 ⊃ 2 ⊃ 3, all under the point; 4 elsewhere.
    const KRLayerTree tree =
        treeOf({node(1, {300.0, 300.0}, {node(2, {200.0, 200.0}, {node(3, {50.0, 50.0})})}), at(node(4), 0.0, 250.0)});
    const KRPoint middle{187.5, 333.5};
    EXPECT_EQ(ids(tree.hitTestForEditing(middle, 0, 0, nullptr)), (Ids{3, 2, 1}));
    EXPECT_EQ(ids(tree.hitTestForEditing(middle, 2, 0, nullptr)), (Ids{3, 2}));
    const auto notThree = [](std::uint64_t id) { return id != 3; };
    EXPECT_EQ(ids(tree.hitTestForEditing(middle, 0, 0, notThree)), (Ids{2, 1}));
    const auto onlyFour = [](std::uint64_t id) { return id == 4; };
    EXPECT_EQ(ids(tree.hitTestForEditing(middle, 0, 0, onlyFour)), (Ids{}));
    EXPECT_EQ(ids(tree.hitTestForEditing(middle, 9, 0, nullptr)), (Ids{}));

    // A rectangle over the middle and layer 4: one chain per layer it meets, top-most first.
    const std::vector<std::vector<KRHitResult>> chains =
        tree.hitTestForEditingInRect({180.0, 330.0, 10.0, 260.0}, 0, 0, notThree);
    ASSERT_EQ(chains.size(), 3u);
    EXPECT_EQ(ids(chains[0]), (Ids{4}));
    EXPECT_EQ(ids(chains[1]), (Ids{2, 1}));
    EXPECT_EQ(ids(chains[2]), (Ids{1}));
}

// Made from the tree before, told which records changed, a tree is the one laid out whole: random trees of
// nested, turned, masked, filling and outlined layers, random edits of their records, lists that also name
// records that came back as they were, and trees of another shape.
TEST(KRLayerTree, MadeFromTheTreeBeforeItIsTheTreeLaidOutWhole) {
    std::mt19937 random(11);
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    const auto within = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    std::uint64_t nextId = 1;
    const auto layer = [&](RenderLayerType type) {
        RenderLayerHierarchy node;
        node.layer.id = nextId++;
        node.layer.type = type;
        node.layer.size = {within(2, 80), within(2, 60)};
        node.layer.position = {within(-40, 40), within(-40, 40), 0};
        if (type == RenderLayerType::Shape) {
            engine::PathBuilder circle;
            circle.circle({0.0, 0.0}, within(2, 20));
            node.layer.path = circle.build();
        }
        return node;
    };
    const RenderLayerType kinds[] = {RenderLayerType::Layer, RenderLayerType::Gradient, RenderLayerType::Fill,
                                     RenderLayerType::Shape};
    const auto collect = [](const auto& self, RenderLayerHierarchy& node,
                            std::vector<RenderLayerHierarchy*>& into) -> void {
        into.push_back(&node);
        for (RenderLayerHierarchy& child : node.sublayers) {
            self(self, child, into);
        }
        for (RenderLayerHierarchy& child : node.maskedLayers) {
            self(self, child, into);
        }
    };
    const auto expectSame = [](const KRLayerTree& made, const KRLayerTree& whole,
                               const std::string& context) {
        ASSERT_EQ(made.nodes().size(), whole.nodes().size()) << context;
        // A kind that stands in the tree is known to be there (one that went may still be counted).
        for (const RenderLayerType kind :
             {RenderLayerType::Layer, RenderLayerType::Gradient, RenderLayerType::Fill,
              RenderLayerType::Shape, RenderLayerType::Particle}) {
            EXPECT_TRUE(!whole.mayHold(kind) || made.mayHold(kind)) << context;
        }
        EXPECT_FALSE(whole.mayHold(RenderLayerType::Particle)) << context;
        for (std::size_t i = 0; i < whole.nodes().size(); ++i) {
            const KRLayerTree::Node& a = made.nodes()[i];
            const KRLayerTree::Node& b = whole.nodes()[i];
            EXPECT_TRUE(a.layer == b.layer && a.parent == b.parent && a.role == b.role &&
                        a.coversParent == b.coversParent && a.placed == b.placed &&
                        a.outlined == b.outlined && a.id == b.id && a.loopIndex == b.loopIndex &&
                        std::memcmp(&a.size, &b.size, sizeof a.size) == 0 &&
                        std::memcmp(&a.toView, &b.toView, sizeof a.toView) == 0 &&
                        a.sublayersBegin == b.sublayersBegin && a.sublayersEnd == b.sublayersEnd &&
                        a.maskedBegin == b.maskedBegin && a.maskedEnd == b.maskedEnd &&
                        a.subtreeEnd == b.subtreeEnd)
                << context << " node " << i;
            EXPECT_TRUE(std::ranges::equal(made.sublayers(a), whole.sublayers(b)) &&
                        std::ranges::equal(made.maskedLayers(a), whole.maskedLayers(b)))
                << context << " node " << i;
            EXPECT_EQ(made.find(b.id, b.loopIndex), whole.find(b.id, b.loopIndex))
                << context << " node " << i;
        }
    };
    const KRSize screen{200.0, 150.0};
    for (int run = 0; run < 40; ++run) {
        auto before = std::make_shared<RenderLayerHierarchy>();
        for (int i = 0; i < 8; ++i) {
            RenderLayerHierarchy node = layer(kinds[pick(4)]);
            for (std::size_t child = pick(3); child > 0; --child) {
                RenderLayerHierarchy sub = layer(kinds[pick(4)]);
                if (pick(3) == 0) {
                    sub.sublayers.push_back(layer(kinds[pick(4)]));
                }
                node.sublayers.push_back(std::move(sub));
            }
            if (pick(4) == 0) {
                RenderLayerHierarchy masked = layer(kinds[pick(4)]);
                masked.sublayers.push_back(layer(RenderLayerType::Layer));
                node.maskedLayers.push_back(std::move(masked));
            }
            before->sublayers.push_back(std::move(node));
        }
        if (pick(3) == 0) {
            before->maskedLayers.push_back(layer(RenderLayerType::Layer));
        }
        // Each tree is made from the one before, as frame follows frame.
        auto earlier = std::make_unique<KRLayerTree>(before, screen);
        for (int step = 0; step < 12; ++step) {
            auto now = std::make_shared<RenderLayerHierarchy>(*before);
            std::vector<RenderLayerHierarchy*> nodes;
            collect(collect, *now, nodes);
            std::vector<std::uint32_t> changed;
            for (std::size_t edits = pick(4) + 1; edits > 0; --edits) {
                const std::size_t at = 1 + pick(nodes.size() - 1);
                RenderLayer& record = nodes[at]->layer;
                switch (pick(6)) {
                case 0:
                    record.position.x += within(-9, 9);
                    break;
                case 1:
                    record.size = {within(2, 80), within(2, 60)};
                    break;
                case 2:
                    record.rotation.z = pick(2) == 0 ? 0.0 : within(-60, 60);
                    break;
                case 3:
                    record.anchor = {within(0, 1), within(0, 1)};
                    break;
                case 4:
                    record.path.reset();
                    break;
                default:
                    break; // named, yet as it was
                }
                changed.push_back(static_cast<std::uint32_t>(at));
            }
            std::ranges::sort(changed);
            changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
            const std::string context = "run " + std::to_string(run) + " step " + std::to_string(step);
            auto made = std::make_unique<KRLayerTree>(now, screen, *earlier, changed);
            expectSame(*made, KRLayerTree(now, screen), context);
            if (::testing::Test::HasFailure()) {
                return;
            }
            before = now;
            earlier = std::move(made);
        }
        // Another shape, or another screen: laid out whole.
        auto other = std::make_shared<RenderLayerHierarchy>(*before);
        other->sublayers.pop_back();
        expectSame(KRLayerTree(other, screen, *earlier, {}), KRLayerTree(other, screen), "shape");
        expectSame(KRLayerTree(before, {100.0, 100.0}, *earlier, {}), KRLayerTree(before, {100.0, 100.0}),
                   "screen");
    }
}

} // namespace
} // namespace kelvo::viewforge
