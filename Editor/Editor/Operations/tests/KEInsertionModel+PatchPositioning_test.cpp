#include "Operations/KEInsertionModel.h"

#include "GraphCore/KEPatchLayoutCoordinator.h"
#include "Operations/tests/KEOperationsTestSupport.h"

#include "Model/KEPatchEditorData.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace keoperationstest;

struct Node {
    KERect frame;
    bool comment = false;
};

class FakeNodeLayout final : public KEPatchNodeLayout {
  public:
    explicit FakeNodeLayout(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}
    KERect anyPatchRectIntersectingRect(const KERect& rect, bool skipComments) const override {
        for (const Node& node : nodes_) {
            const KERect& f = node.frame;
            const bool intersects =
                rect.origin.x < f.origin.x + f.size.width && f.origin.x < rect.origin.x + rect.size.width &&
                rect.origin.y < f.origin.y + f.size.height && f.origin.y < rect.origin.y + rect.size.height;
            if (intersects && !(skipComments && node.comment)) {
                return f;
            }
        }
        return KERect{};
    }

  private:
    std::vector<Node> nodes_;
};

// A graph scrolled by `origin`, with a 7 by 14 grid and nodes 70 by 28 points unless said otherwise.
class FakeCoordinator final : public KEPatchLayoutCoordinator {
  public:
    FakeCoordinator(std::vector<Node> nodes, KEPoint origin = {}, std::map<std::uint64_t, KESize> sizes = {})
        : layout_(std::make_shared<FakeNodeLayout>(std::move(nodes))), origin_(origin),
          sizes_(std::move(sizes)) {}

    std::shared_ptr<const KEPatchNodeLayout> currentLayout() const override { return layout_; }
    KEPoint convertFromContentPoint(KEPoint p) const override {
        return {p.x * 7 - origin_.x, p.y * 14 - origin_.y};
    }
    KEPoint convertToContentPoint(KEPoint p) const override {
        return {(p.x + origin_.x) / 7, (p.y + origin_.y) / 14};
    }
    KESize sizeForPatchModel(const KEPatchModel& patch) const override {
        const auto found = sizes_.find(patch.identifier());
        return found == sizes_.end() ? KESize{70, 28} : found->second;
    }
    KESize graphGrid() const override { return {7, 14}; }

  private:
    std::shared_ptr<const KEPatchNodeLayout> layout_;
    KEPoint origin_;
    std::map<std::uint64_t, KESize> sizes_;
};

KEPatchModelRef at(std::uint64_t identifier, KEPoint position) {
    return makePatch({.identifier = identifier, .editorData = editorDataWith(0, position)});
}

struct PlacementRow {
    const char* name;
    std::vector<Node> nodes;
    KEPoint start;
    std::map<std::uint64_t, KESize> sizes;
    std::vector<KEPoint> expected; // of patches 10, 20 and 30
};

