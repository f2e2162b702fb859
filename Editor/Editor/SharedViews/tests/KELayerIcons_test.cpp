// Layer icons: names by prototype, place, tags and prefixes; system icons first; the cache key; load,
// scale, tint and cache once per key; and the image utilities they use.

#include "SharedViews/KEColors.h"
#include "SharedViews/KEImageUtilities.h"
#include "SharedViews/KELayerIcons.h"

#include "Outcome/KELog.h"

#include "Preferences/preferences.h"
#include "Preferences/size_multiplier.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using kelvo::preferences::KEPreferences;
using kelvo::preferences::KESetSizeMultiplier;

namespace {

class LayerIconsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        KEPreferences::useStoreFile(QDir(folder_.path()).filePath("prefs.ini").toStdString());
        KEPreferences::setUseLargeLayerPreviews(false);
        KESetSizeMultiplier(1);
        KELayerIcons::clearLayerIconCache();
    }
    void TearDown() override { KESetSizeMultiplier(1); }

    static std::string name(const std::optional<std::string>& prototype, KEPreviewContext context,
                            const std::optional<std::string>& platform = std::nullopt,
                            const std::optional<std::string>& system = std::nullopt) {
        return KELayerIcons::iconNameForPrototype(prototype, platform, system, context);
    }

    QTemporaryDir folder_;
};

class FakeSystemLookup : public KESystemIconLookup {
  public:
    QImage systemIconForPrototype(const std::string& prototype, double, bool large) const override {
        askedLarge = large;
        if (prototype != "builtin.layer.text") {
            return {};
        }
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        return image;
    }
    mutable std::optional<bool> askedLarge;
};

TEST_F(LayerIconsTest, NamesByPrototypeAndPlace) {
    struct Row {
        const char* prototype;
        KEPreviewContext context;
        const char* expected;
    };
    const Row rows[] = {
        {"builtin.layer.ellipse", KEPreviewContextLayer, "icon_circle"},
        {"builtin.layer.circle", KEPreviewContextMenuItem, "icon_circle"},
        {"fake_builtin.layer.emptyVideo", KEPreviewContextLayer, "icon_video"},
        {"fake_builtin.layer.emptyVideo", KEPreviewContextInsertLayer, "icon_video_large"},
        {"fake_builtin.layer.emptyVideo", KEPreviewContextSelectedLayer, "icon_video"},
        {"fake_builtin.layer.emptyVideo", KEPreviewContextPatch, "icon_image_20"},
        {"fake_builtin.layer.emptyVideo", KEPreviewContextMenuItem, "icon_image"},
        {"builtin.layer.text", KEPreviewContextPatch, "icon_text_20"},
        {"builtin.layer.text", KEPreviewContextMenuItem, "icon_text"},
        {"builtin.layer.text", KEPreviewContextInsertLayer, "icon_text_large"},
        {"builtin.layer.text", KEPreviewContextLayer, "icon_text"},
        {"some.unknown.patch", KEPreviewContextPatch, "icon_symbol_20"},
        {"", KEPreviewContextLayer, "icon_symbol_construct"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.prototype) + " " + std::to_string(row.context));
        EXPECT_EQ(name(row.prototype, row.context), row.expected);
    }
    EXPECT_EQ(name(std::nullopt, KEPreviewContextPatch), "icon_symbol_construct_20");
    KEPreferences::setUseLargeLayerPreviews(true);
    EXPECT_EQ(name("builtin.layer.text", KEPreviewContextLayer), "icon_text_large");
    EXPECT_EQ(name("builtin.layer.text", KEPreviewContextSelectedLayer), "icon_text_large");
    EXPECT_EQ(name("builtin.layer.text", KEPreviewContextMenuItem), "icon_text");
}

