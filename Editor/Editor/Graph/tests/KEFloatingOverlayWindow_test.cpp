#include "Graph/KEFloatingOverlayWindow.h"
#include "Graph/KELayerUtils.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <memory>

namespace {

TEST(KEFloatingOverlayWindow, CoversTheWindowAboveItsContentWithoutTakingTheMouse) {
    QWidget window;
    window.resize(400, 300);
    auto* pane = new QWidget(&window);
    pane->setGeometry(window.rect());
    auto* host = new QLabel(QStringLiteral("drag"));
    KEFloatingOverlayWindow overlay(&window, host);
    window.show();

    QWidget* view = overlay.overlayView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), &window);
    EXPECT_EQ(host->parentWidget(), view);
    EXPECT_FALSE(view->isVisible());

    overlay.show();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->geometry(), window.rect());
    EXPECT_EQ(window.children().last(), view); // raised above the panes
    // Clicks go through the overlay and everything in it.
    EXPECT_EQ(window.childAt(QPoint(10, 10)), pane);

    window.resize(500, 350);
    EXPECT_EQ(view->geometry(), window.rect());

    overlay.hide();
    EXPECT_FALSE(view->isVisible());
}

TEST(KEFloatingOverlayWindow, OutlivedByNeitherSide) {
    auto window = std::make_unique<QWidget>();
    KEFloatingOverlayWindow overlay(window.get(), new QWidget);
    window.reset(); // takes the overlay with it
    EXPECT_EQ(overlay.overlayView(), nullptr);
    overlay.show();
    overlay.hide();

    QWidget other;
    {
        KEFloatingOverlayWindow gone(&other, nullptr);
        EXPECT_NE(gone.overlayView(), nullptr);
    }
    EXPECT_TRUE(other.findChildren<QWidget*>().isEmpty());
}

TEST(KELayerUtils, TransformTakesTheUnitSquareIntoAnotherView) {
    QWidget window;
    window.resize(400, 300);
    auto* outer = new QWidget(&window);
    outer->setGeometry(10, 20, 200, 200);
    auto* inner = new QWidget(outer);
    inner->setGeometry(5, 7, 50, 50);
    auto* sibling = new QWidget(&window);
    sibling->setGeometry(100, 100, 50, 50);

    struct Row {
        const char* name;
        const QWidget* layer;
        const QWidget* other;
        QTransform expected;
    };
    const Row rows[] = {
        {"to the root", inner, nullptr, QTransform(1, 0, 0, 1, 15, 27)},
        {"to an ancestor", inner, outer, QTransform(1, 0, 0, 1, 5, 7)},
        {"to a sibling branch", inner, sibling, QTransform(1, 0, 0, 1, -85, -73)},
        {"to itself", inner, inner, QTransform()},
        {"from the window to a descendant", &window, inner, QTransform(1, 0, 0, 1, -15, -27)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(affineTransformToLayer(*row.layer, row.other), row.expected) << row.name;
    }
    ke_disableActions(*inner);
}

} // namespace
