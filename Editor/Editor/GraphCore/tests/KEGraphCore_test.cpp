#include "GraphCore/KEComponentIndexPath.h"
#include "GraphCore/KEConnectionDraggingTarget.h"
#include "GraphCore/KEGraphSelection.h"

#include <gtest/gtest.h>

namespace {

constexpr KEEditorResponder kGraph = KEEditorResponder::Graph;
constexpr KEEditorResponder kLayers = KEEditorResponder::LayerHierarchy;

TEST(KEComponentIndexPath, EqualOnlyWhenAllFiveFieldsAre) {
    const auto path = KEComponentIndexPath::pathWithResponder(kGraph, 1, 2, 3, true);
    struct Row {
        const char* name;
        KEComponentIndexPathRef other;
        bool equal;
    };
    const Row rows[] = {
        {"same fields", KEComponentIndexPath::pathWithResponder(kGraph, 1, 2, 3, true), true},
        {"responder", KEComponentIndexPath::pathWithResponder(kLayers, 1, 2, 3, true), false},
        {"patch", KEComponentIndexPath::pathWithResponder(kGraph, 9, 2, 3, true), false},
        {"port", KEComponentIndexPath::pathWithResponder(kGraph, 1, 9, 3, true), false},
        {"subport", KEComponentIndexPath::pathWithResponder(kGraph, 1, 2, 4, true), false},
        {"whole port", KEComponentIndexPath::pathWithResponder(kGraph, 1, 2, true), false},
        {"input flag", KEComponentIndexPath::pathWithResponder(kGraph, 1, 2, 3, false), false},
        {"absent", nullptr, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KEComponentIndexPath::isEqual(path, row.other), row.equal) << row.name;
        EXPECT_EQ(KEComponentIndexPath::isEqual(row.other, path), row.equal) << row.name;
    }
    EXPECT_TRUE(KEComponentIndexPath::isEqual(nullptr, nullptr));
}

TEST(KEComponentIndexPath, FourArgumentFormAddressesTheWholePort) {
    const auto path = KEComponentIndexPath::pathWithResponder(KEEditorResponder::Canvas, 7, 8, false);
    EXPECT_EQ(path->responder(), KEEditorResponder::Canvas);
    EXPECT_EQ(path->patch(), 7u);
    EXPECT_EQ(path->port(), 8u);
    EXPECT_EQ(path->subport(), KENotFound);
    EXPECT_FALSE(path->isInput());
    EXPECT_TRUE(path->isEqualToComponentIndexPath(
        *KEComponentIndexPath::pathWithResponder(KEEditorResponder::Canvas, 7, 8, KENotFound, false)));
}

TEST(KEConnectionDraggingTarget, EqualOnlyWhenAllFourFieldsAre) {
    const auto target = KEConnectionDraggingTarget::targetWithResponder(kLayers, 2, 1, KENotFound);
    EXPECT_EQ(target->responder(), kLayers);
    EXPECT_EQ(target->port(), 2u);
    EXPECT_EQ(target->patch(), 1u);
    EXPECT_EQ(target->component(), KENotFound);
    struct Row {
        const char* name;
        KEConnectionDraggingTargetRef other;
        bool equal;
    };
    const Row rows[] = {
        {"same fields", KEConnectionDraggingTarget::targetWithResponder(kLayers, 2, 1, KENotFound), true},
        {"responder", KEConnectionDraggingTarget::targetWithResponder(kGraph, 2, 1, KENotFound), false},
        {"port", KEConnectionDraggingTarget::targetWithResponder(kLayers, 0, 1, KENotFound), false},
        {"patch", KEConnectionDraggingTarget::targetWithResponder(kLayers, 2, 3, KENotFound), false},
        {"component", KEConnectionDraggingTarget::targetWithResponder(kLayers, 2, 1, 0), false},
        {"port and patch swapped", KEConnectionDraggingTarget::targetWithResponder(kLayers, 1, 2, KENotFound),
         false},
        {"absent", nullptr, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KEConnectionDraggingTarget::isEqual(target, row.other), row.equal) << row.name;
        EXPECT_EQ(KEConnectionDraggingTarget::isEqual(row.other, target), row.equal) << row.name;
    }
}

TEST(KEGraphSelection, ClickWithModifiers) {
    constexpr KESelectionModifiers none{};
    constexpr KESelectionModifiers shift{.shift = true};
    constexpr KESelectionModifiers command{.command = true};
    struct Row {
        const char* name;
        KEIdentifierList current;
        std::optional<std::uint64_t> selecting;
        bool overrideSelection;
        KESelectionModifiers modifiers;
        bool ignoreCommand;
        KEIdentifierList expected;
    };
    const Row rows[] = {
        {"empty space clears", {1, 2}, std::nullopt, false, none, false, {}},
        {"empty space with Shift keeps", {1, 2}, std::nullopt, false, shift, false, {1, 2}},
        {"empty space with Command keeps", {1, 2}, std::nullopt, false, command, false, {1, 2}},
        {"empty space with ignored Command clears", {1, 2}, std::nullopt, false, command, true, {}},
        {"plain click on another item selects it alone", {1, 2}, 3, false, none, false, {3}},
        {"plain click on a selected item keeps the selection", {1, 2}, 2, false, none, false, {1, 2}},
        {"Shift adds at the end", {1, 2}, 3, false, shift, false, {1, 2, 3}},
        {"Shift on a selected item keeps it", {1, 2}, 1, false, shift, false, {1, 2}},
        {"Command adds", {1, 2}, 3, false, command, false, {1, 2, 3}},
        {"Command removes a selected item", {1, 2, 3}, 2, false, command, false, {1, 3}},
        {"ignored Command is a plain click", {1, 2}, 3, false, command, true, {3}},
        {"override wins over modifiers", {1, 2}, 3, true, shift, false, {3}},
        {"override on a selected item", {1, 2}, 1, true, none, false, {1}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KEModifiedUnorderedSelection(row.current, row.selecting, row.current, row.overrideSelection,
                                               row.modifiers, row.ignoreCommand),
                  row.expected)
            << row.name;
    }
}

TEST(KEGraphSelection, RubberBand) {
    struct Row {
        const char* name;
        KEIdentifierList underBand;
        std::optional<KEIdentifierList> initial;
        bool command;
        bool shift;
        KEIdentifierList expected;
    };
    const Row rows[] = {
        {"plain band", {3, 4}, std::nullopt, false, false, {3, 4}},
        {"plain band over duplicates", {3, 4, 3}, std::nullopt, false, false, {3, 4}},
        {"initial without modifier is ignored", {3}, KEIdentifierList{1, 2}, false, false, {3}},
        {"Shift adds to the initial", {2, 3}, KEIdentifierList{1, 2}, false, true, {1, 2, 3}},
        {"Command toggles in the initial", {2, 3}, KEIdentifierList{1, 2}, true, false, {1, 3}},
        {"Command over nothing keeps the initial", {}, KEIdentifierList{1, 2}, true, false, {1, 2}},
        {"modifier without initial is a plain band", {5}, std::nullopt, true, false, {5}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KEModifiedSelectionWithInitialSelection(row.underBand, row.initial, row.command, row.shift),
                  row.expected)
            << row.name;
    }
}

// Which nodes a change of focus shows differently, when only their selection tells them apart.
TEST(KEGraphSelection, NodesWithSelectionChanged) {
    const KEEditorFocusRef none = KEEditorFocus::graph();
    struct Row {
        const char* name;
        KEEditorFocusRef before;
        KEEditorFocusRef after;
        std::optional<KEIdentifierList> expected;
    };
    const Row rows[] = {
        {"nothing to nothing", none, none, KEIdentifierList{}},
        {"no focus to nothing", nullptr, none, KEIdentifierList{}},
        {"a node selected", none, KEEditorFocus::graphPatch(4), KEIdentifierList{4}},
        {"a node to no focus", KEEditorFocus::graphPatch(4), nullptr, KEIdentifierList{4}},
        {"another node", KEEditorFocus::graphPatch(4), KEEditorFocus::graphPatch(7), KEIdentifierList{4, 7}},
        {"the same node", KEEditorFocus::graphPatch(4), KEEditorFocus::graphPatch(4), KEIdentifierList{}},
        {"one added", KEEditorFocus::graphPatches({4, 5}), KEEditorFocus::graphPatches({4, 5, 6}),
         KEIdentifierList{6}},
        {"order alone", KEEditorFocus::graphPatches({4, 5}), KEEditorFocus::graphPatches({5, 4}),
         KEIdentifierList{}},
        {"some kept, some gone, some new", KEEditorFocus::graphPatches({1, 2, 3}),
         KEEditorFocus::graphPatches({3, 9, 1, 8}), KEIdentifierList{2, 9, 8}},
        {"selected in the layers shows on the nodes too", none, KEEditorFocus::layerPatches({3}),
         KEIdentifierList{3}},
        {"a title being edited", KEEditorFocus::graphPatch(4), KEEditorFocus::graphPatchTitle(4), std::nullopt},
        {"a value being edited", KEEditorFocus::graphPortValue(41, 4), KEEditorFocus::graphPatch(4),
         std::nullopt},
        {"a port", none, KEEditorFocus::graphPort(41, 4, true), std::nullopt},
        {"the search field", KEEditorFocus::graphSearch(), none, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KENodesWithSelectionChanged(row.before.get(), row.after.get()), row.expected) << row.name;
    }
}

} // namespace
