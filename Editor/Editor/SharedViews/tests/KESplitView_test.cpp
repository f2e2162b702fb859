// The split view draws its dividers in its own colour, the theme's light divider colour by default.

#include "SharedViews/KESplitView.h"

#include "SharedViews/KEColors.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

TEST(SplitView, DividersAreDrawnInItsDividerColour) {
    KESplitView split;
    EXPECT_EQ(split.keDividerColor(), KEColors::oveSplitViewLightDividerColor().qColor());
    EXPECT_EQ(split.dividerColor(), split.keDividerColor());
    EXPECT_TRUE(KESplitView::isCompatibleWithResponsiveScrolling());

    split.setHandleWidth(4);
    split.addWidget(new QWidget);
    split.addWidget(new QWidget);
    split.resize(100, 40);
    split.setKeDividerColor(QColor(200, 10, 10));
    EXPECT_EQ(split.dividerColor(), QColor(200, 10, 10));
    QSplitterHandle* divider = split.handle(1);
    ASSERT_NE(divider, nullptr);
    divider->resize(4, 40);
    EXPECT_EQ(divider->grab().toImage().pixelColor(1, 20), QColor(200, 10, 10));
}

} // namespace
