#include "Canvas/KECanvasSelection.h"

#include "Model/tests/KEModelTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace kemodeltest;
using Mode = KECanvasDragSelectionMode;
using List = std::optional<KEIdentifierList>;

constexpr std::uint64_t A = 1, B = 2, G = 3, C = 4, M = 5, Inner = 99;
constexpr std::uint64_t kShift = KECanvasModifierFlag::Shift;
constexpr std::uint64_t kCommand = KECanvasModifierFlag::Command;

// The root holds layers A and B, group G with child C, and the macro layer M (a plain layer carrying a
// layer tree of its own, whose inner layer Inner is no subpatch of the root).
KEPatchModelRef makeRoot() {
    const auto layerPatch = [](std::uint64_t identifier, KELayerHierarchyModelRef tree = nullptr) {
        return makePatch(
            {.identifier = identifier, .type = KEPatchType::Layer, .layerHierarchy = tree, .builtin = 7000});
    };
    return makePatch({.identifier = 1000,
                      .subpatches = {layerPatch(A), layerPatch(B), layerPatch(G), layerPatch(C),
                                     layerPatch(M, layer(0, {layer(Inner)}))},
                      .layerHierarchy = layer(0, {layer(A), layer(B), layer(G, {layer(C)}), layer(M)})});
}

KECanvasHitTestChain chain(std::initializer_list<std::uint64_t> layers) {
    KECanvasHitTestChain results;
    for (const std::uint64_t layerId : layers) {
        results.push_back({.layerId = layerId});
    }
    return results;
}

struct Gesture {
    std::uint64_t selectionState = 7;
    std::uint64_t activeState = 7;
    std::uint64_t modifiers = 0;
    KEIdentifierList selection{};
    std::uint64_t parent = 0;
};

// Built by a function rather than designated initializers, which trip a false "may be used uninitialized"
// in optimized builds of these tables.
Gesture gesture(KEIdentifierList selection, std::uint64_t modifiers = 0, std::uint64_t parent = 0,
                std::uint64_t selectionState = 7) {
    Gesture made;
    made.selectionState = selectionState;
    made.modifiers = modifiers;
    made.selection = std::move(selection);
    made.parent = parent;
    return made;
}

KECanvasSelection startGesture(const Gesture& gesture) {
    return KECanvasSelection::newWithSelectionState(gesture.selectionState, gesture.activeState,
                                                    gesture.modifiers, gesture.selection, gesture.parent,
                                                    makeRoot());
}

// The three answers a gesture without rubber band can give: mouse down, the first drag, a click instead.
struct Expected {
    bool drag;
    bool move;
    List focusOnDown;
    Mode modeOnDrag;
    List focusOnDrag;
    KECanvasSelectionModel click;
};

KECanvasSelectionModel clickModel(bool pop, std::uint64_t promote, List focus) {
    return KECanvasSelectionModel::newWithShouldPopSelectionParent(pop, false, false, Mode::Plain, promote,
                                                                   std::move(focus), 7);
}