TEST(KEInsertionModelPatchPositioning, PlacesNewPatchesInARowBelowWhatTheyOverlap) {
    const PlacementRow rows[] = {
        {"an empty area", {}, {10, 5}, {}, {{10, 5}, {21, 5}, {32, 5}}},
        {"a starting point between cells", {}, {9.5, 4.4}, {}, {{10, 4}, {21, 4}, {32, 4}}},
        {"wider nodes", {}, {0, 0}, {{10, {140, 28}}}, {{0, 0}, {21, 0}, {32, 0}}},
        // The node covers view points 70..170 by 70..120: the first patch goes to y 121 points, 8.64 cells,
        // rounded to 9; the next ones start on that row and clear the node.
        {"a node under the starting point",
         {{{{70, 70}, {100, 50}}}},
         {10, 5},
         {},
         {{10, 9}, {21, 9}, {32, 9}}},
        {"a comment under the starting point",
         {{{{70, 70}, {100, 50}}, true}},
         {10, 5},
         {},
         {{10, 5}, {21, 5}, {32, 5}}},
        {"two stacked nodes",
         {{{{70, 70}, {100, 50}}}, {{{60, 110}, {20, 40}}}},
         {10, 5},
         {},
         {{10, 11}, {21, 11}, {32, 11}}},
    };
    const KEPatchModelRef patch = currentPatch({at(10, {}), at(20, {}), at(30, {}), at(40, {3, 3})});
    for (const PlacementRow& row : rows) {
        SCOPED_TRACE(row.name);
        const FakeCoordinator coordinator(row.nodes, {}, row.sizes);
        const KEInsertionModelRef start = KEInsertionModel::modelWithPatch(
            patch, {{1, KEValue::valueWithFloat(1)}}, KEEditorFocus::graphPatch(10),
            KEIdentifierList{10, 99, 20, 30}, nullptr);
        const KEInsertionModelRef placed =
            start->positionPatchesUsingStartingInsertionPoint(row.start, coordinator);
        expectSameModel(placed, KEInsertionModel::modelWithPatch(
                                    currentPatch({at(10, row.expected[0]), at(20, row.expected[1]),
                                                  at(30, row.expected[2]), at(40, {3, 3})}),
                                    start->values(), start->focus(), KEIdentifierList{}, nullptr));
    }
}

TEST(KEInsertionModelPatchPositioning, ConvertsThroughTheScrolledView) {
    const FakeCoordinator coordinator({{{{0, 0}, {100, 50}}}}, {70, 70});
    const KEInsertionModelRef start =
        startingModel(currentPatch({at(10, {})}))->insertionModelWithPatchesToLayout(KEIdentifierList{10});
    // Cell (10, 5) is view point (0, 0) here, under the node: down to view y 51, cell (51 + 70) / 14 = 8.64.
    const KEInsertionModelRef placed =
        start->positionPatchesUsingStartingInsertionPoint({10, 5}, coordinator);
    EXPECT_EQ(placed->patch()->findPatchWithIdentifier(10)->editorData()->position(), (KEPoint{10, 9}));
}

TEST(KEInsertionModelPatchPositioning, NothingToLayOutAnswersTheSameModel) {
    const FakeCoordinator coordinator({});
    const KEInsertionModelRef none = startingModel(currentPatch({at(10, {})}));
    EXPECT_EQ(none->positionPatchesUsingStartingInsertionPoint({1, 1}, coordinator), none);
    const KEInsertionModelRef empty = none->insertionModelWithPatchesToLayout(KEIdentifierList{});
    EXPECT_EQ(empty->positionPatchesUsingStartingInsertionPoint({1, 1}, coordinator), empty);
}

// ======== Patches an edit placed itself

KEPatchModelRef layerAt(std::uint64_t identifier, KEPoint position) {
    return makePatch(
        {.identifier = identifier, .type = KEPatchType::Layer, .editorData = editorDataWith(0, position)});
}

struct AddedRow {
    const char* name;
    std::vector<Node> nodes;
    KEPatchList added;
    KEConnectionList connections;
    std::map<std::uint64_t, KEPoint> expected; // of every patch of the result
};

