// The media previews of the information popover: where the image goes, the no-information text, and a
// muted video player.

#include "PatchPicker/KEPatchInfoMediaPreview.h"

#include <QApplication>
#include <QLabel>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoWidget>

#include <gtest/gtest.h>

namespace {

struct RectCase {
    const char* name;
    QSizeF image;
    QRectF area;
    QRectF expected;
};

class ImageRectTable : public testing::TestWithParam<RectCase> {};

TEST_P(ImageRectTable, ScalesDownToFitNeverUpAndCentres) {
    EXPECT_EQ(KEPatchInfoMediaPreview::imageRect(GetParam().image, GetParam().area), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ImageRectTable,
    testing::Values(
        // Small images keep their size, centred.
        RectCase{"Smaller", {40, 20}, {10, 10, 100, 100}, {40, 50, 40, 20}},
        // A wide image is limited by the width, a tall one by the height; the aspect stays.
        RectCase{"Wide", {400, 100}, {0, 0, 200, 200}, {0, 75, 200, 50}},
        RectCase{"Tall", {100, 400}, {0, 0, 200, 200}, {75, 0, 50, 200}},
        RectCase{"Exact", {200, 100}, {0, 0, 200, 100}, {0, 0, 200, 100}},
        // Nothing to draw: an empty rectangle at the centre.
        RectCase{"EmptyImage", {0, 30}, {0, 0, 100, 50}, {50, 25, 0, 0}}),
    [](const testing::TestParamInfo<RectCase>& info) { return std::string(info.param.name); });

TEST(KEPatchInfoMediaPreview, NoImageOrNoVideoFileSaysThereIsNoInformation) {
    for (KEPatchInfoMediaPreview* preview :
         {KEPatchInfoMediaPreview::imagePreview(QImage()), KEPatchInfoMediaPreview::videoPreview(std::nullopt),
          KEPatchInfoMediaPreview::videoPreview(std::string())}) {
        EXPECT_TRUE(preview->showsNoInformation());
        const auto* label = preview->findChild<QLabel*>(QStringLiteral("no-documentation"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("This patch doesn't currently have documentation"));
        EXPECT_EQ(preview->player(), nullptr);
        delete preview;
    }
}

TEST(KEPatchInfoMediaPreview, AnImageIsDrawnInsideTheInsetOverTheCheckeredBackground) {
    QImage red(20, 10, QImage::Format_ARGB32);
    red.fill(Qt::red);
    std::unique_ptr<KEPatchInfoMediaPreview> preview(KEPatchInfoMediaPreview::imagePreview(red));
    preview->resize(100, 60);
    EXPECT_FALSE(preview->showsNoInformation());
    const QImage shot = preview->grab().toImage();
    EXPECT_EQ(shot.pixelColor(50, 30), QColor(Qt::red));
    // Outside the image but inside the inset: the checkered background, white or grey.
    const QColor background = shot.pixelColor(KEPatchInfoMediaPreview::kInset + 1, KEPatchInfoMediaPreview::kInset + 1);
    EXPECT_TRUE(background == QColor(255, 255, 255) || background == QColor(214, 214, 214)) << background.name().toStdString();
}

TEST(KEPatchInfoMediaPreview, AVideoPlaysItsFileSilentlyInTheView) {
    const std::string file = "/nonexistent/clip.mov";
    std::unique_ptr<KEPatchInfoMediaPreview> preview(KEPatchInfoMediaPreview::videoPreview(file));
    ASSERT_NE(preview->player(), nullptr);
    ASSERT_NE(preview->videoView(), nullptr);
    EXPECT_EQ(preview->player()->source(), QUrl::fromLocalFile(QString::fromStdString(file)));
    EXPECT_EQ(preview->player()->videoOutput(), preview->videoView());
    // No sound device is asked for.
    EXPECT_EQ(preview->player()->audioOutput(), nullptr);
    EXPECT_FALSE(preview->showsNoInformation());
}

} // namespace
