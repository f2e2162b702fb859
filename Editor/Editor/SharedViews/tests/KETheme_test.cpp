// The theme: metrics that follow the size multiplier and the large-previews preference, triangle paths
// kept from their first request, patch colours by class, colours built once and shared by identity, and
// fonts scaled or fixed.

#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEStyle.h"

#include "Preferences/preferences.h"
#include "Preferences/size_multiplier.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainterPath>
#include <QTemporaryDir>

#include <thread>
#include <vector>

using kelvo::preferences::KEPreferences;
using kelvo::preferences::KESetSizeMultiplier;

namespace {

class ThemeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        KEPreferences::useStoreFile(QDir(folder_.path()).filePath("prefs.ini").toStdString());
        KEPreferences::setUseLargeLayerPreviews(false);
        KESetSizeMultiplier(1);
    }
    void TearDown() override { KESetSizeMultiplier(1); }

    QTemporaryDir folder_;
};

TEST_F(ThemeTest, ScaledMetricsFollowTheMultiplierAndTheOthersStay) {
    struct Row {
        double multiplier;
        double cornerRadius, lineWidth, gridWidth, gridHeight, layerPreview, patchPreview, insertPreview, menuPreview;
    };
    for (const Row& row : {Row{1, 5, 2, 7, 14, 16, 34, 40, 16}, Row{1.5, 7.5, 3, 10.5, 21, 24, 51, 60, 24}}) {
        SCOPED_TRACE(row.multiplier);
        KESetSizeMultiplier(row.multiplier);
        EXPECT_DOUBLE_EQ(KEStyle::patchCornerRadius(), row.cornerRadius);
        EXPECT_DOUBLE_EQ(KEStyle::connectionLineWidth(), row.lineWidth);
        EXPECT_DOUBLE_EQ(KEGraphGrid().width(), row.gridWidth);
        EXPECT_DOUBLE_EQ(KEGraphGrid().height(), row.gridHeight);
        EXPECT_EQ(KEStyle::previewSizeForContext(KEPreviewContextLayer), QSizeF(row.layerPreview, row.layerPreview));
        EXPECT_EQ(KEStyle::previewSizeForContext(KEPreviewContextSelectedLayer),
                  QSizeF(row.layerPreview, row.layerPreview));
        EXPECT_EQ(KEStyle::previewSizeForContext(KEPreviewContextPatch), QSizeF(row.patchPreview, row.patchPreview));
        EXPECT_EQ(KEStyle::previewSizeForContext(KEPreviewContextInsertLayer),
                  QSizeF(row.insertPreview, row.insertPreview));
        EXPECT_EQ(KEStyle::previewSizeForContext(KEPreviewContextMenuItem), QSizeF(row.menuPreview, row.menuPreview));
        EXPECT_EQ(KEStyle::layerRowHeight(), 24);
        EXPECT_EQ(KEStyle::layerRowPreviewInset(), 6);
        EXPECT_EQ(KEStyle::macroLineWidth(), 2);
        EXPECT_EQ(KEStyle::layerConnectionReticleCornerRadius(), 4);
        EXPECT_EQ(KEStyle::layerConnectionReticleBorderWidth(), 2);
        EXPECT_EQ(KEStyle::canvasOverlayCornerRadius(), 5);
        EXPECT_EQ(KEStyle::valueHoverBackgroundCornerRadius(), 4);
        EXPECT_EQ(KEStyle::spacingBetweenPortLabelAndValue(), 3);
        EXPECT_EQ(KEStyle::spacingBetweenSubportPortLabelAndValue(), 3);
    }
}

TEST_F(ThemeTest, LargeLayerPreviewsChangeTheLayerRowsAtTheNextRequest) {
    KESetSizeMultiplier(2);
    KEPreferences::setUseLargeLayerPreviews(true);
    EXPECT_EQ(KEStyle::layerRowHeight(), 53);
    EXPECT_EQ(KEStyle::layerRowPreviewInset(), 7);
    EXPECT_EQ(KEStyle::previewSizeForContext(KEPreviewContextLayer), QSizeF(80, 80));
    EXPECT_EQ(KEStyle::previewSizeForContext(KEPreviewContextSelectedLayer), QSizeF(80, 80));
    EXPECT_EQ(KEStyle::previewSizeForContext(KEPreviewContextInsertLayer), QSizeF(80, 80));
}