TEST(KEInsertionModelPatchPositioning, PatchesAnEditPlacedMoveDownClearOfTheGraph) {
    // Nodes are 70 by 28 points (10 by 2 cells); a node in the way is left 1 point above the patch's new
    // top, which rounds to the row of its bottom edge.
    const AddedRow rows[] = {
        {"an added patch over a node goes below it; an old one and a new layer stay",
         {{{{0, 0}, {70, 28}}}},
         {at(10, {0, 0}), layerAt(30, {0, 0})},
         {},
         {{10, {0, 2}}, {30, {0, 0}}, {40, {0, 0}}}},
        {"patches wired to each other move together",
         {{{{196, 0}, {70, 28}}}},
         {at(10, {0, 0}), at(20, {28, 0})},
         {connect(101, 10, 201, 20)},
         {{10, {0, 2}}, {20, {28, 2}}, {40, {0, 0}}}},
        {"patches not wired to each other move each alone",
         {{{{196, 0}, {70, 28}}}},
         {at(10, {0, 0}), at(20, {28, 0})},
         {},
         {{10, {0, 0}}, {20, {28, 2}}, {40, {0, 0}}}},
        {"a later patch keeps clear of an earlier one",
         {},
         {at(10, {0, 0}), at(20, {5, 0})},
         {},
         {{10, {0, 0}}, {20, {5, 2}}, {40, {0, 0}}}},
        {"below one node and then the next",
         {{{{0, 0}, {70, 28}}}, {{{0, 28}, {70, 42}}}},
         {at(10, {0, 0})},
         {},
         {{10, {0, 5}}, {40, {0, 0}}}},
        {"a comment does not push",
         {{{{0, 0}, {70, 28}}, true}},
         {at(10, {0, 0})},
         {},
         {{10, {0, 0}}, {40, {0, 0}}}},
    };
    const KEPatchModelRef before = currentPatch({at(40, {0, 0})});
    for (const AddedRow& row : rows) {
        SCOPED_TRACE(row.name);
        const FakeCoordinator coordinator(row.nodes);
        KEPatchList subpatches{at(40, {0, 0})};
        subpatches.insert(subpatches.end(), row.added.begin(), row.added.end());
        const KEInsertionModelRef edited = KEInsertionModel::modelWithPatch(
            currentPatch(subpatches, row.connections), {{1, KEValue::valueWithFloat(1)}},
            KEEditorFocus::graphPatch(10), std::nullopt, nullptr);
        const KEInsertionModelRef placed = edited->placePatchesAddedSincePatch(*before, {0, 0}, coordinator);
        ASSERT_TRUE(placed && placed->patch());
        EXPECT_EQ(placed->values(), edited->values());
        EXPECT_TRUE(KEEditorFocus::isEqual(placed->focus(), edited->focus()));
        EXPECT_EQ(placed->patch()->connections(), row.connections);
        std::map<std::uint64_t, KEPoint> positions;
        for (const KEPatchModelRef& patch : placed->patch()->subpatches()) {
            positions[patch->identifier()] = patch->position();
        }
        EXPECT_EQ(positions, row.expected);
    }
}

TEST(KEInsertionModelPatchPositioning, PatchesToLayOutKeepClearOfThePatchesTheEditPlaced) {
    const FakeCoordinator coordinator({});
    const KEPatchModelRef before = currentPatch({});
    const KEInsertionModelRef edited = startingModel(currentPatch({at(10, {0, 0}), at(20, {})}))
                                           ->insertionModelWithPatchesToLayout(KEIdentifierList{20});
    const KEInsertionModelRef placed = edited->placePatchesAddedSincePatch(*before, {0, 0}, coordinator);
    EXPECT_EQ(placed->patch()->findPatchWithIdentifier(10)->position(), (KEPoint{0, 0}));
    EXPECT_EQ(placed->patch()->findPatchWithIdentifier(20)->position(), (KEPoint{0, 2}));
    ASSERT_TRUE(placed->patchesToLayout());
    EXPECT_TRUE(placed->patchesToLayout()->empty());
}

TEST(KEInsertionModelPatchPositioning, AnEditThatAddsNothingOrMovesNothingAnswersTheSameModel) {
    const FakeCoordinator coordinator(std::vector<Node>{{{{0, 0}, {70, 28}}}});
    const KEPatchModelRef before = currentPatch({at(40, {0, 0})});
    const KEInsertionModelRef unchanged = startingModel(before);
    EXPECT_EQ(unchanged->placePatchesAddedSincePatch(*before, {0, 0}, coordinator), unchanged);
    const KEInsertionModelRef clear = startingModel(currentPatch({at(40, {0, 0}), at(10, {20, 0})}));
    EXPECT_EQ(clear->placePatchesAddedSincePatch(*before, {0, 0}, coordinator), clear);
}

} // namespace
