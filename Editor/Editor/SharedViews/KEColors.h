// The editor's named colours. Screens take their colours from here by name, never by value, so that one
// change of the theme reaches every screen.
//
// Each colour is built once per process, on its first request from any thread, and the same object is
// returned on every later request; a colour that is "the same as" another returns that very object, so
// identity (`&a == &b`) tells the shared colours apart from look-alikes. Nothing is ever released.
//
// The platform's named system colours are fixed values here (a light appearance), so that the theme
// looks the same whatever Qt style or palette the desktop has.

#pragma once

#include "Quiltwork/drawing_values.h"

#include <QImage>

class QBrush;
class QColor;

// A theme colour: components in sRGB, or a tiled pattern image (only the experimental title bar has one;
// its components are then the image's mean tone, for whoever can draw only flat colours).
struct KEThemeColor {
    kelvo::quiltwork::QWColor color;
    QImage pattern{};

    bool hasPattern() const { return !pattern.isNull(); }
    QColor qColor() const;
    QBrush brush() const;
};

class KEColors final {
  public:
    // Window, accents and shared backgrounds.
    static const KEThemeColor& oveTitlebarBackground();
    static const KEThemeColor& oveTitlebarBackgroundInactive();
    static const KEThemeColor& oveForeground();
    static const KEThemeColor& oveForegroundDimmed();
    static const KEThemeColor& oveAccentColor();
    static const KEThemeColor& oveMenuIconTintColor();
    static const KEThemeColor& oveFocusColor();
    static const KEThemeColor& oveSearchResultFocusColor();
    static const KEThemeColor& ovePopoverBackground();
    static const KEThemeColor& oveMenuPortCategoryTitleColor();
    static const KEThemeColor& oveDragHoverColor();
    static const KEThemeColor& oveDragSelectionColor();
    static const KEThemeColor& oveSecondaryAccentColor();
    static const KEThemeColor& oveLoopColor();
    static const KEThemeColor& oveSolidMIDIBackgroundColor();
    static const KEThemeColor& oveTranslucentMIDIBackgroundColor();
    static const KEThemeColor& oveMIDIAccentColor();
    static const KEThemeColor& oveSolidBackground();
    static const KEThemeColor& oveTranslucentBackground();

    // Patch nodes.
    static const KEThemeColor& oveNodeBackground();
    static const KEThemeColor& oveNodeBackgroundTitle();
    static const KEThemeColor& oveNodeSubtitleTextColor();
    static const KEThemeColor& oveNodePortValueTextColor();
    static const KEThemeColor& oveNodePortValueHoverColor();
    static const KEThemeColor& oveNodePortValueHoverBackground();
    static const KEThemeColor& oveNodePortValueEditingColor();
    static const KEThemeColor& oveNodePortValueEditingBackground();
    static const KEThemeColor& oveNodeBackgroundSelected();
    static const KEThemeColor& oveNodePreviewDividerColor();
    static const KEThemeColor& oveNodeExperimentalBackgroundTitle();
    static const KEThemeColor& oveNodeBackgroundInput();
    static const KEThemeColor& oveNodeBackgroundInputTitle();
    static const KEThemeColor& oveNodeBackgroundInputPreview();
    static const KEThemeColor& oveNodeBackgroundOutput();
    static const KEThemeColor& oveNodeBackgroundOutputTitle();
    static const KEThemeColor& oveNodeBackgroundOutputPreview();
    static const KEThemeColor& oveNodeBackgroundOutputDisabled();
    static const KEThemeColor& oveNodeBackgroundOutputTitleDisabled();
    static const KEThemeColor& oveNodeBackgroundOutputPreviewDisabled();
    static const KEThemeColor& oveNodeBackgroundLoop();
    static const KEThemeColor& oveNodeBackgroundLoopTitle();

    // Graph comments.
    static const KEThemeColor& oveGraphCommentTextColor();
    static const KEThemeColor& oveGraphCommentHoverForegroundColor();
    static const KEThemeColor& oveGraphCommentEditingForegroundColor();
    static const KEThemeColor& oveGraphCommentEditingBackgroundColor();
    static const KEThemeColor& oveGraphCommentNeutralColor();
    static const KEThemeColor& oveGraphCommentBlueColor();
    static const KEThemeColor& oveGraphCommentGreenColor();
    static const KEThemeColor& oveGraphCommentRedColor();
    static const KEThemeColor& oveGraphCommentOrangeColor();
    static const KEThemeColor& oveGraphCommentYellowColor();
    static const KEThemeColor& oveGraphCommentPurpleColor();