TEST_F(ThemeTest, TrianglePathsKeepTheSizeOfTheirFirstRequest) {
    const QPainterPath& first = KEStyle::trianglePath();
    const QPainterPath& disclosure = KEStyle::disclosureTrianglePath();
    KESetSizeMultiplier(2);
    EXPECT_EQ(&KEStyle::trianglePath(), &first);
    EXPECT_EQ(&KEStyle::disclosureTrianglePath(), &disclosure);
    EXPECT_EQ(first.boundingRect(), QRectF(-3.5, -3.5, 7, 3.5 + 7.0 / 4));
    EXPECT_EQ(disclosure.boundingRect(), QRectF(-4, -4, 8, 6));
    ASSERT_EQ(first.elementCount(), 4);
    EXPECT_EQ(QPointF(first.elementAt(2)), QPointF(0, 1.75));
}

TEST_F(ThemeTest, PatchColoursByClass) {
    struct Row {
        KEPatchColor patchColor;
        bool enabled;
        const KEThemeColor* background;
        const KEThemeColor* title;
        const KEThemeColor* preview;
    };
    const Row rows[] = {
        {KEPatchColorInput, false, &KEColors::oveNodeBackgroundInput(), &KEColors::oveNodeBackgroundInputTitle(),
         &KEColors::oveNodeBackgroundInputPreview()},
        {KEPatchColorDefault, true, &KEColors::oveNodeBackground(), &KEColors::oveNodeBackgroundTitle(), nullptr},
        {KEPatchColorOutput, true, &KEColors::oveNodeBackgroundOutput(), &KEColors::oveNodeBackgroundOutputTitle(),
         &KEColors::oveNodeBackgroundOutputPreview()},
        {KEPatchColorOutput, false, &KEColors::oveNodeBackgroundOutputDisabled(),
         &KEColors::oveNodeBackgroundOutputTitleDisabled(), &KEColors::oveNodeBackgroundOutputPreviewDisabled()},
        {KEPatchColorLoop, false, &KEColors::oveNodeBackgroundLoop(), &KEColors::oveNodeBackgroundLoopTitle(),
         nullptr},
        {KEPatchColorSearchResult, true, &KEColors::oveNodeBackground(), &KEColors::oveNodeBackgroundTitle(), nullptr},
        {KEPatchColorExperimental, true, &KEColors::oveNodeBackground(),
         &KEColors::oveNodeExperimentalBackgroundTitle(), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.patchColor);
        const KEPatchColors colors = patchColors(row.patchColor, row.enabled);
        EXPECT_EQ(colors.background, row.background);
        EXPECT_EQ(colors.title, row.title);
        EXPECT_EQ(colors.preview, row.preview);
        EXPECT_EQ(&selectionOutlineColor(row.patchColor, row.enabled),
                  row.patchColor == KEPatchColorSearchResult ? &KEColors::oveSearchResultFocusColor()
                                                             : &KEColors::oveAccentColor());
    }
    EXPECT_TRUE(KEColors::oveNodeExperimentalBackgroundTitle().hasPattern());
}

TEST(ThemeColors, SharedColoursAreOneObjectAndLookAlikesAreNot) {
    EXPECT_EQ(&KEColors::oveFocusColor(), &KEColors::oveAccentColor());
    EXPECT_EQ(&KEColors::oveSidebarSelectionColor(), &KEColors::oveAccentColor());
    EXPECT_EQ(&KEColors::oveSplitViewLightDividerColor(), &KEColors::oveSidebarBorderColor());
    EXPECT_NE(&KEColors::oveCanvasFocusedLayerBorderColor(), &KEColors::oveAccentColor());
    EXPECT_EQ(KEColors::oveCanvasFocusedLayerBorderColor().color, KEColors::oveAccentColor().color);
    EXPECT_EQ(KEColors::oveAccentColor().color, (kelvo::quiltwork::QWColor{69 / 255.0, 148 / 255.0, 222 / 255.0, 1}));
}

