#include "KEFonts.h"

#include "Preferences/size_multiplier.h"

#include "Quiltwork/qt_values.h"

#include <QFontMetricsF>

using kelvo::quiltwork::kQWFontWeightBold;
using kelvo::quiltwork::kQWFontWeightLight;
using kelvo::quiltwork::kQWFontWeightMedium;
using kelvo::quiltwork::kQWFontWeightRegular;
using kelvo::quiltwork::QWFont;

double systemFontSizeForControlSize(KEControlSize controlSize) {
    return controlSize == KEControlSize::Small ? 11 : kelvo::quiltwork::kQWSystemFontSize;
}

QWFont KEFonts::ke_fontOfSize(double size, int weight) {
    return QWFont::systemFont(size * kelvo::preferences::KESizeMultiplier(), weight);
}
QWFont KEFonts::ke_lightFontOfSize(double size) { return ke_fontOfSize(size, kQWFontWeightLight); }
QWFont KEFonts::ke_regularFontOfSize(double size) { return ke_fontOfSize(size, kQWFontWeightRegular); }
QWFont KEFonts::ke_mediumFontOfSize(double size) { return ke_fontOfSize(size, kQWFontWeightMedium); }
QWFont KEFonts::ke_boldFontOfSize(double size) { return ke_fontOfSize(size, kQWFontWeightBold); }