TEST_F(LayerIconsTest, TagsThenPrefixesWithTheirLogLines) {
    EXPECT_EQ(name("x.card", KEPreviewContextLayer, std::nullopt, "Motif"), "icon_motif");
    EXPECT_EQ(name("x.card", KEPreviewContextLayer, "iOS", "Material"), "icon_android");
    EXPECT_EQ(name("x.card", KEPreviewContextPatch, "Android"), "icon_android_20");
    EXPECT_EQ(name("x.card", KEPreviewContextPatch, "iOS"), "icon_ios_20");
    // A known prototype wins over its tags.
    EXPECT_EQ(name("builtin.layer.fill", KEPreviewContextLayer, "iOS", "Motif"), "icon_color");

    KELogCapture log;
    EXPECT_EQ(name("ios.switch", KEPreviewContextPatch), "icon_ios_20");
    EXPECT_EQ(name("ios.switch", KEPreviewContextPatch), "icon_ios_20");
    EXPECT_EQ(log.count("Need to add iOS platform tag to: ios.switch"), 2u);
    EXPECT_EQ(name("ov.motif.card", KEPreviewContextLayer), "icon_motif");
    EXPECT_EQ(log.count("Need to add Motif system tag to: ov.motif.card"), 1u);
    EXPECT_EQ(name("material.chip", KEPreviewContextLayer), "icon_android");
    EXPECT_EQ(log.count("Need to add Android platform tag to: material.chip"), 1u);
    // A tag answers before the prefix, so nothing is logged.
    log.clear();
    EXPECT_EQ(name("ios.switch", KEPreviewContextLayer, "iOS"), "icon_ios");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(LayerIconsTest, CacheKeyNamesThePlaceAndTheMultiplier) {
    EXPECT_EQ(KELayerIcons::layerIconCacheName("icon_text", KEPreviewContextLayer),
              "icon_textKEPreviewContextLayer-1.000000");
    KESetSizeMultiplier(1.25);
    EXPECT_EQ(KELayerIcons::layerIconCacheName("Blank", KEPreviewContextMenuItem), "BlankKEPreviewContextMenuItem-1.250000");
}

TEST_F(LayerIconsTest, EveryNameTheRulesGiveHasArtworkAtItsSize) {
    for (const char* base : {"icon_color", "icon_gradient", "icon_image", "icon_video", "icon_group", "icon_shape",
                             "icon_rectangle", "icon_progressring", "icon_text", "icon_roundrect", "icon_circle",
                             "icon_particle", "icon_hitarea", "icon_viewfinder", "icon_container", "icon_motif",
                             "icon_android", "icon_ios", "icon_symbol", "icon_symbol_construct"}) {
        SCOPED_TRACE(base);
        EXPECT_EQ(KELayerIcons::ke_layerIconFromBundleWithName(base).deviceIndependentSize(), QSizeF(16, 16));
        EXPECT_EQ(KELayerIcons::ke_layerIconFromBundleWithName(std::string(base) + "_large").deviceIndependentSize(),
                  QSizeF(40, 40));
        EXPECT_EQ(KELayerIcons::ke_layerIconFromBundleWithName(std::string(base) + "_20").deviceIndependentSize(),
                  QSizeF(20, 20));
    }
    EXPECT_FALSE(KELayerIcons::ke_layerIconFromBundleWithName("Blank").isNull());
    EXPECT_TRUE(KELayerIcons::ke_layerIconFromBundleWithName("icon_nothing").isNull());
    EXPECT_TRUE(KELayerIcons::ke_layerIconFromBundleWithName("_large").isNull());
}

TEST_F(LayerIconsTest, IconsAreScaledTintedAndCachedOncePerKey) {
    int loads = 0;
    QImage square(8, 8, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    square.setPixelColor(0, 0, Qt::black);
    const auto load = [&] {
        ++loads;
        return square;
    };
    KESetSizeMultiplier(2);
    const QImage first = KELayerIcons::ke_cachedLayerIconNamed("probe", KEPreviewContextInsertLayer, load);
    const QImage again = KELayerIcons::ke_cachedLayerIconNamed("probe", KEPreviewContextInsertLayer, load);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(first.cacheKey(), again.cacheKey());
    EXPECT_EQ(first.size(), QSize(16, 16));
    EXPECT_EQ(first.pixelColor(0, 0).rgb(), KEColors::oveInsertLayerIconPreviewTintColor().qColor().rgb());
    EXPECT_EQ(first.pixelColor(15, 15).alpha(), 0);
    // Another multiplier is another key.
    KESetSizeMultiplier(1);
    (void)KELayerIcons::ke_cachedLayerIconNamed("probe", KEPreviewContextInsertLayer, load);
    EXPECT_EQ(loads, 2);
    // A missing image is not stored.
    int missing = 0;
    const auto none = [&] {
        ++missing;
        return QImage();
    };
    EXPECT_TRUE(KELayerIcons::ke_cachedLayerIconNamed("gone", KEPreviewContextLayer, none).isNull());
    EXPECT_TRUE(KELayerIcons::ke_cachedLayerIconNamed("gone", KEPreviewContextLayer, none).isNull());
    EXPECT_EQ(missing, 2);
}

TEST_F(LayerIconsTest, ASystemsIconComesFirstEvenForAKnownPrototype) {
    FakeSystemLookup lookup;
    const QImage icon = KELayerIcons::ke_imageForPrototype("builtin.layer.text", std::nullopt, std::nullopt, &lookup,
                                                           KEPreviewContextPatch);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(10, 10));
    EXPECT_EQ(lookup.askedLarge, true);
    // The bundle's own text icon is 20 points at twice the pixels; the system's is what we got.
    const QImage other = KELayerIcons::ke_imageForPrototype("builtin.layer.image", std::nullopt, std::nullopt,
                                                            &lookup, KEPreviewContextMenuItem);
    EXPECT_EQ(lookup.askedLarge, false);
    EXPECT_EQ(other.deviceIndependentSize(), QSizeF(16, 16));
    EXPECT_FALSE(KELayerIcons::ke_blankLayerPreviewIconInContext(KEPreviewContextLayer).isNull());
}

TEST(ImageUtilities, TintKeepsShapeAndReplaceMultipliesAlpha) {
    QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixelColor(0, 0, QColor(10, 200, 30, 255));
    image.setPixelColor(1, 0, QColor(0, 0, 0, 0));
    const QImage tinted = KEImageTintWithColor(image, QColor(255, 0, 0));
    EXPECT_EQ(tinted.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(tinted.pixelColor(1, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(10, 200, 30, 255));
    const QImage replaced = KEImageReplaceWithColor(image, QColor(0, 0, 255, 128));
    EXPECT_NEAR(replaced.pixelColor(0, 0).alpha(), 128, 1);
    EXPECT_EQ(replaced.pixelColor(1, 0).alpha(), 0);
}

TEST(ImageUtilities, ScalingIsTheSameImageAtOneAndLargerAtTwo) {
    QImage image(6, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    KESetSizeMultiplier(1);
    EXPECT_EQ(KEImageScaledForSizeMultiplier(image).cacheKey(), image.cacheKey());
    KESetSizeMultiplier(2);
    EXPECT_EQ(KEImageScaledForSizeMultiplier(image).size(), QSize(12, 8));
    KESetSizeMultiplier(1);
}

} // namespace