    // Editor status message.
    static const KEThemeColor& oveEditorStatusMessageBackgroundColor();
    static const KEThemeColor& oveEditorStatusMessageBorderColor();
    static const KEThemeColor& oveEditorStatusMessageTextColor();

    // Split view dividers.
    static const KEThemeColor& oveSplitViewDarkDividerColor();
    static const KEThemeColor& oveSplitViewLightDividerColor();

    // Connections.
    static const KEThemeColor& oveConnection();
    static const KEThemeColor& oveConnectionSelected();
    static const KEThemeColor& oveConnectionDragging();
    static const KEThemeColor& oveConnectionDraggingHit();
    static const KEThemeColor& oveConnectionBackwards();
    static const KEThemeColor& oveConnectionLoopColor();
    static const KEThemeColor& oveConnectionLoopSelected();

    // Icon preview tints.
    static const KEThemeColor& oveSidebarIconPreviewTintColor();
    static const KEThemeColor& ovePatchIconPreviewTintColor();
    static const KEThemeColor& oveInsertLayerIconPreviewTintColor();

    // Sidebar (layer panel and inspector).
    static const KEThemeColor& oveSidebarRowDraggingBackgroundColor();
    static const KEThemeColor& oveSidebarBorderColor();
    static const KEThemeColor& oveSidebarBackgroundColor();
    static const KEThemeColor& oveSidebarThumbnailInnerStrokeColor();
    static const KEThemeColor& oveSidebarTextColor();
    static const KEThemeColor& oveSidebarTextHoverBackground();
    static const KEThemeColor& oveSidebarPortValueTextColor();
    static const KEThemeColor& oveSidebarBoundTextColor();
    static const KEThemeColor& oveSidebarBoundHoverBackground();
    static const KEThemeColor& oveSidebarEnabledNormalControlColor();
    static const KEThemeColor& oveSidebarEnabledSelectionControlColor();
    static const KEThemeColor& oveSidebarDisabledNormalControlColor();
    static const KEThemeColor& oveSidebarDisabledSelectionControlColor();
    static const KEThemeColor& oveSidebarExpandPortsOverlayColor();
    static const KEThemeColor& oveSidebarExpandPortsArrowColor();
    static const KEThemeColor& oveSidebarCategoryColor();
    static const KEThemeColor& oveSidebarInteraction();
    static const KEThemeColor& oveSidebarInteractionHighlighted();
    static const KEThemeColor& oveSidebarEyeIconEnabledNormalColor();
    static const KEThemeColor& oveSidebarEyeIconEnabledSelectedColor();
    static const KEThemeColor& oveSidebarEyeIconDisabledNormalColor();
    static const KEThemeColor& oveSidebarEyeIconDisabledSelectedColor();
    static const KEThemeColor& oveSidebarLiveValuesOrStateBarBackgroundColor();
    static const KEThemeColor& oveSidebarLiveValuesOrStateBarForegroundColor();
    static const KEThemeColor& oveSidebarLiveValuesOrStateBarHoverBackgroundColor();
    static const KEThemeColor& oveSidebarAccentColor();
    static const KEThemeColor& oveSidebarSelectionColor();
    static const KEThemeColor& oveSidebarSelectionPortColor();
    static const KEThemeColor& oveSidebarSelectionPortHoverColor();
    static const KEThemeColor& oveSidebarSelectionCategoryColor();
    static const KEThemeColor& oveSidebarInlineSelectionColor();
    static const KEThemeColor& oveSidebarSelectionTextColor();
    static const KEThemeColor& oveSidebarSelectionIconColor();
    static const KEThemeColor& oveSidebarInspectedColor();
    static const KEThemeColor& oveSidebarComponentWithChildrenLayerBackgroundColor();
    static const KEThemeColor& oveSidebarDropHintColor();

    // Path bar.
    static const KEThemeColor& ovePathBarBackground();
    static const KEThemeColor& ovePathBarSearchBackground();
    static const KEThemeColor& ovePathBarTextColor();
    static const KEThemeColor& ovePathBarSearchTextColor();
    static const KEThemeColor& ovePathBarSearchTextPlaceholderColor();
    static const KEThemeColor& ovePathBarSearchInfoTextColor();

    // Menus.
    static const KEThemeColor& oveMenuTitleTextColor();
    static const KEThemeColor& oveSelectedMenuTitleTextColor();
    static const KEThemeColor& oveDisabledMenuTitleTextColor();

