#include "Paneware/KEShapeView.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <limits>

namespace {

QPainterPath wholeRect(double width, double height) {
    QPainterPath path;
    path.addRect(0, 0, width, height);
    return path;
}

// What the view draws, over a transparent background.
QImage drawn(KEShapeView& view) {
    view.layoutIfNeeded();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(KEShapeView, UnchangedValuesAskForNoLayout) {
    KEShapeView view(QRect(0, 0, 20, 20));
    view.layoutIfNeeded();

    view.setShape(wholeRect(10, 10));
    EXPECT_TRUE(view.needsLayout());
    view.layoutIfNeeded();
    view.setShape(wholeRect(10, 10));
    view.setFillColor(std::nullopt);
    view.setLineWidth(0);
    view.setStartPoint(QPointF(0, 0));
    view.setGradientType(0);
    EXPECT_FALSE(view.needsLayout());

    view.setFillColor(QColor(Qt::red));
    view.layoutIfNeeded();
    view.setFillColor(QColor(Qt::red));
    EXPECT_FALSE(view.needsLayout()) << "an equal colour";

    // Points compare exactly (Qt's own comparison is fuzzy).
    view.setEndPoint(QPointF(0.5, 0.5));
    view.layoutIfNeeded();
    view.setEndPoint(QPointF(0.5 + 1e-13, 0.5));
    EXPECT_TRUE(view.needsLayout());
    view.layoutIfNeeded();

    const double nan = std::numeric_limits<double>::quiet_NaN();
    view.setLineWidth(nan);
    view.layoutIfNeeded();
    view.setLineWidth(nan);
    EXPECT_TRUE(view.needsLayout()) << "NaN counts as a change";
}

TEST(KEShapeView, TheGradientNeedsBothColoursAndFollowsAtTheNextLayout) {
    KEShapeView view(QRect(0, 0, 100, 20));
    view.setShape(wholeRect(100, 20));
    view.setFillColor(QColor(Qt::green));
    view.setStartPoint(QPointF(0, 0.5));
    view.setEndPoint(QPointF(1, 0.5));

    view.setLowColor(QColor(Qt::blue));
    QImage image = drawn(view);
    EXPECT_FALSE(view.drawsGradient());
    EXPECT_EQ(image.pixelColor(50, 10), QColor(Qt::green)) << "a low colour alone fills with the fill colour";

    view.setHighColor(QColor(Qt::red));
    EXPECT_FALSE(view.drawsGradient()) << "not before the layout pass";
    image = drawn(view);
    EXPECT_TRUE(view.drawsGradient());
    const QColor start = image.pixelColor(1, 10);
    const QColor end = image.pixelColor(98, 10);
    EXPECT_GT(start.blue(), 240);
    EXPECT_LT(start.red(), 15);
    EXPECT_GT(end.red(), 240);
    EXPECT_LT(end.blue(), 15);
    EXPECT_EQ(image.pixelColor(50, 10).green(), 0) << "the fill colour does not show through a gradient";

    view.setLowColor(std::nullopt);
    image = drawn(view);
    EXPECT_FALSE(view.drawsGradient());
    EXPECT_EQ(image.pixelColor(1, 10), QColor(Qt::green));
}

TEST(KEShapeView, TheGradientShowsOnlyThroughTheShapeAndItsStroke) {
    KEShapeView view(QRect(0, 0, 40, 40));
    QPainterPath square;
    square.addRect(10, 10, 20, 20);
    view.setShape(square);
    view.setLowColor(QColor(Qt::blue));
    view.setHighColor(QColor(Qt::blue));
    view.setEndPoint(QPointF(1, 1));
    view.setStrokeColor(QColor(255, 0, 0, 255));
    view.setLineWidth(4);
    const QImage image = drawn(view);
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::blue)) << "inside";
    EXPECT_EQ(image.pixelColor(9, 20), QColor(Qt::blue)) << "on the stroke, outside the fill";
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0) << "outside the shape";
}

TEST(KEShapeView, WithoutAGradientItFillsAndStrokes) {
    KEShapeView view(QRect(0, 0, 40, 40));
    QPainterPath square;
    square.addRect(10, 10, 20, 20);
    view.setShape(square);
    view.setFillColor(QColor(Qt::yellow));
    view.setStrokeColor(QColor(Qt::black));
    view.setLineWidth(4);
    QImage image = drawn(view);
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(9, 20), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);

    view.setLineWidth(0);
    image = drawn(view);
    EXPECT_EQ(image.pixelColor(9, 20).alpha(), 0) << "a line width of 0 draws no stroke";
}

TEST(KEShapeView, ItGrowsWithItsParent) {
    QWidget parent;
    parent.resize(50, 50);
    parent.show();
    KEShapeView view(QRect(0, 0, 50, 50), &parent);
    EXPECT_EQ(view.autoresizingMask(), unsigned(KEAutoresizingFlexibleWidth | KEAutoresizingFlexibleHeight));
    parent.resize(80, 60);
    EXPECT_EQ(view.size(), QSize(80, 60));
}

} // namespace
