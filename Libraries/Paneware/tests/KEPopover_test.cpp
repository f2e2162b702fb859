#include "Paneware/KEPopover.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include <string>
#include <vector>

namespace {

constexpr int kArrow = KEPopover::kArrowLength;

TEST(KEPopover, ItOpensOnThePreferredEdgeOrTheOppositeOneWhenThereIsNoRoom) {
    const QRect screen(0, 0, 1000, 800);
    const QSize content(200, 100);
    struct Row {
        const char* name;
        QRect anchor;
        KERectEdge preferred;
        KERectEdge edge;
        QRect frame;
        int arrow;
    };
    const Row rows[] = {
        {"below", QRect(400, 300, 100, 20), KERectEdge::maxY, KERectEdge::maxY,
         QRect(350, 320, 200, 100 + kArrow), 100},
        {"above", QRect(400, 300, 100, 20), KERectEdge::minY, KERectEdge::minY,
         QRect(350, 300 - 100 - kArrow, 200, 100 + kArrow), 100},
        {"no room below", QRect(400, 750, 100, 20), KERectEdge::maxY, KERectEdge::minY,
         QRect(350, 750 - 100 - kArrow, 200, 100 + kArrow), 100},
        {"right", QRect(400, 300, 20, 100), KERectEdge::maxX, KERectEdge::maxX,
         QRect(420, 300, 200 + kArrow, 100), 50},
        {"no room left", QRect(50, 300, 20, 100), KERectEdge::minX, KERectEdge::maxX,
         QRect(70, 300, 200 + kArrow, 100), 50},
        {"kept inside the screen, arrow still on the anchor", QRect(0, 300, 40, 20), KERectEdge::maxY,
         KERectEdge::maxY, QRect(0, 320, 200, 100 + kArrow), 20},
    };
    for (const Row& row : rows) {
        const KEPopoverPlacement placed = KEPopover::placement(content, row.anchor, row.preferred, screen);
        EXPECT_EQ(placed.edge, row.edge) << row.name;
        EXPECT_EQ(placed.frame, row.frame) << row.name;
        EXPECT_EQ(placed.arrowPosition, row.arrow) << row.name;
    }
}

class PopoverRecordingDelegate : public KEPopoverDelegate {
  public:
    void popoverWillClose(KEPopover& popover) override {
        events.push_back(popover.isVisible() ? "will close (shown)" : "will close (hidden)");
    }
    void popoverDidClose(KEPopover& popover) override {
        events.push_back(popover.isVisible() ? "did close (shown)" : "did close (hidden)");
    }
    std::vector<std::string> events;
};

TEST(KEPopover, ItShowsItsContentNextToTheAnchorAndTellsItsDelegateAroundEveryClose) {
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    QWidget anchor(&window);
    anchor.setGeometry(50, 40, 60, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    KEPopover popover;
    PopoverRecordingDelegate delegate;
    popover.setDelegate(&delegate);
    QPointer<QWidget> content = new QWidget;
    popover.setContentViewController(content);
    popover.setContentSize(QSize(120, 80));
    EXPECT_FALSE(popover.isShown());

    popover.showRelativeToRect(QRect(), &anchor, KERectEdge::maxY);
    EXPECT_TRUE(popover.isShown());
    EXPECT_TRUE(popover.windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(popover.shownEdge(), KERectEdge::maxY);
    const QPoint anchorBottom = anchor.mapToGlobal(QPoint(0, 20));
    EXPECT_EQ(popover.geometry().top(), anchorBottom.y());
    EXPECT_EQ(popover.size(), QSize(120, 80 + kArrow));
    EXPECT_EQ(content->geometry(), QRect(0, kArrow, 120, 80));
    // The window is its bubble and arrow only: the strip beside the arrow is not part of it (without a
    // compositing manager it would show black), the arrow's root and the bubble are.
    EXPECT_FALSE(popover.mask().contains(QPoint(4, kArrow / 2)));
    EXPECT_FALSE(popover.mask().contains(QPoint(116, kArrow / 2)));
    EXPECT_TRUE(popover.mask().contains(QPoint(60, kArrow - 1)));
    EXPECT_TRUE(popover.mask().contains(QPoint(60, kArrow + 40)));

    popover.setContentSize(QSize(150, 60));
    EXPECT_EQ(popover.size(), QSize(150, 60 + kArrow));
    EXPECT_EQ(content->size(), QSize(150, 60));

    popover.close();
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"will close (shown)", "did close (hidden)"}));

    // Hiding it any other way is a close too.
    delegate.events.clear();
    popover.showRelativeToRect(QRect(0, 0, 10, 10), &anchor, KERectEdge::maxX);
    popover.hide();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"will close (hidden)", "did close (hidden)"}));

    // A new content replaces (and deletes) the old.
    popover.setContentViewController(new QWidget);
    EXPECT_TRUE(content.isNull());
}

TEST(KEPopover, ItLooksLightWhateverTheTheme) {
    KEPopover popover;
    EXPECT_GT(popover.palette().color(QPalette::Window).lightness(), 200);
    EXPECT_EQ(popover.palette().color(QPalette::WindowText), QColor(Qt::black));
}

} // namespace