    // Layer picker popover.
    static const KEThemeColor& oveLayerPickerPopoverBackground();
    static const KEThemeColor& oveLayerPickerPopoverDivider();
    static const KEThemeColor& oveLayerPickerPopoverGridHeadingColor();
    static const KEThemeColor& oveLayerPickerPopoverGridItemBackground();
    static const KEThemeColor& oveLayerPickerPopoverGridItemHighlighted();
    static const KEThemeColor& oveLayerPickerPopoverGridItemBorder();
    static const KEThemeColor& oveLayerPickerPopoverGridItemBorderSelected();
    static const KEThemeColor& oveLayerPickerPopoverGridItemTitle();
    static const KEThemeColor& oveLayerPickerPopoverGridItemTitleSelected();
    static const KEThemeColor& oveLayerPickerPopoverNoResults();

    // Patch picker popover.
    static const KEThemeColor& ovePatchPickerPopoverBackground();
    static const KEThemeColor& ovePatchPickerPopoverDivider();
    static const KEThemeColor& ovePatchPickerPopoverSearchInsertionColor();
    static const KEThemeColor& ovePatchPickerPopoverItemBackground();
    static const KEThemeColor& ovePatchPickerPopoverItemTextColor();
    static const KEThemeColor& ovePatchPickerPopoverItemHighlightedBackground();
    static const KEThemeColor& ovePatchPickerPopoverItemHighlightedTextColor();
    static const KEThemeColor& ovePatchPickerPopoverItemShortcutHighlightedTextColor();
    static const KEThemeColor& ovePatchPickerPopoverDetailTextColor();
    static const KEThemeColor& ovePatchPickerPopoverOpenInDocsTextColor();

    // Combiner popover.
    static const KEThemeColor& oveCombinerPopoverTitleColor();
    static const KEThemeColor& oveCombinerPopoverSubtitleColor();
    static const KEThemeColor& oveCombinerPopoverContentColor();
    static const KEThemeColor& oveCombinerPopoverBorderColor();

    // Port configuration popover.
    static const KEThemeColor& ovePortConfigurationPopoverTitleColor();
    static const KEThemeColor& ovePortConfigurationPopoverSubtitleColor();
    static const KEThemeColor& ovePortConfigurationPopoverContentColor();
    static const KEThemeColor& ovePortConfigurationPopoverBorderColor();

    // Canvas.
    static const KEThemeColor& oveCanvasDragSelectionColor();
    static const KEThemeColor& oveCanvasGuideColor();
    static const KEThemeColor& oveCanvasLayerBorderColor();
    static const KEThemeColor& oveCanvasFocusedLayerBorderColor();
    static const KEThemeColor& oveCanvasLayerInactiveBorderColor();
    static const KEThemeColor& oveCanvasOverlayTextColor();
    static const KEThemeColor& oveCanvasOverlayPortValuesTextColor();
    static const KEThemeColor& oveCanvasOverlayBackgroundColor();
    static const KEThemeColor& oveCanvasOverlayStateConnectionLineColor();
    static const KEThemeColor& oveCanvasCombinerValueTextColor();
    static const KEThemeColor& oveCanvasToolPaletteColor();
    static const KEThemeColor& oveCanvasToolPaletteSelectedColor();
    static const KEThemeColor& oveCanvasToolPaletteBackgroundColor();
    static const KEThemeColor& oveCanvasTextEditingBackgroundColor();
    static const KEThemeColor& oveCanvasTextEditingForegroundColor();
    static const KEThemeColor& oveCanvasStateName();
    static const KEThemeColor& oveCanvasStateNameSelectedActive();
    static const KEThemeColor& oveCanvasStateNameSelectedInactive();
    static const KEThemeColor& oveCanvasStateNameBackgroundActive();
    static const KEThemeColor& oveCanvasStateNameBackgroundInactive();

    // Patch previews.
    static const KEThemeColor& ovePatchPreviewLightBackgroundColor();
    static const KEThemeColor& ovePatchPreviewDarkBackgroundColor();

    // Welcome and About windows.
    static const KEThemeColor& oveSharedGrayWindowBackgroundColor();
    static const KEThemeColor& oveSharedGrayTextColor();
    static const KEThemeColor& oveWelcomeWindowTextColor();
    static const KEThemeColor& oveWelcomeWindowGrayTextColor();
    static const KEThemeColor& oveWelcomeWindowBackgroundColor();
    static const KEThemeColor& oveWelcomeWindowRecentFileListBackgroundColor();
    static const KEThemeColor& oveWelcomeWindowVersionTextColor();
    static const KEThemeColor& oveWelcomeWindowSectionHeaderTextColor();
    static const KEThemeColor& oveWelcomeWindowPerformingActionBackgroundColor();
    static const KEThemeColor& oveAboutWindowBackgroundColor();
    static const KEThemeColor& oveAboutWindowGrayTextColor();
    static const KEThemeColor& oveAboutWindowLinkTextColor();
};
