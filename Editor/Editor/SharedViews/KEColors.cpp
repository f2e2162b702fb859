#include "KEColors.h"

#include "KEStyle.h"

#include "Quiltwork/qt_values.h"

#include <QBrush>
#include <QColor>

using kelvo::quiltwork::QWColor;

QColor KEThemeColor::qColor() const { return kelvo::quiltwork::QWQtColor(color); }

QBrush KEThemeColor::brush() const {
    if (hasPattern()) {
        return QBrush(pattern);
    }
    return QBrush(qColor());
}

namespace {

// The platform's named colours at their light-appearance values.
enum class KESystemColor {
    whiteColor,
    blackColor,
    redColor,
    greenColor,
    labelColor,
    secondaryLabelColor,
    controlTextColor,
    disabledControlTextColor,
    selectedMenuItemColor,
    controlColor,
    controlDarkShadowColor,
};

KEThemeColor system(KESystemColor name) {
    switch (name) {
    case KESystemColor::whiteColor: return {{1, 1, 1, 1}};
    case KESystemColor::blackColor: return {{0, 0, 0, 1}};
    case KESystemColor::redColor: return {{1, 0, 0, 1}};
    case KESystemColor::greenColor: return {{0, 1, 0, 1}};
    case KESystemColor::labelColor: return {{0, 0, 0, 0.85}};
    case KESystemColor::secondaryLabelColor: return {{0, 0, 0, 0.5}};
    case KESystemColor::controlTextColor: return {{0, 0, 0, 0.85}};
    case KESystemColor::disabledControlTextColor: return {{0, 0, 0, 0.25}};
    case KESystemColor::selectedMenuItemColor: return {{0.0, 100.0 / 255.0, 225.0 / 255.0, 1}};
    case KESystemColor::controlColor: return {{1, 1, 1, 1}};
    case KESystemColor::controlDarkShadowColor: return {{0, 0, 0, 1}};
    }
    return {{0, 0, 0, 1}};
}

// System colours already carry plain sRGB components, which is what a calibrated-RGB conversion keeps.
KEThemeColor calibrated(KEThemeColor color) { return color; }

KEThemeColor rgb(double red, double green, double blue, double alpha) {
    return {{red / 255.0, green / 255.0, blue / 255.0, alpha}};
}

KEThemeColor grey(double white, double alpha) { return {{white, white, white, alpha}}; }

KEThemeColor withAlpha(const KEThemeColor& color, double alpha) {
    KEThemeColor result = color;
    result.color.alpha = alpha;
    return result;
}

KEThemeColor experimentalPattern() {
    KEThemeColor result;
    result.pattern = KEStyle::bundleImageNamed("experimental");
    double red = 0, green = 0, blue = 0;
    const qsizetype count = qsizetype(result.pattern.width()) * result.pattern.height();
    for (int y = 0; y < result.pattern.height(); ++y) {
        for (int x = 0; x < result.pattern.width(); ++x) {
            const QColor pixel = result.pattern.pixelColor(x, y);
            red += pixel.redF();
            green += pixel.greenF();
            blue += pixel.blueF();
        }
    }
    if (count > 0) {
        result.color = QWColor{red / double(count), green / double(count), blue / double(count), 1};
    }
    return result;
}

} // namespace

// Function-local statics give the build-once, any-thread first request and the one object per colour.
#define KE_COLOR(name, expression)                                                                         \
    const KEThemeColor& KEColors::name() {                                                                 \
        static const KEThemeColor color = expression;                                                      \
        return color;                                                                                      \
    }
#define KE_SAME_COLOR(name, other)                                                                         \
    const KEThemeColor& KEColors::name() { return other(); }

