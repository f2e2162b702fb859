#include "Values/KEPortValueComponentStyling.h"

#include "SharedViews/KEFonts.h"

namespace {

using Attributes = KEPortValueComponentStyling::Attributes;

Attributes patchNodeAttributes(bool selected, KEPatchColor patchColor) {
    const KEThemeColor* nodeBackground = patchColors(patchColor, true).background;
    const KEThemeColor* dimmed = &KEColors::oveForegroundDimmed();
    const KEThemeColor* foreground = &KEColors::oveForeground();
    Attributes attributes;
    attributes.font = KEFonts::ovePatchPortFont();
    attributes.parentBackground = nodeBackground;
    attributes.mainColor = selected ? dimmed : foreground;
    attributes.fieldColor = selected ? dimmed : &KEColors::oveNodePortValueTextColor();
    attributes.accentColor = selected ? dimmed : foreground;
    attributes.hoverForeground = selected ? dimmed : foreground;
    attributes.hoverBackground = selected ? nullptr : &KEColors::oveNodePortValueHoverBackground();
    attributes.sizing = 0;
    return attributes;
}

// The sidebar's colours for text that nothing drives, or for bound text.
Attributes sidebarAttributes(const kelvo::quiltwork::QWFont& font, const KEThemeColor& parentBackground,
                             bool bound) {
    Attributes attributes;
    attributes.font = font;
    attributes.mainColor = bound ? &KEColors::oveSidebarBoundTextColor() : &KEColors::oveSidebarTextColor();
    attributes.parentBackground = &parentBackground;
    attributes.fieldColor =
        bound ? &KEColors::oveSidebarBoundTextColor() : &KEColors::oveSidebarPortValueTextColor();
    attributes.accentColor = &KEColors::oveSidebarAccentColor();
    attributes.hoverForeground =
        bound ? &KEColors::oveSidebarBoundTextColor() : &KEColors::oveSidebarTextColor();
    attributes.hoverBackground =
        bound ? &KEColors::oveSidebarBoundHoverBackground() : &KEColors::oveSidebarTextHoverBackground();
    attributes.sizing = 1;
    return attributes;
}

Attributes selectedLayerAttributes() {
    const KEThemeColor* port = &KEColors::oveSidebarSelectionPortColor();
    Attributes attributes;
    attributes.font = KEFonts::oveLayerValueFont();
    attributes.mainColor = port;
    attributes.parentBackground = &KEColors::oveSidebarSelectionColor();
    attributes.fieldColor = port;
    attributes.accentColor = port;
    attributes.hoverForeground = port;
    attributes.hoverBackground = &KEColors::oveSidebarSelectionPortHoverColor();
    attributes.sizing = 1;
    return attributes;
}

KEPortValueComponentStyling layerInspectorStyling(bool selected) {
    if (selected) {
        return {selectedLayerAttributes(), selectedLayerAttributes()};
    }
    const auto font = KEFonts::oveLayerValueFont();
    return {sidebarAttributes(font, KEColors::oveSidebarBackgroundColor(), false),
            sidebarAttributes(font, KEColors::oveSidebarBackgroundColor(), true)};
}

KEPortValueComponentStyling canvasStyling() {
    const auto font = KEFonts::oveLayerValueFont();
    KEPortValueComponentStyling styling{
        sidebarAttributes(font, KEColors::oveCanvasOverlayBackgroundColor(), false),
        sidebarAttributes(font, KEColors::oveCanvasOverlayBackgroundColor(), true)};
    // Bound values on the canvas keep the plain text colour under the pointer.
    styling.bound.hoverForeground = &KEColors::oveSidebarTextColor();
    return styling;
}

KEPortValueComponentStyling combinerPopoverStyling() {
    const auto font = KEFonts::oveCombinerPopoverPortValueFont();
    KEPortValueComponentStyling styling{sidebarAttributes(font, KEColors::ovePopoverBackground(), false),
                                        sidebarAttributes(font, KEColors::ovePopoverBackground(), true)};
    styling.normal.mainColor = &KEColors::oveCombinerPopoverContentColor();
    for (Attributes* set : {&styling.normal, &styling.bound}) {
        set->hoverForeground = nullptr;
        set->hoverBackground = nullptr;
    }
    return styling;
}

KEPortValueComponentStyling loopValuesStyling() {
    KEPortValueComponentStyling styling;
    styling.normal.font = KEFonts::oveLoopValuesPopoverItemFont();
    styling.normal.mainColor = &KESystemBlackColor();
    styling.normal.parentBackground = &KESystemWhiteColor();
    styling.normal.sizing = 1;
    return styling;
}

} // namespace

const KEThemeColor& KESystemBlackColor() {
    static const KEThemeColor black{{0, 0, 0, 1}};
    return black;
}

const KEThemeColor& KESystemWhiteColor() {
    static const KEThemeColor white{{1, 1, 1, 1}};
    return white;
}

KEPortValueComponentStyling getStyling(bool selected, bool /*isInput*/, KEPortValueLocation location,
                                       KEPatchColor patchColor) {
    switch (location) {
    case KEPortValueLocation::LayerInspector:
        return layerInspectorStyling(selected);
    case KEPortValueLocation::CanvasOverlay:
        return canvasStyling();
    case KEPortValueLocation::CombinerPopover:
        return combinerPopoverStyling();
    case KEPortValueLocation::LoopValuesInspector:
        return loopValuesStyling();
    case KEPortValueLocation::PatchNode:
    default:
        return {patchNodeAttributes(selected, patchColor), {}};
    }
}
