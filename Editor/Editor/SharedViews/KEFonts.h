// The editor's fonts: a scaled system-font family, the named fonts of every screen, and the offsets that
// place one line of text relative to a layout origin.
//
// Most fonts grow with the interface size multiplier; nothing is cached, so a change of the multiplier
// reaches the next request. The welcome, About, recording and status fonts, the canvas port font and the
// control-size fonts keep fixed sizes.

#pragma once

#include "Quiltwork/drawing_values.h"

enum class KEControlSize { Regular = 0, Small = 1 };

// The system font's size for a control size.
double systemFontSizeForControlSize(KEControlSize controlSize);

class KEFonts final {
  public:
    using QWFont = kelvo::quiltwork::QWFont;

    // The system font at size × m.
    static QWFont ke_fontOfSize(double size, int weight);
    static QWFont ke_lightFontOfSize(double size);
    static QWFont ke_regularFontOfSize(double size);
    static QWFont ke_mediumFontOfSize(double size);
    static QWFont ke_boldFontOfSize(double size);

    // Patch graph.
    static QWFont oveNodeTitleFont();
    static QWFont oveNodeSubtitleFont();
    static QWFont oveGraphCommentFont();
    static QWFont ovePatchPortFont();
    static QWFont ovePatchPortValueFont();

    // Layer panel and inspector.
    static QWFont oveLayerTitleFont();
    static QWFont oveLayerTitleExpandedFont();
    static QWFont oveLayerPortFont();
    static QWFont oveLayerInteractionButtonFont();
    static QWFont oveLayerLiveValuesOrStateFont();
    static QWFont oveLayerValueFont();

    // Path bar.
    static QWFont ovePathBarFont();
    static QWFont ovePathBarSearchDoneButtonFont();

    // Layer picker popover.
    static QWFont oveLayerPickerPopoverGridHeadingFont();
    static QWFont oveLayerPickerPopoverNoResultsFont();

    // Patch picker popover.
    static QWFont ovePatchPickerPopoverSearchFieldFont();
    static QWFont ovePatchPickerPopoverItemFont();
    static QWFont ovePatchPickerPopoverItemShortcutFont();
    static QWFont ovePatchPickerPopoverDetailTitleFont();
    static QWFont ovePatchPickerPopoverDetailAboutFont();

    // Loop values popover.
    static QWFont oveLoopValuesPopoverTitleFont();
    static QWFont oveLoopValuesPopoverItemFont();

    // Canvas.
    static QWFont oveCanvasOverlayFont();
    static QWFont oveCanvasPortFont();

    // Combiner popover.
    static QWFont oveCombinerPopoverTitleFont();
    static QWFont oveCombinerPopoverSubtitleFont();
    static QWFont oveCombinerPopoverStateNameFont();
    static QWFont oveCombinerPopoverPortValueFont();

    // Control-size fonts, not scaled.
    static QWFont oveRegularSystemControlFont();
    static QWFont oveBoldRegularSystemControlFont();
    static QWFont oveSmallSystemControlFont();
    static QWFont ovePatchInfoPopoverTitleFont();

    // Menus.
    static QWFont oveMenuTitleFont();
    static QWFont oveMenuCategoryTitleFont();

    // Port configuration popover.
    static QWFont ovePortConfigurationPopoverSubtitleFont();
    static QWFont ovePortConfigurationPopoverPortTagFont();

    // Welcome, About, recording and status windows keep fixed sizes.
    // Welcome window.
    static QWFont oveWelcomeWindowOpenOtherFont();
    static QWFont oveWelcomeWindowRecentTitleFont();
    static QWFont oveWelcomeWindowRecentSubtitleFont();
    static QWFont oveWelcomeWindowLightTitleFont();
    static QWFont oveWelcomeWindowVersionNumberFont();
    static QWFont oveWelcomeWindowActionButtonFont();
    static QWFont oveWelcomeWindowActionHeaderFont();

    // About window.
    static QWFont oveAboutWindowVersionNumberFont();
    static QWFont oveAboutWindowFooterTextFont();

    // Recording.
    static QWFont oveRecordingSettingsFont();
    static QWFont oveRecordingCountdownNumberFont();
    static QWFont oveRecordingCountdownMessageFont();
    static QWFont oveRecordingCountdownKeyFont();
    static QWFont oveRecordingReviewButtonFont();

    // Editor status message.
    static QWFont oveEditorStatusMessageFont();

};

// What places one line of a font: its descender (negative below the baseline), the top of its bounding
// rectangle, its x-height and cap height, all in points with y up from the baseline.
struct KEFontLineMetrics {
    double descender = 0;
    double boundingTop = 0;
    double xHeight = 0;
    double capHeight = 0;
};

KEFontLineMetrics KEFontLineMetricsOf(const kelvo::quiltwork::QWFont& font);

// −descender − top: where a view puts the origin of one line so its baseline sits on the layout origin.
double originOffsetToPositionBaseline(const KEFontLineMetrics& metrics);
// The same plus half the x-height, or half the cap height: centres lowercase or capitals on the origin.
double originOffsetToCenterTextXHeight(const KEFontLineMetrics& metrics);
double originOffsetToCenterTextCapHeight(const KEFontLineMetrics& metrics);
