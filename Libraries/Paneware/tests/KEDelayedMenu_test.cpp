#include "Paneware/KEDelayedMenu.h"

#include "Dispatch/main_queue.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include <memory>

namespace {

using kelvo::dispatch::mainQueue;

TEST(KEDelayedMenu, TheMenuPopsUpOnTheNextTurnOfTheMainQueueWithTheItemAtTheLocation) {
    QWidget window;
    window.setGeometry(200, 150, 300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMenu menu;
    menu.addAction(QStringLiteral("First"));
    QAction* second = menu.addAction(QStringLiteral("Second"));

    ke_popUpMenuPositioningItem(&menu, second, QPointF(40, 30), &window);
    EXPECT_FALSE(menu.isVisible()) << "not before the caller's work is done";
    mainQueue().drain();
    ASSERT_TRUE(menu.isVisible());
    const QRect item = menu.actionGeometry(second).translated(menu.pos());
    EXPECT_EQ(item.topLeft(), window.mapToGlobal(QPoint(40, 30)));
    menu.close();
}

TEST(KEDelayedMenu, NothingShowsWhenTheViewIsGoneByThen) {
    QMenu menu;
    menu.addAction(QStringLiteral("Only"));
    auto view = std::make_unique<QWidget>();
    ke_popUpMenuPositioningItem(&menu, nullptr, QPointF(0, 0), view.get());
    view.reset();
    mainQueue().drain();
    EXPECT_FALSE(menu.isVisible());
}

} // namespace
