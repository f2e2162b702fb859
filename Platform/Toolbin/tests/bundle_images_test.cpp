#include "Toolbin/bundle_images.h"

#include <gtest/gtest.h>

#include <QColor>

namespace {

using kelvo::toolbin::bundleImageNamed;

// The test's resources (see CMakeLists.txt): Dot.png 3x2 red, Dot@2x.png 6x4 blue, Plain.png 5x5 green.
const QString kBundle = QStringLiteral("ToolbinTests");

TEST(BundleImages, TheDoubleDensityImageIsPreferredAtTheSameSizeInPoints) {
    const QImage dot = bundleImageNamed(kBundle, QStringLiteral("Dot"));
    ASSERT_FALSE(dot.isNull());
    EXPECT_EQ(dot.size(), QSize(6, 4));
    EXPECT_EQ(dot.devicePixelRatio(), 2.0);
    EXPECT_EQ(dot.deviceIndependentSize(), QSizeF(3, 2));
    EXPECT_EQ(dot.pixelColor(0, 0), QColor(0, 0, 255));
}

TEST(BundleImages, ASingleDensityImageIsUsedWhenThereIsNoOther) {
    const QImage plain = bundleImageNamed(kBundle, QStringLiteral("Plain"));
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(plain.size(), QSize(5, 5));
    EXPECT_EQ(plain.devicePixelRatio(), 1.0);
    EXPECT_EQ(plain.pixelColor(4, 4), QColor(0, 255, 0));
}

TEST(BundleImages, UnknownNamesAndBundlesGiveNullImages) {
    EXPECT_TRUE(bundleImageNamed(kBundle, QStringLiteral("Missing")).isNull());
    EXPECT_TRUE(bundleImageNamed(QStringLiteral("OtherBundle"), QStringLiteral("Dot")).isNull());
    // Asked again, the answer is the same.
    EXPECT_TRUE(bundleImageNamed(kBundle, QStringLiteral("Missing")).isNull());
    EXPECT_EQ(bundleImageNamed(kBundle, QStringLiteral("Plain")).size(), QSize(5, 5));
}

} // namespace