QWFont KEFonts::oveNodeTitleFont() { return ke_boldFontOfSize(10); }
QWFont KEFonts::oveNodeSubtitleFont() { return ke_boldFontOfSize(9); }
QWFont KEFonts::oveGraphCommentFont() { return ke_lightFontOfSize(10); }
QWFont KEFonts::ovePatchPortFont() { return ke_mediumFontOfSize(9); }
QWFont KEFonts::ovePatchPortValueFont() { return ovePatchPortFont(); }
QWFont KEFonts::oveLayerTitleFont() { return ke_regularFontOfSize(12); }
QWFont KEFonts::oveLayerTitleExpandedFont() { return ke_mediumFontOfSize(12); }
QWFont KEFonts::oveLayerPortFont() { return ke_regularFontOfSize(12); }
QWFont KEFonts::oveLayerInteractionButtonFont() { return ke_boldFontOfSize(9); }
QWFont KEFonts::oveLayerLiveValuesOrStateFont() { return ke_boldFontOfSize(12); }
QWFont KEFonts::oveLayerValueFont() { return ke_regularFontOfSize(12); }
QWFont KEFonts::ovePathBarFont() { return ke_mediumFontOfSize(14.5); }
QWFont KEFonts::ovePathBarSearchDoneButtonFont() { return ke_regularFontOfSize(14.5); }
QWFont KEFonts::oveLayerPickerPopoverGridHeadingFont() { return ke_lightFontOfSize(14.5); }
QWFont KEFonts::oveLayerPickerPopoverNoResultsFont() { return ke_lightFontOfSize(20); }
QWFont KEFonts::ovePatchPickerPopoverSearchFieldFont() { return ke_lightFontOfSize(17); }
QWFont KEFonts::ovePatchPickerPopoverItemFont() { return ke_lightFontOfSize(12); }
QWFont KEFonts::ovePatchPickerPopoverItemShortcutFont() { return ke_boldFontOfSize(10); }
QWFont KEFonts::ovePatchPickerPopoverDetailTitleFont() { return ke_lightFontOfSize(20); }
QWFont KEFonts::ovePatchPickerPopoverDetailAboutFont() { return ke_lightFontOfSize(12); }
QWFont KEFonts::oveLoopValuesPopoverTitleFont() { return ke_lightFontOfSize(12); }
QWFont KEFonts::oveLoopValuesPopoverItemFont() { return ke_regularFontOfSize(12); }
QWFont KEFonts::oveCanvasOverlayFont() { return ke_lightFontOfSize(13); }
QWFont KEFonts::oveCanvasPortFont() { return QWFont::systemFont(12); }
QWFont KEFonts::oveCombinerPopoverTitleFont() { return oveLayerTitleFont(); }
QWFont KEFonts::oveCombinerPopoverSubtitleFont() { return ke_lightFontOfSize(10); }
QWFont KEFonts::oveCombinerPopoverStateNameFont() { return ke_mediumFontOfSize(10); }
QWFont KEFonts::oveCombinerPopoverPortValueFont() { return ke_mediumFontOfSize(13); }
QWFont KEFonts::oveRegularSystemControlFont() { return QWFont::systemFont(systemFontSizeForControlSize(KEControlSize::Regular)); }
QWFont KEFonts::oveBoldRegularSystemControlFont() { return QWFont::systemFont(systemFontSizeForControlSize(KEControlSize::Regular), kQWFontWeightBold); }
QWFont KEFonts::oveSmallSystemControlFont() { return QWFont::systemFont(systemFontSizeForControlSize(KEControlSize::Small)); }
QWFont KEFonts::ovePatchInfoPopoverTitleFont() { return oveRegularSystemControlFont(); }
QWFont KEFonts::oveMenuTitleFont() { return ke_regularFontOfSize(13); }
QWFont KEFonts::oveMenuCategoryTitleFont() { return ke_boldFontOfSize(13); }
QWFont KEFonts::ovePortConfigurationPopoverSubtitleFont() { return ke_lightFontOfSize(10); }
QWFont KEFonts::ovePortConfigurationPopoverPortTagFont() { return ke_lightFontOfSize(13); }
QWFont KEFonts::oveWelcomeWindowOpenOtherFont() { return QWFont::systemFont(12, kQWFontWeightRegular); }
QWFont KEFonts::oveWelcomeWindowRecentTitleFont() { return QWFont::systemFont(14, kQWFontWeightRegular); }
QWFont KEFonts::oveWelcomeWindowRecentSubtitleFont() { return QWFont::systemFont(11, kQWFontWeightRegular); }
QWFont KEFonts::oveWelcomeWindowLightTitleFont() { return QWFont::systemFont(32, kQWFontWeightLight); }
QWFont KEFonts::oveWelcomeWindowVersionNumberFont() { return QWFont::systemFont(14, kQWFontWeightLight); }
QWFont KEFonts::oveWelcomeWindowActionButtonFont() { return QWFont::systemFont(14, kQWFontWeightRegular); }
QWFont KEFonts::oveWelcomeWindowActionHeaderFont() { return QWFont::systemFont(18, kQWFontWeightRegular); }
QWFont KEFonts::oveAboutWindowVersionNumberFont() { return QWFont::systemFont(14, kQWFontWeightLight); }
QWFont KEFonts::oveAboutWindowFooterTextFont() { return QWFont::systemFont(11, kQWFontWeightLight); }
QWFont KEFonts::oveRecordingSettingsFont() { return QWFont::systemFont(13, kQWFontWeightRegular); }
QWFont KEFonts::oveRecordingCountdownNumberFont() { return QWFont::systemFont(60, kQWFontWeightLight); }
QWFont KEFonts::oveRecordingCountdownMessageFont() { return QWFont::systemFont(22, kQWFontWeightLight); }
QWFont KEFonts::oveRecordingCountdownKeyFont() { return QWFont::systemFont(22, kQWFontWeightMedium); }
QWFont KEFonts::oveRecordingReviewButtonFont() { return QWFont::systemFont(13, kQWFontWeightRegular); }
QWFont KEFonts::oveEditorStatusMessageFont() { return QWFont::systemFont(11, kQWFontWeightRegular); }

KEFontLineMetrics KEFontLineMetricsOf(const QWFont& font) {
    const QFontMetricsF metrics(kelvo::quiltwork::QWQtFont(font));
    KEFontLineMetrics result;
    // Qt measures down from the baseline; the line metrics are y up.
    result.descender = -metrics.descent();
    result.boundingTop = metrics.ascent();
    result.xHeight = metrics.xHeight();
    result.capHeight = metrics.capHeight();
    return result;
}

double originOffsetToPositionBaseline(const KEFontLineMetrics& metrics) {
    return -metrics.descender - metrics.boundingTop;
}

double originOffsetToCenterTextXHeight(const KEFontLineMetrics& metrics) {
    return originOffsetToPositionBaseline(metrics) + metrics.xHeight / 2;
}

double originOffsetToCenterTextCapHeight(const KEFontLineMetrics& metrics) {
    return originOffsetToPositionBaseline(metrics) + metrics.capHeight / 2;
}
