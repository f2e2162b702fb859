#include "Model/KEEditorFocus.h"

#include "Model/KEPatchModel.h"
#include "Model/tests/KEModelTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace kemodeltest;
using R = KEEditorResponder;
using T = KEEditorFocusTarget;

TEST(KEEditorFocus, Constructors) {
    const struct {
        const char* name;
        KEEditorFocusRef focus;
        KEEditorResponder responder;
        KEEditorFocusTarget target;
        KEIdentifierList patches;
        std::uint64_t port;
        std::uint64_t subport;
        std::optional<std::uint64_t> state;
    } cases[] = {
        {"viewer", KEEditorFocus::viewer(), R::Viewer, T::None, {}, 0, KENotFound, {}},
        {"graph", KEEditorFocus::graph(), R::Graph, T::None, {}, 0, KENotFound, {}},
        {"canvas", KEEditorFocus::canvas(), R::Canvas, T::None, {}, 0, KENotFound, {}},
        {"canvas state", KEEditorFocus::canvasState(9), R::Canvas, T::None, {}, 0, KENotFound, 9},
        {"graph patches",
         KEEditorFocus::graphPatches({3, 2}),
         R::Graph,
         T::Patches,
         {3, 2},
         0,
         KENotFound,
         {}},
        {"graph patch", KEEditorFocus::graphPatch(3), R::Graph, T::Patches, {3}, 0, KENotFound, {}},
        {"graph title", KEEditorFocus::graphPatchTitle(3), R::Graph, T::PatchTitle, {3}, 0, KENotFound, {}},
        {"graph input", KEEditorFocus::graphPort(4, 3, true), R::Graph, T::InputPort, {3}, 4, KENotFound, {}},
        {"graph output",
         KEEditorFocus::graphPort(4, 3, false),
         R::Graph,
         T::OutputPort,
         {3},
         4,
         KENotFound,
         {}},
        {"graph value", KEEditorFocus::graphPortValue(4, 3), R::Graph, T::PortValue, {3}, 4, KENotFound, {}},
        {"graph component", KEEditorFocus::graphSubportValue(1, 4, 3), R::Graph, T::PortValue, {3}, 4, 1, {}},
        {"graph search", KEEditorFocus::graphSearch(), R::Graph, T::SearchField, {}, 0, KENotFound, {}},
        {"layers", KEEditorFocus::layerPatches({5}), R::LayerHierarchy, T::Patches, {5}, 0, KENotFound, {}},
        {"layer", KEEditorFocus::layerPatch(5), R::LayerHierarchy, T::Patches, {5}, 0, KENotFound, {}},
        {"layer in state",
         KEEditorFocus::layerPatch(5, 9),
         R::LayerHierarchy,
         T::Patches,
         {5},
         0,
         KENotFound,
         9},
        {"no layers in state", KEEditorFocus::layerPatches({}, 9), R::Canvas, T::None, {}, 0, KENotFound, 9},
        {"layer preview",
         KEEditorFocus::layerPreview(5),
         R::LayerHierarchy,
         T::LayerPreview,
         {5},
         0,
         KENotFound,
         {}},
        {"layer title",
         KEEditorFocus::layerPatchTitle(5),
         R::LayerHierarchy,
         T::PatchTitle,
         {5},
         0,
         KENotFound,
         {}},
        {"layer value",
         KEEditorFocus::layerPortValue(6, 5),
         R::LayerHierarchy,
         T::PortValue,
         {5},
         6,
         KENotFound,
         {}},
        {"layer component",
         KEEditorFocus::layerSubportValue(2, 6, 5),
         R::LayerHierarchy,
         T::PortValue,
         {5},
         6,
         2,
         {}},
        {"canvas value",
         KEEditorFocus::canvasPortValue(6, 5),
         R::Canvas,
         T::PortValue,
         {5},
         6,
         KENotFound,
         {}},
        {"canvas value in state",
         KEEditorFocus::canvasPortValue(6, 5, 9),
         R::Canvas,
         T::PortValue,
         {5},
         6,
         KENotFound,
         9},
        {"canvas component",
         KEEditorFocus::canvasSubportValue(3, 6, 5),
         R::Canvas,
         T::PortValue,
         {5},
         6,
         3,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.focus->responder(), c.responder);
        EXPECT_EQ(c.focus->target(), c.target);
        EXPECT_EQ(c.focus->selectedPatches(), c.patches);
        EXPECT_EQ(c.focus->selectedPort(), c.port);
        EXPECT_EQ(c.focus->selectedSubport(), c.subport);
        EXPECT_EQ(c.focus->selectedCanvasState(), c.state);
    }
}