TEST(ThemeColors, ComponentsOfEachKindOfValue) {
    using kelvo::quiltwork::QWColor;
    struct Row {
        const char* name;
        const KEThemeColor& color;
        QWColor expected;
    };
    const Row rows[] = {
        {"rgb with alpha", KEColors::oveTranslucentMIDIBackgroundColor(), {0, 0.4, 0, 0.3}},
        {"grey n/255", KEColors::oveSolidBackground(), {53 / 255.0, 53 / 255.0, 53 / 255.0, 1}},
        {"colour at alpha", KEColors::oveForegroundDimmed(), {1, 1, 1, 0.4}},
        {"accent at alpha", KEColors::oveDragHoverColor(), {69 / 255.0, 148 / 255.0, 222 / 255.0, 0.3}},
        {"system at alpha", KEColors::oveSidebarTextHoverBackground(), {0, 0, 0, 0.07}},
        {"loop at alpha", KEColors::oveConnectionLoopColor(), {128 / 255.0, 222 / 255.0, 17 / 255.0, 0.4}},
        {"device grey with alpha", KEColors::oveCombinerPopoverBorderColor(), {0, 0, 0, 0.05}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(row.color.color.red, row.expected.red);
        EXPECT_DOUBLE_EQ(row.color.color.green, row.expected.green);
        EXPECT_DOUBLE_EQ(row.color.color.blue, row.expected.blue);
        EXPECT_DOUBLE_EQ(row.color.color.alpha, row.expected.alpha);
    }
}

TEST(ThemeColors, FirstRequestsFromManyThreadsYieldOneObject) {
    std::vector<const KEThemeColor*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &KEColors::oveWelcomeWindowTextColor(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const KEThemeColor* color : seen) {
        EXPECT_EQ(color, &KEColors::oveWelcomeWindowTextColor());
    }
}

TEST_F(ThemeTest, FontsScaleExceptTheFixedOnes) {
    using kelvo::quiltwork::kQWFontWeightBold;
    using kelvo::quiltwork::kQWFontWeightLight;
    EXPECT_EQ(KEFonts::oveNodeTitleFont(), kelvo::quiltwork::QWFont::systemFont(10, kQWFontWeightBold));
    KESetSizeMultiplier(1.5);
    EXPECT_EQ(KEFonts::oveNodeTitleFont(), kelvo::quiltwork::QWFont::systemFont(15, kQWFontWeightBold));
    EXPECT_DOUBLE_EQ(KEFonts::oveWelcomeWindowRecentTitleFont().pointSize, 14);
    EXPECT_DOUBLE_EQ(KEFonts::oveCanvasPortFont().pointSize, 12);
    EXPECT_DOUBLE_EQ(KEFonts::oveRegularSystemControlFont().pointSize, 13);
    EXPECT_DOUBLE_EQ(KEFonts::oveSmallSystemControlFont().pointSize, 11);
    EXPECT_EQ(KEFonts::oveBoldRegularSystemControlFont().weight, kQWFontWeightBold);
    EXPECT_EQ(KEFonts::oveWelcomeWindowLightTitleFont(), kelvo::quiltwork::QWFont::systemFont(32, kQWFontWeightLight));
    EXPECT_EQ(KEFonts::oveCombinerPopoverTitleFont(), KEFonts::oveLayerTitleFont());
    KESetSizeMultiplier(2);
    EXPECT_DOUBLE_EQ(KEFonts::ovePathBarFont().pointSize, 29);
}

TEST(ThemeFonts, OriginOffsetsPlaceOneLine) {
    const KEFontLineMetrics metrics{-3, 12, 6, 8};
    EXPECT_DOUBLE_EQ(originOffsetToPositionBaseline(metrics), -9);
    EXPECT_DOUBLE_EQ(originOffsetToCenterTextXHeight(metrics), -6);
    EXPECT_DOUBLE_EQ(originOffsetToCenterTextCapHeight(metrics), -5);
    // A real font: the baseline offset lies below the origin by the font's ascent and descent.
    const KEFontLineMetrics real = KEFontLineMetricsOf(KEFonts::oveMenuTitleFont());
    EXPECT_LT(real.descender, 0);
    EXPECT_GT(real.boundingTop, 0);
    EXPECT_LT(originOffsetToPositionBaseline(real), 0);
}

} // namespace
