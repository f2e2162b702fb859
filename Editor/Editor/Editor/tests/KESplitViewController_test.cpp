#include "EditorSurface/KESplitViewController.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace {

class Recorder final : public KESplitViewControllerDivideObserver {
  public:
    void splitViewDividerUpdated(KESplitViewController&, std::size_t divider, double position) override {
        calls.emplace_back(divider, position);
    }
    std::vector<std::pair<std::size_t, double>> calls;
};

// The editor's two panes: the graph, and the layer panel with its rules.
std::unique_ptr<KESplitViewController> editorLayout(int width, bool layersCollapsed = false) {
    auto graph = std::make_shared<KESplitViewItem>(new QWidget, "patchEditor");
    graph->minimumSize = 300;
    auto layers = std::make_shared<KESplitViewItem>(new QWidget, "layers");
    layers->minimumSize = 300;
    layers->maximumSize = 500;
    layers->preferredInitialSize = 380;
    layers->isFixedPanel = true;
    layers->canCollapse = true;
    auto controller = std::make_unique<KESplitViewController>(
        std::vector<std::shared_ptr<KESplitViewItem>>{graph, layers}, 0);
    controller->resize(width, 600);
    layers->setCollapsed(layersCollapsed);
    controller->show();
    QApplication::processEvents();
    return controller;
}

TEST(KESplitViewController, TheEditorsLayoutStartsAndIsBoundedAsItsRulesSay) {
    auto controller = editorLayout(1200);
    EXPECT_DOUBLE_EQ(controller->initialDividerPosition(), 820);
    EXPECT_NEAR(controller->positionOfDividerAtIndex(0), 820, 1);
    // The divider moves between 1200 - 500 and 1200 - 300.
    EXPECT_DOUBLE_EQ(controller->constrainMinCoordinate(100, 0), 700);
    EXPECT_DOUBLE_EQ(controller->constrainMaxCoordinate(1100, 0), 900);
    EXPECT_DOUBLE_EQ(controller->constrainMinCoordinate(750, 0), 750);
    controller->setDividerPosition(50, 0);
    EXPECT_NEAR(controller->positionOfDividerAtIndex(0), 700, 1);
    controller->setDividerPosition(1150, 0);
    EXPECT_NEAR(controller->positionOfDividerAtIndex(0), 900, 1);
}

TEST(KESplitViewController,
     WithoutPreferredSizesTheDividerStartsInTheMiddleAndACollapsedLastPaneSendsItToTheEnd) {
    auto a = std::make_shared<KESplitViewItem>(new QWidget, "a");
    auto b = std::make_shared<KESplitViewItem>(new QWidget, "b");
    KESplitViewController controller({a, b}, 0);
    controller.resize(1000, 400);
    EXPECT_DOUBLE_EQ(controller.initialDividerPosition(), 500);
    b->setCollapsed(true);
    EXPECT_DOUBLE_EQ(controller.initialDividerPosition(), 1000);
    // A vertical split measures along y.
    auto c = std::make_shared<KESplitViewItem>(new QWidget, "c");
    auto d = std::make_shared<KESplitViewItem>(new QWidget, "d");
    d->preferredInitialSize = 100;
    KESplitViewController vertical({c, d}, 1);
    vertical.resize(300, 800);
    EXPECT_DOUBLE_EQ(vertical.initialDividerPosition(), 700);
}

TEST(KESplitViewController, ObserversHearThePositionAtOnceAndOnCollapseAndResize) {
    auto controller = editorLayout(1200);
    Recorder recorder;
    controller->addDivideObserver(&recorder, 0);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_NEAR(recorder.calls.front().second, 820, 1);

    auto layers = controller->itemWithIdentifier("layers");
    ASSERT_TRUE(layers);
    recorder.calls.clear();
    layers->setCollapsed(true);
    EXPECT_TRUE(layers->pane()->isHidden());
    EXPECT_FALSE(recorder.calls.empty());
    EXPECT_EQ(recorder.calls.front().first, 0u);
    recorder.calls.clear();
    layers->setCollapsed(true); // unchanged: nothing
    EXPECT_TRUE(recorder.calls.empty());

    // Showing the pane some other way marks the item expanded.
    layers->pane()->show();
    EXPECT_FALSE(layers->isCollapsed());

    controller->removeDivideObserver(&recorder);
    recorder.calls.clear();
    controller->resize(1300, 600);
    QApplication::processEvents();
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(controller->itemWithIdentifier("missing"), nullptr);
}

TEST(KESplitViewController, AFixedPaneKeepsItsSizeWhenTheWindowResizes) {
    auto controller = editorLayout(1200);
    const QWidget* layers = controller->itemWithIdentifier("layers")->pane();
    const int before = layers->width();
    controller->resize(1400, 600);
    QApplication::processEvents();
    EXPECT_EQ(layers->width(), before);
}

} // namespace