TEST(KEEditorFocus, SharedValues) {
    EXPECT_EQ(KEEditorFocus::graphPatches({}), KEEditorFocus::graph());
    EXPECT_EQ(KEEditorFocus::layerPatches(KEIdentifierList{}), KEEditorFocus::canvas());
    EXPECT_EQ(KEEditorFocus::viewer(), KEEditorFocus::viewer());
    // Made once even when first asked for from several threads.
    KEEditorFocusRef seen[4];
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        threads.emplace_back([&slot] { slot = KEEditorFocus::canvas(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& focus : seen) {
        EXPECT_EQ(focus, KEEditorFocus::canvas());
    }
}

TEST(KEEditorFocus, Queries) {
    const auto title = KEEditorFocus::graphPatchTitle(3);
    const auto selected = KEEditorFocus::graphPatches({3, 4});
    EXPECT_FALSE(title->patchSelected(3));
    EXPECT_TRUE(title->editingPatchTitle(3));
    EXPECT_TRUE(selected->patchSelected(4));
    EXPECT_FALSE(selected->editingPatchTitle(3));
    EXPECT_TRUE(selected->containsPatch(4));
    EXPECT_FALSE(selected->containsPatch(5));
    EXPECT_EQ(selected->selectedPatch(), 3u);
    EXPECT_EQ(KEEditorFocus::graph()->selectedPatch(), 0u);
    EXPECT_EQ(NSStringFromKEEditorResponder(R::LayerHierarchy), "LayerHierarchy");
    EXPECT_EQ(NSStringFromKEEditorResponder(static_cast<R>(4)), std::nullopt);
    EXPECT_EQ(selected->description(),
              "<KEEditorFocus responder:1, target:1, selectedPatches:(3, 4), selectedPort:0>");
}

TEST(KEEditorFocus, Equality) {
    const struct {
        const char* name;
        KEEditorFocusRef a;
        KEEditorFocusRef b;
        bool equal;
    } cases[] = {
        {"equal lists in different objects", KEEditorFocus::graphPatches({1, 2}),
         KEEditorFocus::graphPatches({1, 2}), true},
        {"list order", KEEditorFocus::graphPatches({1, 2}), KEEditorFocus::graphPatches({2, 1}), false},
        {"canvas states", KEEditorFocus::canvasState(1), KEEditorFocus::canvasState(2), false},
        {"a state or none", KEEditorFocus::canvasState(0), KEEditorFocus::canvas(), false},
        {"responders", KEEditorFocus::layerPatch(1), KEEditorFocus::graphPatch(1), false},
        {"targets", KEEditorFocus::graphPatchTitle(1), KEEditorFocus::graphPatch(1), false},
        {"ports", KEEditorFocus::graphPortValue(1, 2), KEEditorFocus::graphPortValue(3, 2), false},
        {"components", KEEditorFocus::graphSubportValue(0, 1, 2), KEEditorFocus::graphPortValue(1, 2), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a->isEqualToEditorFocus(*c.b), c.equal) << c.name;
        EXPECT_EQ(KEEditorFocus::isEqual(c.b, c.a), c.equal) << c.name;
    }
}

TEST(KEEditorFocus, ChangedCopies) {
    const auto layerFocus = KEEditorFocus::layerPortValue(6, 5);
    const auto none = layerFocus->focusWithPatches({});
    EXPECT_EQ(none->responder(), R::LayerHierarchy);
    EXPECT_EQ(none->target(), T::None);
    const auto some = layerFocus->focusWithPatches({7});
    EXPECT_EQ(some->target(), T::Patches);
    EXPECT_EQ(some->selectedPort(), 0u);
    EXPECT_EQ(some->selectedSubport(), KENotFound);

    const auto inState = KEEditorFocus::canvasPortValue(6, 5, 9);
    EXPECT_EQ(inState->hackAddCanvasStateIfNoneSelected(3), inState);
    EXPECT_EQ(layerFocus->hackAddCanvasStateIfNoneSelected(3)->selectedCanvasState(), 3u);
    const auto graphFocus = inState->hackChangeCanvasToGraphResponder();
    EXPECT_EQ(graphFocus->responder(), R::Graph);
    EXPECT_EQ(graphFocus->target(), T::PortValue);
    EXPECT_EQ(graphFocus->selectedPort(), 6u);
    EXPECT_EQ(graphFocus->selectedCanvasState(), std::nullopt);
}

TEST(KEEditorFocusSelection, TypesAndGrouping) {
    const auto current = makePatch({
        .identifier = 1,
        .subpatches = {makePatch({.identifier = 10}), makePatch({.identifier = 11}),
                       makePatch({.identifier = 20, .type = KEPatchType::Layer}),
                       makePatch({.identifier = 21, .type = KEPatchType::Layer}),
                       makePatch({.identifier = 30,
                                  .prototype = "builtin.layer.combiner",
                                  .editorData = editorDataWith(20)})},
    });
    using S = KEEditorSelectionType;
    const struct {
        const char* name;
        KEIdentifierList selection;
        KEEditorSelectionType type;
        bool canGroup;
        bool canGroupPatches;
        bool canGroupLayers;
    } cases[] = {
        {"nothing", {}, S::None, true, false, false},
        {"patches", {10, 11}, S::Patches, true, true, false},
        {"layers", {20, 21}, S::Layers, true, false, true},
        {"two layers and a patch", {20, 21, 10}, S::Mixed, true, false, false},
        {"not a subpatch", {99}, S::Mixed, true, false, false},
        {"combiner without its layer", {30}, S::Patches, false, false, false},
        {"combiner with its layer", {30, 20}, S::Mixed, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto focus = KEEditorFocus::graphPatches(c.selection);
        EXPECT_EQ(KEEditorFocus::selectionTypeForPatchSelection(c.selection, *current), c.type);
        EXPECT_EQ(focus->selectionTypeInCurrentPatch(*current), c.type);
        EXPECT_EQ(focus->selectionCanBeGroupedInCurrentPatch(*current), c.canGroup);
        EXPECT_EQ(focus->selectionCanGroupPatchesInCurrentPatch(*current), c.canGroupPatches);
        EXPECT_EQ(focus->selectionCanGroupLayersInCurrentPatch(*current), c.canGroupLayers);
    }
}

} // namespace
