// The graph surface's new patches for a layer (interactions, input and output bindings), on a real editor.

#include "KEGraphEditingFixture.h"

#include "GraphCore/KEGraphPlacement.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

using kegraphtest::GraphEditingTest;

namespace {

class GraphLayerPatchesTest : public GraphEditingTest {
  protected:
    KEPatchModelRef firstLayer() const {
        for (const KEPatchModelRef& patch : editor_->root()->subpatches()) {
            if (patch->isLayer()) {
                return patch;
            }
        }
        ADD_FAILURE() << "no layer";
        return nullptr;
    }
    KEIdentifierList subpatchIds() const {
        KEIdentifierList ids;
        for (const KEPatchModelRef& patch : editor_->root()->subpatches()) {
            ids.push_back(patch->identifier());
        }
        return ids;
    }
    // The subpatches of the root that `before` lacked.
    KEIdentifierList added(const KEIdentifierList& before) const {
        KEIdentifierList ids;
        for (std::uint64_t id : subpatchIds()) {
            if (std::ranges::find(before, id) == before.end()) {
                ids.push_back(id);
            }
        }
        return ids;
    }
    bool feeds(std::uint64_t fromPatch, std::uint64_t toPort) const {
        return std::ranges::any_of(editor_->root()->connections(), [&](const KEConnectionModel& c) {
            return c.fromPatch() == fromPatch && c.toPort() == toPort;
        });
    }
    KEPortModelRef inputOfType(const KEPatchModel& patch, KEValueType type) const {
        for (const KEPortModelRef& input : patch.inputs()) {
            if (input->typeInfo() && input->typeInfo()->type() == type &&
                std::ranges::none_of(editor_->root()->connections(),
                                     [&](const KEConnectionModel& c) { return c.toPort() == input->identifier(); })) {
                return input;
            }
        }
        return nullptr;
    }
};

// Every interaction is one undo step. The new patch of the interaction's prototype is focused (with the
// binding patches a scroll or swipe adds); tap and hover go to the centre, long press and double tap beside
// the interaction patch that feeds them there, scroll and swipe to the centre with the binding of the
// layer's position that they drive. All but scroll and swipe feed the selected input.
TEST_F(GraphLayerPatchesTest, EachInteractionIsOneStepFocusedAtTheCentreAndFeedsTheSelectedInput) {
    struct Row {
        const char* prototype;
        std::int64_t component;
        std::size_t made;
        double right;
        bool feedsSelected;
    };
    const Row rows[] = {
        {"builtin.layer.interaction", -1, 1, 0, true}, {"builtin.layer.hover", -1, 1, 0, true},
        {"lattix.longPress", -1, 2, 28, true},         {"lattix.doubleTap", -1, 2, 28, true},
        {"lattix.scroll", 1, 3, 0, false},             {"lattix.kineticSwitch", 0, 3, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.prototype);
        openShown("tap_button");
        const KEPatchModelRef layer = firstLayer();
        ASSERT_TRUE(layer);
        const KEIdentifierList before = subpatchIds();
        const KEPatchModelRef taps = editor_->root()->findPatchWithIdentifier(id("#TEST_taps"));
        const std::uint64_t input = taps->inputs().back()->identifier();
        editor_->focusGraphPort(input, true);
        const KEPoint centre = surface()->centerInsertionPoint();

        // Through the editor, which hands it to the graph.
        editor_->addLayerInteraction(layer->identifier(), row.prototype, row.component);
        settle();
        const KEIdentifierList made = added(before);
        ASSERT_EQ(made.size(), row.made);
        const auto main = std::ranges::find_if(made, [&](std::uint64_t identifier) {
            return editor_->root()->findPatchWithIdentifier(identifier)->prototype() == row.prototype;
        });
        ASSERT_NE(main, made.end()) << "the library's patch is among the new ones";
        const KEIdentifierList selected = selection();
        EXPECT_NE(std::ranges::find(selected, *main), selected.end()) << "the new patch is focused";
        EXPECT_TRUE(std::ranges::all_of(selected, [&](std::uint64_t identifier) {
            return std::ranges::find(made, identifier) != made.end();
        })) << "and nothing but new patches";
        EXPECT_EQ(positionOf(*main), (KEPoint{centre.x + row.right, centre.y}));
        EXPECT_EQ(feeds(*main, input), row.feedsSelected);
        editor_->undo();
        settle();
        EXPECT_TRUE(added(before).empty());
        EXPECT_FALSE(undoManager()->canUndo());
        TearDown();
        SetUp();
    }
}

// Each interaction starts at the same centre: a later one goes down below the nodes an earlier one left
// there, the patches it makes still side by side, and none of them overlaps a node of another.
TEST_F(GraphLayerPatchesTest, InteractionsOneAfterAnotherArePlacedApart) {
    openShown("tap_button");
    const KEPatchModelRef layer = firstLayer();
    ASSERT_TRUE(layer);
    editor_->focusGraph();
    std::vector<KEIdentifierList> made;
    for (const char* prototype : {"lattix.kineticSwitch", "builtin.layer.interaction", "lattix.longPress"}) {
        SCOPED_TRACE(prototype);
        const KEIdentifierList before = subpatchIds();
        editor_->addLayerInteraction(layer->identifier(), prototype,
                                     std::string_view(prototype) == "lattix.kineticSwitch" ? 0 : -1);
        layOut(); // the graph as laid out is what the next one keeps clear of
        made.push_back(added(before));
        ASSERT_FALSE(made.back().empty());
    }
    // The long press still stands 28 cells right of the interaction patch that feeds it, on its row.
    ASSERT_EQ(made[2].size(), 2u);
    const KEPoint first = positionOf(made[2][0]);
    const KEPoint second = positionOf(made[2][1]);
    EXPECT_EQ(std::abs(second.x - first.x), 28.0);
    EXPECT_EQ(second.y, first.y);
    EXPECT_GT(positionOf(made[1].front()).y, positionOf(made[0].front()).y);
    EXPECT_GT(first.y, positionOf(made[1].front()).y);
    const KEGraphLayoutSnapshot& snapshot = *surface()->editorView()->hostView()->snapshot();
    std::vector<std::pair<std::uint64_t, KERect>> frames;
    for (const KEPatchModelRef& patch : editor_->root()->subpatches()) {
        if (const auto frame = snapshot.frameOfPatch(patch->identifier())) {
            frames.emplace_back(patch->identifier(), *frame);
        }
    }
    for (const KEIdentifierList& group : made) {
        for (const std::uint64_t patch : group) {
            const auto mine = std::ranges::find(frames, patch, &std::pair<std::uint64_t, KERect>::first);
            if (mine == frames.end()) {
                continue; // a hidden patch has no node
            }
            // (Within one interaction the patches keep the places it gives them.)
            for (const auto& [other, frame] : frames) {
                EXPECT_TRUE(std::ranges::find(group, other) != group.end() ||
                            !KERectsIntersect(mine->second, frame))
                    << patch << " overlaps " << other;
            }
        }
    }
}

TEST_F(GraphLayerPatchesTest, NothingIsMadeForWhatIsNotALayerOfTheCurrentPatchOrForAnUnknownInteraction) {
    openShown("tap_button");
    const KEPatchModelRef before = editor_->root();
    surface()->addLayerInteraction(id("#TEST_taps"), "builtin.layer.interaction", -1);
    surface()->addLayerInteraction(999999, "builtin.layer.interaction", -1);
    surface()->addLayerInteraction(firstLayer()->identifier(), "no.such.interaction", -1);
    surface()->addLayerInteraction(firstLayer()->identifier(), "lattix.scroll", -1);
    const KEPatchModelRef notALayer = editor_->root()->findPatchWithIdentifier(id("#TEST_taps"));
    surface()->addLayerBindingForPort(notALayer->inputs().front(), notALayer);
    settle();
    EXPECT_EQ(editor_->root(), before);
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(GraphLayerPatchesTest, ABindingOfAWholeInputOrOfOneComponentIsFedByTheSelectedOutput) {
    for (const bool component : {false, true}) {
        SCOPED_TRACE(component ? "one component" : "whole input");
        openShown("tap_button");
        const KEPatchModelRef layer = firstLayer();
        ASSERT_TRUE(layer);
        const KEPortModelRef input = inputOfType(*layer, component ? KEValueType::Vec2 : KEValueType::Float);
        ASSERT_TRUE(input);
        const KEPatchModelRef taps = editor_->root()->findPatchWithIdentifier(id("#TEST_taps"));
        const std::uint64_t output = taps->outputs().front()->identifier();
        editor_->focusGraphPort(output, false);
        events_.clear();
        const KEIdentifierList before = subpatchIds();

        if (component) {
            surface()->addLayerBindingForPort(input, 1, layer);
        } else {
            surface()->addLayerBindingForPort(input, layer);
        }
        settle();
        // The input is fed through a new binding patch that the selected output feeds.
        const KEConnectionList& connections = editor_->root()->connections();
        const auto into = std::ranges::find_if(connections, [&](const KEConnectionModel& c) { return c.toPort() == input->identifier(); });
        ASSERT_NE(into, connections.end());
        const KEIdentifierList made = added(before);
        ASSERT_FALSE(made.empty());
        EXPECT_TRUE(std::ranges::any_of(made, [&](std::uint64_t patch) {
            return std::ranges::any_of(connections, [&](const KEConnectionModel& c) {
                return c.fromPort() == output && c.toPatch() == patch;
            });
        })) << "the selected output feeds a new patch";
        EXPECT_EQ(std::ranges::count_if(events_, [](const auto& e) { return e.name == "layerBindingCreated"; }), 1);
        editor_->undo();
        settle();
        EXPECT_TRUE(added(before).empty());
        EXPECT_FALSE(undoManager()->canUndo());
        TearDown();
        SetUp();
    }
}

TEST_F(GraphLayerPatchesTest, AnOutputBindingShowsALayerOutputInTheGraphFeedingTheSelectedInputAsOneStep) {
    openShown("tap_button");
    // The examples' layers have no outputs: the test gives one a number output.
    KEPatchModelRef layer = firstLayer();
    ASSERT_TRUE(layer);
    const KEPortModelRef number = inputOfType(*layer, KEValueType::Float);
    ASSERT_TRUE(number);
    const KEPortModelRef output =
        KEPortModel::modelWithName("Measured", 987654321, 0, number->typeInfo(), number->defaultValue(), nullptr);
    {
        const KEInsertionModelRef model = editor_->currentPatchInsertionModel();
        KEPatchList subpatches = model->patch()->subpatches();
        for (KEPatchModelRef& subpatch : subpatches) {
            if (subpatch->identifier() == layer->identifier()) {
                subpatch = subpatch->modelWithOutputs({output});
            }
        }
        editor_->insertInsertionModel(model->insertionModelWithPatch(model->patch()->modelWithSubpatches(subpatches)));
        settle();
        undoManager()->removeAllActions();
        layer = editor_->root()->findPatchWithIdentifier(layer->identifier());
    }
    const KEPatchModelRef taps = editor_->root()->findPatchWithIdentifier(id("#TEST_taps"));
    const std::uint64_t input = taps->inputs().back()->identifier();
    editor_->focusGraphPort(input, true);
    const KEIdentifierList before = subpatchIds();

    surface()->addOutputBindingForPort(output, layer);
    settle();
    const KEIdentifierList made = added(before);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(editor_->root()->findPatchWithIdentifier(made.front())->prototype(), "builtin.layer.outputBinding");
    EXPECT_TRUE(std::ranges::any_of(editor_->root()->connections(), [&](const KEConnectionModel& c) {
        return c.fromPort() == output->identifier() && c.toPatch() == made.front();
    })) << "the layer's output feeds it";
    EXPECT_TRUE(feeds(made.front(), input)) << "it feeds the selected input";
    EXPECT_EQ(selection(), made);
    editor_->undo();
    settle();
    EXPECT_TRUE(added(before).empty());
    EXPECT_FALSE(undoManager()->canUndo());
}

} // namespace
