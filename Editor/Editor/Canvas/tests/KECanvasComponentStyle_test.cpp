#include "Canvas/KECanvasComponentStyle.h"

#include "Model/KECanvasStateModel.h"
#include "Model/KEEditorFocus.h"
#include "Model/KEPortBindingsState.h"
#include "Model/tests/KEModelTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace kemodeltest;
using Color = KECanvasThemeColor;

constexpr std::uint64_t kSwitch = 50;

KEPatchModelRef makeStyleRoot() {
    return makePatch({.identifier = 1, .subpatches = {makePatch({.identifier = kSwitch})}});
}

KECanvasStateModelRef canvasState(std::uint64_t identifier, std::uint64_t cause = 0) {
    return KECanvasStateModel::modelWithName("S", identifier, 0, cause, {});
}

TEST(KECanvasComponentStyle, TitleColoursFollowTheSelectedStateAndTheFocusTarget) {
    struct Row {
        const char* name;
        KEEditorFocusRef focus;
        std::uint64_t state;
        bool titleFocused;
        Color background;
        Color foreground;
    };
    const Row rows[] = {
        {"selected state, no target", KEEditorFocus::canvasState(3), 3, true,
         Color::StateNameBackgroundActive, Color::StateNameSelectedActive},
        {"another state", KEEditorFocus::canvasState(3), 4, false, Color::Clear, Color::StateName},
        {"selected state while a port is focused", KEEditorFocus::canvasPortValue(7, 8, 3), 3, false,
         Color::StateNameBackgroundInactive, Color::StateNameSelectedInactive},
        {"selected state while layers are selected", KEEditorFocus::layerPatches({8}, 3), 3, false,
         Color::StateNameBackgroundInactive, Color::StateNameSelectedInactive},
        {"no state set: the start state counts as selected", KEEditorFocus::canvas(), 0, true,
         Color::StateNameBackgroundActive, Color::StateNameSelectedActive},
        {"no state set: other states are not", KEEditorFocus::canvas(), 3, false, Color::Clear,
         Color::StateName},
    };
    for (const Row& row : rows) {
        const auto style = KECanvasComponentStyle::initWithFocus(row.focus, makeStyleRoot(), 1.0);
        const auto state = canvasState(row.state);
        EXPECT_EQ(style->titleFocusedInState(*state), row.titleFocused) << row.name;
        EXPECT_EQ(style->backgroundColorForState(*state), row.background) << row.name;
        EXPECT_EQ(style->foregroundColorForState(*state), row.foreground) << row.name;
    }
}

TEST(KECanvasComponentStyle, ZoomThresholds) {
    struct Row {
        double scale;
        bool titles;
        bool portStack;
    };
    const Row rows[] = {
        {0.1649, false, false}, {0.165, true, false}, {0.2499, true, false},
        {0.25, true, true},     {2, true, true},
    };
    for (const Row& row : rows) {
        const auto style =
            KECanvasComponentStyle::initWithFocus(KEEditorFocus::canvas(), makeStyleRoot(), row.scale);
        EXPECT_EQ(style->shouldDisplayTitles(), row.titles) << row.scale;
        EXPECT_EQ(style->shouldDisplayPortStack(), row.portStack) << row.scale;
    }
    EXPECT_EQ(KECanvasComponentStyle::overlayComponentPadding(), 10);
    EXPECT_EQ(KECanvasComponentStyle::canvasStatePadding(), 300);
    EXPECT_EQ(KECanvasComponentStyle::canvasStateSpacing(), 95);
}

TEST(KECanvasComponentStyle, PortStackWidth) {
    const KEPortModelRef input = makePort({.identifier = 101});
    const auto binding = KEPortBindingModel::modelWithLayerPort(input, nullptr);
    const auto bindings =
        KEPortBindingsState::stateWithBindings({}, {{5, {binding}}, {6, {}}}, false, nullptr);
    struct Row {
        const char* name;
        KECanvasStateModelRef state;
        const KEPortBindingsState* bindings;
        double scale;
        double expected;
    };
    const Row rows[] = {
        {"a switch patch in the root", canvasState(3, kSwitch), nullptr, 0.5, 130},
        {"a cause no longer in the root, no bindings", canvasState(3, 999), bindings.get(), 0.5, 0},
        {"bindings of the state", canvasState(5), bindings.get(), 2, 520},
        {"an empty list of bindings", canvasState(6), bindings.get(), 1, 0},
        {"no bindings state", canvasState(5), nullptr, 1, 0},
    };
    // The style's own scale plays no part: only the argument does.
    const auto style = KECanvasComponentStyle::initWithFocus(KEEditorFocus::canvas(), makeStyleRoot(), 0.1);
    for (const Row& row : rows) {
        EXPECT_EQ(style->portStackWidthForBindingState(row.bindings, *row.state, row.scale), row.expected)
            << row.name;
    }
}

TEST(KECanvasComponentStyle, HashFromRootFocusAndScaleEqualityByIdentity) {
    const KEEditorFocusRef focus = KEEditorFocus::canvasState(3);
    const KEPatchModelRef root = makeStyleRoot();
    const auto style = KECanvasComponentStyle::initWithFocus(focus, root, 1.0);
    struct Row {
        const char* name;
        KECanvasComponentStyleRef other;
        bool equalHash;
    };
    const Row rows[] = {
        {"same focus, root and scale", KECanvasComponentStyle::initWithFocus(focus, root, 1.0), true},
        {"scale less than 0.01 apart", KECanvasComponentStyle::initWithFocus(focus, root, 1.005), true},
        {"another scale", KECanvasComponentStyle::initWithFocus(focus, root, 1.01), false},
        {"an equal focus, another object",
         KECanvasComponentStyle::initWithFocus(KEEditorFocus::canvasState(3), root, 1), false},
        {"another root", KECanvasComponentStyle::initWithFocus(focus, makePatch({.identifier = 2}), 1),
         false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(style->hash() == row.other->hash(), row.equalHash) << row.name;
        // Equality is identity: a style equals only itself.
        EXPECT_NE(style, row.other) << row.name;
    }
}

} // namespace