TEST(KECanvasSelection, PhasesOfAGestureByWhatWasHit) {
    struct Row {
        const char* name;
        Gesture gesture;
        KECanvasHitTestChain hit;
        Expected expected;
    };
    const Row rows[] = {
        {"empty canvas at the top level clears and pops",
         gesture({A}),
         {},
         {true, false, KEIdentifierList{}, Mode::Plain, std::nullopt, clickModel(true, 0, std::nullopt)}},
        {"empty canvas with Shift keeps the selection",
         gesture({A}, kShift),
         {},
         {true, false, std::nullopt, Mode::Shift, std::nullopt, clickModel(true, 0, std::nullopt)}},
        {"empty canvas with Command: rubber band mode 1",
         gesture({A}, kCommand),
         {},
         {true, false, std::nullopt, Mode::Command, std::nullopt, clickModel(true, 0, std::nullopt)}},
        {"an unselected layer is selected at once",
         gesture({B}),
         chain({A}),
         {false, true, KEIdentifierList{A}, Mode::Plain, std::nullopt, {}}},
        {"Shift on an unselected layer adds it",
         gesture({B}, kShift),
         chain({A}),
         {false, true, KEIdentifierList{B, A}, Mode::Plain, std::nullopt, {}}},
        {"Shift on a selected layer keeps the selection until the click",
         gesture({A, B}, kShift),
         chain({A}),
         {false, true, std::nullopt, Mode::Plain, KEIdentifierList{A, B},
          clickModel(false, 0, KEIdentifierList{A, B})}},
        {"a child of a selected group: deferred, the drag moves",
         gesture({G}),
         chain({C, G}),
         {false, true, std::nullopt, Mode::Plain, KEIdentifierList{C},
          clickModel(false, 0, KEIdentifierList{C})}},
        {"a selected group hit without children is entered by a click",
         gesture({G}),
         chain({G}),
         {false, true, std::nullopt, Mode::Plain, KEIdentifierList{G}, clickModel(false, G, std::nullopt)}},
        {"with Shift a selected group is never entered",
         gesture({G}, kShift),
         chain({C, G}),
         {false, true, std::nullopt, Mode::Plain, KEIdentifierList{G},
          clickModel(false, 0, KEIdentifierList{G})}},
        {"an unselected group is picked whole, not its child",
         gesture({}),
         chain({C, G}),
         {false, true, KEIdentifierList{G}, Mode::Plain, std::nullopt, {}}},
        {"a plain click passes over a macro layer's inside and falls back to it",
         gesture({}),
         chain({Inner, M}),
         {false, true, KEIdentifierList{M}, Mode::Plain, std::nullopt, {}}},
        {"Command picks the innermost layer without a macro layer",
         gesture({}, kCommand),
         chain({C, G}),
         {false, true, KEIdentifierList{C}, Mode::Plain, std::nullopt, {}}},
        {"Command picks the outermost macro layer",
         gesture({}, kCommand),
         chain({Inner, M}),
         {false, true, KEIdentifierList{M}, Mode::Plain, std::nullopt, {}}},
        {"Command inside a selection parent also allows a rubber band",
         gesture({}, kCommand, G),
         chain({C, G}),
         {true, true, std::nullopt, Mode::Command, KEIdentifierList{C},
          clickModel(false, 0, KEIdentifierList{C})}},
        {"the selection parent's empty area in the selected state",
         gesture({C}, 0, G),
         chain({G}),
         {true, false, KEIdentifierList{}, Mode::Plain, std::nullopt, {}}},
        {"the selection parent's empty area in another state selects the same layers there",
         gesture({C}, 0, G, 8),
         chain({G}),
         {false, false, KEIdentifierList{C}, Mode::Plain, std::nullopt, {}}},
        {"a selected layer in another state moves and is selected there at once",
         gesture({A, B}, 0, 0, 8),
         chain({A}),
         {false, true, KEIdentifierList{A, B}, Mode::Plain, std::nullopt, {}}},
        {"Command in another state overrides the selection",
         gesture({A, B}, kCommand, 0, 8),
         chain({A}),
         {false, true, KEIdentifierList{A}, Mode::Plain, std::nullopt, {}}},
        {"a chain of layers the root does not hold, at the top level",
         gesture({A}),
         chain({Inner}),
         {true, false, KEIdentifierList{}, Mode::Plain, std::nullopt, {}}},
        {"a chain of unknown layers inside a selection parent clears without selecting",
         gesture({C}, 0, G),
         chain({Inner}),
         {false, false, KEIdentifierList{}, Mode::Plain, std::nullopt, {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KECanvasSelection selection = startGesture(row.gesture);
        const KECanvasHitTestChain results[] = {row.hit};
        const KECanvasSelectionModel down = selection.selectionModelForState(0, results);
        const std::uint64_t state = row.gesture.selectionState;
        EXPECT_EQ(down, KECanvasSelectionModel::newWithShouldPopSelectionParent(
                            false, row.expected.drag, row.expected.move, Mode::Plain, 0,
                            row.expected.focusOnDown, state));
        EXPECT_EQ(selection.selectionModelForState(1, {}),
                  KECanvasSelectionModel::newWithShouldPopSelectionParent(
                      false, row.expected.drag, row.expected.move, row.expected.modeOnDrag, 0,
                      row.expected.focusOnDrag, state));
        KECanvasSelectionModel click = row.expected.click;
        if (!(click == KECanvasSelectionModel{})) {
            click = KECanvasSelectionModel::newWithShouldPopSelectionParent(
                click.shouldPopSelectionParent(), false, false, Mode::Plain,
                click.layerModelToPromoteToParentSelection(), click.layersToFocus(), state);
        }
        EXPECT_EQ(selection.selectionModelForState(3, {}), click);
    }
}

TEST(KECanvasSelection, RubberBandPicksTheOutermostLayerOfEachChain) {
    struct Row {
        const char* name;
        Gesture gesture;
        KEIdentifierList expected;
        Mode mode;
    };
    const Row rows[] = {
        {"plain: what the band covers", gesture({B}), {G, A}, Mode::Plain},
        {"Shift adds to the selection at the start", gesture({B, A}, kShift), {B, A, G}, Mode::Shift},
        {"Command toggles in it", gesture({B, A}, kCommand), {B, G}, Mode::Command},
        {"Shift wins over Command", gesture({B}, kShift | kCommand), {B, G, A}, Mode::Shift},
    };
    const KECanvasHitTestChain band[] = {chain({C, G}), chain({Inner}), chain({A})};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KECanvasSelection selection = startGesture(row.gesture);
        const KECanvasHitTestChain nothing[] = {KECanvasHitTestChain{}};
        selection.selectionModelForState(0, nothing);
        EXPECT_EQ(selection.selectionModelForState(2, band),
                  KECanvasSelectionModel::newWithShouldPopSelectionParent(false, false, false, row.mode, 0,
                                                                          row.expected, 7));
    }
}

TEST(KECanvasSelection, LaterPhasesWithoutAMouseDownHaveNoEffect) {
    KECanvasSelection selection = startGesture(gesture({A}));
    const KECanvasSelectionModel dragged = selection.selectionModelForState(1, {});
    EXPECT_FALSE(dragged.ableToStartDragSelecting());
    EXPECT_FALSE(dragged.ableToStartMovingSelectedLayers());
    EXPECT_FALSE(dragged.layersToFocus());
    EXPECT_EQ(selection.selectionModelForState(3, {}), KECanvasSelectionModel{});
    for (const std::uint64_t phase : {4u, 5u, 1000u}) {
        const KECanvasHitTestChain results[] = {chain({A})};
        EXPECT_EQ(selection.selectionModelForState(phase, results), KECanvasSelectionModel{}) << phase;
    }
}

TEST(KECanvasSelection, DeepSelectingAndTheHitTestParent) {
    struct Row {
        const char* name;
        std::uint64_t modifiers;
        std::uint64_t parent;
        bool deep;
        std::uint64_t hitTestParent;
    };
    const Row rows[] = {
        {"plain at the top level", 0, 0, false, 0},
        {"plain inside a group", 0, G, false, G},
        {"Command inside a group tests the whole tree", kCommand, G, true, 0},
        {"Shift inside a group", kShift, G, false, G},
        {"other flags are ignored", std::uint64_t{1} << 19, G, false, G},
    };
    for (const Row& row : rows) {
        const KECanvasSelection selection = startGesture(gesture({}, row.modifiers, row.parent));
        EXPECT_EQ(selection.isDeepSelecting(), row.deep) << row.name;
        EXPECT_EQ(selection.hitTestParentForSelection(), row.hitTestParent) << row.name;
    }
    EXPECT_EQ(KECanvasSelection::hitTestLayerIdentifiersFromHitTestResults(chain({C, G, 0})),
              (KEIdentifierList{C, G, 0}));
}

} // namespace
