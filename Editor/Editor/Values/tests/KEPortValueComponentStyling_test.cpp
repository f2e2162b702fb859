// The styling tables of each place where port values show, and the base of the editors.

#include "Values/KEPortValueComponentStyling.h"
#include "Values/KEPortValueDynamicComponent.h"

#include "SharedViews/KEFonts.h"

#include <gtest/gtest.h>

namespace {

using Attributes = KEPortValueComponentStyling::Attributes;
using L = KEPortValueLocation;

// The fields of an attribute set, by name, for tables.
struct Expected {
    std::optional<kelvo::quiltwork::QWFont> font;
    const KEThemeColor* mainColor;
    const KEThemeColor* parentBackground;
    const KEThemeColor* fieldColor;
    const KEThemeColor* accentColor;
    const KEThemeColor* hoverForeground;
    const KEThemeColor* hoverBackground;
    std::uint64_t sizing;

    Attributes attributes() const {
        return {font,        mainColor,       parentBackground, fieldColor,
                accentColor, hoverForeground, hoverBackground,  sizing};
    }
};

TEST(KEPortValueComponentStyling, PatchNodes) {
    const KEThemeColor* background = patchColors(KEPatchColorOutput, true).background;
    const KEThemeColor* dimmed = &KEColors::oveForegroundDimmed();
    const KEThemeColor* foreground = &KEColors::oveForeground();
    const Expected plain{KEFonts::ovePatchPortFont(),
                         foreground,
                         background,
                         &KEColors::oveNodePortValueTextColor(),
                         foreground,
                         foreground,
                         &KEColors::oveNodePortValueHoverBackground(),
                         0};
    const Expected selected{
        KEFonts::ovePatchPortFont(), dimmed, background, dimmed, dimmed, dimmed, nullptr, 0};
    for (bool isInput : {true, false}) {
        const KEPortValueComponentStyling styling =
            getStyling(false, isInput, L::PatchNode, KEPatchColorOutput);
        EXPECT_EQ(styling.normal, plain.attributes());
        EXPECT_EQ(styling.bound, Attributes{}); // only the normal set
        const KEPortValueComponentStyling chosen =
            getStyling(true, isInput, L::PatchNode, KEPatchColorOutput);
        EXPECT_EQ(chosen.normal, selected.attributes());
        EXPECT_EQ(chosen.normal.hoverBackground, nullptr);
    }
    // The node background follows the patch colour.
    EXPECT_EQ(getStyling(false, true, L::PatchNode, KEPatchColorLoop).normal.parentBackground,
              patchColors(KEPatchColorLoop, true).background);
    // A location outside 0 to 4 styles like a patch node.
    EXPECT_EQ(getStyling(false, true, static_cast<L>(9), KEPatchColorOutput),
              getStyling(false, true, L::PatchNode, KEPatchColorOutput));
}

TEST(KEPortValueComponentStyling, LayerInspector) {
    const auto font = KEFonts::oveLayerValueFont();
    const Expected normal{font,
                          &KEColors::oveSidebarTextColor(),
                          &KEColors::oveSidebarBackgroundColor(),
                          &KEColors::oveSidebarPortValueTextColor(),
                          &KEColors::oveSidebarAccentColor(),
                          &KEColors::oveSidebarTextColor(),
                          &KEColors::oveSidebarTextHoverBackground(),
                          1};
    const Expected bound{font,
                         &KEColors::oveSidebarBoundTextColor(),
                         &KEColors::oveSidebarBackgroundColor(),
                         &KEColors::oveSidebarBoundTextColor(),
                         &KEColors::oveSidebarAccentColor(),
                         &KEColors::oveSidebarBoundTextColor(),
                         &KEColors::oveSidebarBoundHoverBackground(),
                         1};
    const KEThemeColor* port = &KEColors::oveSidebarSelectionPortColor();
    const Expected selected{font, port, &KEColors::oveSidebarSelectionColor(),          port,
                            port, port, &KEColors::oveSidebarSelectionPortHoverColor(), 1};
    const KEPortValueComponentStyling styling =
        getStyling(false, true, L::LayerInspector, KEPatchColorDefault);
    EXPECT_EQ(styling.normal, normal.attributes());
    EXPECT_EQ(styling.bound, bound.attributes());
    const KEPortValueComponentStyling chosen = getStyling(true, true, L::LayerInspector, KEPatchColorDefault);
    EXPECT_EQ(chosen.normal, selected.attributes());
    EXPECT_EQ(chosen.bound, chosen.normal);
}

TEST(KEPortValueComponentStyling, CanvasPopoverAndLoopValues) {
    const auto layerFont = KEFonts::oveLayerValueFont();
    const auto popoverFont = KEFonts::oveCombinerPopoverPortValueFont();
    const struct {
        L location;
        Expected normal;
        Expected bound;
    } cases[] = {
        {L::CanvasOverlay,
         {layerFont, &KEColors::oveSidebarTextColor(), &KEColors::oveCanvasOverlayBackgroundColor(),
          &KEColors::oveSidebarPortValueTextColor(), &KEColors::oveSidebarAccentColor(),
          &KEColors::oveSidebarTextColor(), &KEColors::oveSidebarTextHoverBackground(), 1},
         {layerFont, &KEColors::oveSidebarBoundTextColor(), &KEColors::oveCanvasOverlayBackgroundColor(),
          &KEColors::oveSidebarBoundTextColor(), &KEColors::oveSidebarAccentColor(),
          &KEColors::oveSidebarTextColor(), &KEColors::oveSidebarBoundHoverBackground(), 1}},
        {L::CombinerPopover,
         {popoverFont, &KEColors::oveCombinerPopoverContentColor(), &KEColors::ovePopoverBackground(),
          &KEColors::oveSidebarPortValueTextColor(), &KEColors::oveSidebarAccentColor(), nullptr, nullptr, 1},
         {popoverFont, &KEColors::oveSidebarBoundTextColor(), &KEColors::ovePopoverBackground(),
          &KEColors::oveSidebarBoundTextColor(), &KEColors::oveSidebarAccentColor(), nullptr, nullptr, 1}},
        {L::LoopValuesInspector,
         {KEFonts::oveLoopValuesPopoverItemFont(), &KESystemBlackColor(), &KESystemWhiteColor(), nullptr,
          nullptr, nullptr, nullptr, 1},
         {std::nullopt, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0}},
    };
    for (const auto& c : cases) {
        for (bool selected : {false, true}) { // selection changes nothing here
            const KEPortValueComponentStyling styling =
                getStyling(selected, true, c.location, KEPatchColorLoop);
            EXPECT_EQ(styling.normal, c.normal.attributes()) << int(c.location);
            EXPECT_EQ(styling.bound, c.bound.attributes()) << int(c.location);
        }
    }
}

TEST(KEPortValueComponentStyling, ACopySharesTheColourObjectsAndKeepsBothSizings) {
    const KEPortValueComponentStyling styling =
        getStyling(false, true, L::LayerInspector, KEPatchColorDefault);
    const KEPortValueComponentStyling copy = styling;
    EXPECT_EQ(copy.normal.mainColor, &KEColors::oveSidebarTextColor());
    EXPECT_EQ(copy.bound.mainColor, styling.bound.mainColor);
    EXPECT_EQ(copy.normal.sizing, 1u);
    EXPECT_EQ(copy.bound.sizing, 1u);
    Attributes assigned;
    assigned = styling.bound;
    EXPECT_EQ(assigned, styling.bound);
}

TEST(KEPortValueDynamicComponent, TheBaseShowsNoPortAndTheMarkerIsShared) {
    const KEPortModelRef port = KEPortModel::modelWithName(
        "x", 1, 0, KETypeInfo::typeInfoWithType(KEValueType::Float), KEValue::valueWithFloat(0), nullptr);
    EXPECT_FALSE(KEPortValueDynamicComponent::canDisplayPort(*port));
    EXPECT_EQ(KEPortValueStaticMarker::marker(), KEPortValueStaticMarker::marker());
    EXPECT_NE(KEPortValueStaticMarker::marker(), nullptr);
}

} // namespace