KE_COLOR(oveTitlebarBackground, rgb(220, 218, 220, 1.0))
KE_COLOR(oveTitlebarBackgroundInactive, grey(0.965, 1.0))
KE_COLOR(oveForeground, grey(1, 1.0))
KE_COLOR(oveForegroundDimmed, withAlpha(oveForeground(), 0.4))
KE_COLOR(oveAccentColor, rgb(69, 148, 222, 1.0))
KE_COLOR(oveMenuIconTintColor, grey(0.2, 1.0))
KE_SAME_COLOR(oveFocusColor, oveAccentColor)
KE_COLOR(oveSearchResultFocusColor, rgb(229, 167, 67, 0.8))
KE_COLOR(ovePopoverBackground, system(KESystemColor::whiteColor))
KE_COLOR(oveMenuPortCategoryTitleColor, system(KESystemColor::disabledControlTextColor))
KE_COLOR(oveDragHoverColor, withAlpha(oveAccentColor(), 0.3))
KE_COLOR(oveDragSelectionColor, withAlpha(system(KESystemColor::whiteColor), 0.4))
KE_COLOR(oveSecondaryAccentColor, system(KESystemColor::redColor))
KE_COLOR(oveLoopColor, rgb(128, 222, 17, 1.0))
KE_COLOR(oveSolidMIDIBackgroundColor, rgb(55, 83, 86, 1.0))
KE_COLOR(oveTranslucentMIDIBackgroundColor, rgb(0, 102, 0, 0.3))
KE_COLOR(oveMIDIAccentColor, system(KESystemColor::greenColor))
KE_COLOR(oveSolidBackground, grey(53.0 / 255.0, 1.0))
KE_COLOR(oveTranslucentBackground, grey(30.0 / 255.0, 0.5))
KE_COLOR(oveNodeBackground, grey(76.0 / 255.0, 1.0))
KE_COLOR(oveNodeBackgroundTitle, grey(88.0 / 255.0, 1.0))
KE_COLOR(oveNodeSubtitleTextColor, grey(1, 0.5))
KE_SAME_COLOR(oveNodePortValueTextColor, oveForegroundDimmed)
KE_COLOR(oveNodePortValueHoverColor, system(KESystemColor::whiteColor))
KE_COLOR(oveNodePortValueHoverBackground, grey(1, 0.1))
KE_COLOR(oveNodePortValueEditingColor, system(KESystemColor::blackColor))
KE_COLOR(oveNodePortValueEditingBackground, system(KESystemColor::whiteColor))
KE_SAME_COLOR(oveNodeBackgroundSelected, oveNodeBackground)
KE_COLOR(oveNodePreviewDividerColor, grey(0, 0.1))
KE_COLOR(oveNodeExperimentalBackgroundTitle, experimentalPattern())
KE_COLOR(oveNodeBackgroundInput, rgb(145, 40, 215, 1.0))
KE_COLOR(oveNodeBackgroundInputTitle, rgb(163, 50, 239, 1.0))
KE_COLOR(oveNodeBackgroundInputPreview, rgb(131, 42, 190, 1.0))
KE_COLOR(oveNodeBackgroundOutput, rgb(0, 126, 218, 1.0))
KE_COLOR(oveNodeBackgroundOutputTitle, rgb(0, 142, 244, 1.0))
KE_COLOR(oveNodeBackgroundOutputPreview, rgb(0, 112, 196, 1.0))
KE_COLOR(oveNodeBackgroundOutputDisabled, rgb(21, 86, 136, 1.0))
KE_COLOR(oveNodeBackgroundOutputTitleDisabled, rgb(26, 100, 160, 1.0))
KE_COLOR(oveNodeBackgroundOutputPreviewDisabled, rgb(18, 78, 122, 1.0))
KE_COLOR(oveNodeBackgroundLoop, rgb(88, 160, 0, 1.0))
KE_COLOR(oveNodeBackgroundLoopTitle, rgb(102, 182, 46, 1.0))
KE_COLOR(oveGraphCommentTextColor, system(KESystemColor::whiteColor))
KE_COLOR(oveGraphCommentHoverForegroundColor, system(KESystemColor::whiteColor))
KE_COLOR(oveGraphCommentEditingForegroundColor, system(KESystemColor::blackColor))
KE_COLOR(oveGraphCommentEditingBackgroundColor, system(KESystemColor::whiteColor))
KE_COLOR(oveGraphCommentNeutralColor, grey(0.3, 1.0))
KE_COLOR(oveGraphCommentBlueColor, rgb(11, 127, 230, 1.0))
KE_COLOR(oveGraphCommentGreenColor, rgb(40, 187, 88, 1.0))
KE_COLOR(oveGraphCommentRedColor, rgb(231, 37, 17, 1.0))
KE_COLOR(oveGraphCommentOrangeColor, rgb(232, 119, 18, 1.0))
KE_COLOR(oveGraphCommentYellowColor, rgb(234, 190, 12, 1.0))
KE_COLOR(oveGraphCommentPurpleColor, rgb(164, 69, 234, 1.0))
KE_COLOR(oveEditorStatusMessageBackgroundColor, grey(0, 0.1))
KE_COLOR(oveEditorStatusMessageBorderColor, grey(0, 0.3))
KE_COLOR(oveEditorStatusMessageTextColor, grey(1, 0.56))
KE_COLOR(oveSplitViewDarkDividerColor, system(KESystemColor::blackColor))
KE_SAME_COLOR(oveSplitViewLightDividerColor, oveSidebarBorderColor)
KE_COLOR(oveConnection, grey(1, 0.3))
KE_COLOR(oveConnectionSelected, rgb(255, 200, 0, 0.9))
KE_SAME_COLOR(oveConnectionDragging, oveAccentColor)
KE_COLOR(oveConnectionDraggingHit, system(KESystemColor::greenColor))
KE_SAME_COLOR(oveConnectionBackwards, oveSecondaryAccentColor)
KE_COLOR(oveConnectionLoopColor, withAlpha(oveLoopColor(), 0.4))
KE_SAME_COLOR(oveConnectionLoopSelected, oveLoopColor)
KE_COLOR(oveSidebarIconPreviewTintColor, rgb(138, 138, 138, 1.0))
KE_COLOR(ovePatchIconPreviewTintColor, grey(1, 1.0))
KE_COLOR(oveInsertLayerIconPreviewTintColor, rgb(0, 144, 234, 1.0))
KE_COLOR(oveSidebarRowDraggingBackgroundColor, system(KESystemColor::whiteColor))
KE_COLOR(oveSidebarBorderColor, grey(0, 0.06))
KE_COLOR(oveSidebarBackgroundColor, grey(0.925, 1.0))
KE_COLOR(oveSidebarThumbnailInnerStrokeColor, grey(0, 0.1))
KE_COLOR(oveSidebarTextColor, system(KESystemColor::labelColor))
KE_COLOR(oveSidebarTextHoverBackground, withAlpha(system(KESystemColor::blackColor), 0.07))
KE_COLOR(oveSidebarPortValueTextColor, calibrated(system(KESystemColor::secondaryLabelColor)))
KE_COLOR(oveSidebarBoundTextColor, calibrated(system(KESystemColor::selectedMenuItemColor)))
KE_COLOR(oveSidebarBoundHoverBackground, withAlpha(oveSidebarAccentColor(), 0.15))
KE_SAME_COLOR(oveSidebarEnabledNormalControlColor, oveSidebarTextColor)
KE_SAME_COLOR(oveSidebarEnabledSelectionControlColor, oveSidebarSelectionTextColor)
KE_SAME_COLOR(oveSidebarDisabledNormalControlColor, oveSidebarEyeIconEnabledNormalColor)
KE_SAME_COLOR(oveSidebarDisabledSelectionControlColor, oveSidebarEyeIconDisabledSelectedColor)
KE_COLOR(oveSidebarExpandPortsOverlayColor, grey(0, 0.03))
KE_COLOR(oveSidebarExpandPortsArrowColor, grey(0, 0.2))
KE_COLOR(oveSidebarCategoryColor, grey(0, 0.4))
KE_SAME_COLOR(oveSidebarInteraction, oveSidebarPortValueTextColor)
KE_SAME_COLOR(oveSidebarInteractionHighlighted, oveSidebarTextColor)
KE_COLOR(oveSidebarEyeIconEnabledNormalColor, grey(0, 0.3))
KE_COLOR(oveSidebarEyeIconEnabledSelectedColor, grey(1, 0.75))
KE_COLOR(oveSidebarEyeIconDisabledNormalColor, grey(0, 0.1))
KE_COLOR(oveSidebarEyeIconDisabledSelectedColor, grey(1, 0.25))
KE_COLOR(oveSidebarLiveValuesOrStateBarBackgroundColor, system(KESystemColor::whiteColor))
KE_COLOR(oveSidebarLiveValuesOrStateBarForegroundColor, system(KESystemColor::labelColor))
KE_COLOR(oveSidebarLiveValuesOrStateBarHoverBackgroundColor, grey(0, 0.2))
KE_SAME_COLOR(oveSidebarAccentColor, oveAccentColor)
KE_SAME_COLOR(oveSidebarSelectionColor, oveAccentColor)
KE_COLOR(oveSidebarSelectionPortColor, grey(1, 0.5))
KE_SAME_COLOR(oveSidebarSelectionPortHoverColor, oveSidebarSelectionCategoryColor)
KE_COLOR(oveSidebarSelectionCategoryColor, grey(1, 0.25))
KE_COLOR(oveSidebarInlineSelectionColor, grey(0, 0.04))
KE_COLOR(oveSidebarSelectionTextColor, system(KESystemColor::whiteColor))
KE_COLOR(oveSidebarSelectionIconColor, system(KESystemColor::whiteColor))
KE_SAME_COLOR(oveSidebarInspectedColor, oveSidebarInlineSelectionColor)
KE_COLOR(oveSidebarComponentWithChildrenLayerBackgroundColor, grey(250.0 / 255.0, 1.0))
KE_COLOR(oveSidebarDropHintColor, withAlpha(oveAccentColor(), 0.1))
KE_COLOR(ovePathBarBackground, grey(0, 0.1))
KE_COLOR(ovePathBarSearchBackground, grey(0, 0.3))
KE_COLOR(ovePathBarTextColor, grey(1, 0.56))
KE_COLOR(ovePathBarSearchTextColor, system(KESystemColor::whiteColor))
KE_COLOR(ovePathBarSearchTextPlaceholderColor, grey(1, 0.36))
KE_COLOR(ovePathBarSearchInfoTextColor, grey(121.0 / 255.0, 1.0))
KE_COLOR(oveMenuTitleTextColor, system(KESystemColor::controlTextColor))
KE_COLOR(oveSelectedMenuTitleTextColor, system(KESystemColor::whiteColor))
KE_COLOR(oveDisabledMenuTitleTextColor, system(KESystemColor::disabledControlTextColor))
KE_SAME_COLOR(oveLayerPickerPopoverBackground, ovePopoverBackground)
KE_COLOR(oveLayerPickerPopoverDivider, withAlpha(system(KESystemColor::blackColor), 0.1))
KE_COLOR(oveLayerPickerPopoverGridHeadingColor, grey(0, 0.6))
KE_COLOR(oveLayerPickerPopoverGridItemBackground, rgb(246, 249, 251, 1.0))
KE_COLOR(oveLayerPickerPopoverGridItemHighlighted, rgb(191, 205, 211, 1.0))
KE_COLOR(oveLayerPickerPopoverGridItemBorder, grey(0, 0.1))
KE_SAME_COLOR(oveLayerPickerPopoverGridItemBorderSelected, oveAccentColor)
KE_COLOR(oveLayerPickerPopoverGridItemTitle, system(KESystemColor::blackColor))
KE_SAME_COLOR(oveLayerPickerPopoverGridItemTitleSelected, oveAccentColor)
KE_COLOR(oveLayerPickerPopoverNoResults, withAlpha(system(KESystemColor::blackColor), 0.3))
KE_SAME_COLOR(ovePatchPickerPopoverBackground, ovePopoverBackground)
KE_COLOR(ovePatchPickerPopoverDivider, withAlpha(system(KESystemColor::blackColor), 0.1))
KE_SAME_COLOR(ovePatchPickerPopoverSearchInsertionColor, oveAccentColor)
KE_SAME_COLOR(ovePatchPickerPopoverItemBackground, ovePatchPickerPopoverBackground)
KE_COLOR(ovePatchPickerPopoverItemTextColor, system(KESystemColor::blackColor))
KE_SAME_COLOR(ovePatchPickerPopoverItemHighlightedBackground, oveAccentColor)
KE_COLOR(ovePatchPickerPopoverItemHighlightedTextColor, system(KESystemColor::whiteColor))
KE_SAME_COLOR(ovePatchPickerPopoverItemShortcutHighlightedTextColor, oveAccentColor)
KE_COLOR(ovePatchPickerPopoverDetailTextColor, system(KESystemColor::blackColor))
KE_COLOR(ovePatchPickerPopoverOpenInDocsTextColor, grey(115.0 / 255.0, 1.0))
KE_COLOR(oveCombinerPopoverTitleColor, system(KESystemColor::blackColor))
KE_COLOR(oveCombinerPopoverSubtitleColor, grey(0.58, 1.0))
KE_COLOR(oveCombinerPopoverContentColor, system(KESystemColor::blackColor))
KE_COLOR(oveCombinerPopoverBorderColor, grey(0, 0.05))
KE_COLOR(ovePortConfigurationPopoverTitleColor, system(KESystemColor::blackColor))
KE_COLOR(ovePortConfigurationPopoverSubtitleColor, grey(0.58, 1.0))
KE_COLOR(ovePortConfigurationPopoverContentColor, system(KESystemColor::blackColor))
KE_COLOR(ovePortConfigurationPopoverBorderColor, grey(0, 0.05))
KE_COLOR(oveCanvasDragSelectionColor, withAlpha(system(KESystemColor::blackColor), 0.1))
KE_COLOR(oveCanvasGuideColor, rgb(237, 201, 45, 1.0))
KE_COLOR(oveCanvasLayerBorderColor, grey(0, 0.1))
KE_COLOR(oveCanvasFocusedLayerBorderColor, rgb(69, 148, 222, 1.0))
KE_COLOR(oveCanvasLayerInactiveBorderColor, grey(0.5, 0.2))
KE_COLOR(oveCanvasOverlayTextColor, system(KESystemColor::whiteColor))
KE_COLOR(oveCanvasOverlayPortValuesTextColor, system(KESystemColor::blackColor))
KE_COLOR(oveCanvasOverlayBackgroundColor, withAlpha(system(KESystemColor::blackColor), 0.4))
KE_COLOR(oveCanvasOverlayStateConnectionLineColor, rgb(229, 229, 229, 1.0))
KE_COLOR(oveCanvasCombinerValueTextColor, system(KESystemColor::secondaryLabelColor))
KE_COLOR(oveCanvasToolPaletteColor, grey(0.2, 1.0))
KE_SAME_COLOR(oveCanvasToolPaletteSelectedColor, oveAccentColor)
KE_COLOR(oveCanvasToolPaletteBackgroundColor, grey(1, 0.9))
KE_COLOR(oveCanvasTextEditingBackgroundColor, system(KESystemColor::whiteColor))
KE_COLOR(oveCanvasTextEditingForegroundColor, system(KESystemColor::blackColor))
KE_COLOR(oveCanvasStateName, system(KESystemColor::blackColor))
KE_COLOR(oveCanvasStateNameSelectedActive, system(KESystemColor::whiteColor))
KE_COLOR(oveCanvasStateNameSelectedInactive, system(KESystemColor::blackColor))
KE_SAME_COLOR(oveCanvasStateNameBackgroundActive, oveAccentColor)
KE_COLOR(oveCanvasStateNameBackgroundInactive, grey(0, 0.2))
KE_COLOR(ovePatchPreviewLightBackgroundColor, system(KESystemColor::controlColor))
KE_COLOR(ovePatchPreviewDarkBackgroundColor, system(KESystemColor::controlDarkShadowColor))
KE_COLOR(oveSharedGrayWindowBackgroundColor, rgb(245, 247, 249, 1.0))
KE_COLOR(oveSharedGrayTextColor, rgb(136, 145, 152, 1.0))
KE_COLOR(oveWelcomeWindowTextColor, rgb(27, 33, 39, 1.0))
KE_SAME_COLOR(oveWelcomeWindowGrayTextColor, oveSharedGrayTextColor)
KE_SAME_COLOR(oveWelcomeWindowBackgroundColor, oveSharedGrayWindowBackgroundColor)
KE_COLOR(oveWelcomeWindowRecentFileListBackgroundColor, system(KESystemColor::whiteColor))
KE_SAME_COLOR(oveWelcomeWindowVersionTextColor, oveWelcomeWindowGrayTextColor)
KE_COLOR(oveWelcomeWindowSectionHeaderTextColor, grey(0.7, 1.0))
KE_COLOR(oveWelcomeWindowPerformingActionBackgroundColor, grey(1, 0.7))
KE_SAME_COLOR(oveAboutWindowBackgroundColor, oveSharedGrayWindowBackgroundColor)
KE_SAME_COLOR(oveAboutWindowGrayTextColor, oveSharedGrayTextColor)
KE_COLOR(oveAboutWindowLinkTextColor, rgb(2, 136, 246, 1.0))

#undef KE_COLOR
#undef KE_SAME_COLOR
