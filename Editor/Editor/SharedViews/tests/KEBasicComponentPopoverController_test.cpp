// The component popover controller: its view takes the tree's size when loaded, later size changes reach
// the popover through one deferred change at a time, the popover's frame is painted in the content colour,
// and actions from the tree reach the controller.

#include "SharedViews/KEBasicComponentPopoverController.h"

#include "SharedViews/KEColors.h"

#include "Dispatch/main_queue.h"
#include "Paneware/KEPopover.h"

#include "Quiltwork/component.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <memory>
#include <optional>

using namespace kelvo::quiltwork;

namespace {

class Ping {
  public:
    virtual ~Ping() = default;
    virtual void ping() = 0;
};

// A popover of one box whose size is its input.
class BoxPopover : public KEBasicComponentPopoverController, public Ping {
  public:
    QWSize boxSize{120, 80};
    std::optional<QWSizeRange> range = QWSizeRange::make({}, {1000, 1000});
    int outputs = 0;
    int pings = 0;
    QWComponentRef box;

    void getSizeRange(QWSizeRange& sizeRange, QWSize& parentSize, KEBasicComponentHostView&) override {
        if (range) {
            sizeRange = *range;
            parentSize = range->max;
        }
    }
    void ping() override { ++pings; }

  protected:
    QWComponentRef buildComponentFromInputs() override {
        QWComponentSize size;
        size.width = QWRelativeDimension::points(boxSize.width);
        size.height = QWRelativeDimension::points(boxSize.height);
        box = QWComponent::newWithView({QWViewClass("Box", [] { return new QWidget; }), {}}, size);
        return box;
    }
    void updateOutputsFromLayout(QWComponentLayout&, const QWMountedComponents&) override { ++outputs; }
};

void runLayoutPasses() {
    QCoreApplication::sendPostedEvents(nullptr, KEView::layoutEventType());
}

void drainMainQueue() {
    kelvo::dispatch::mainQueue().drain();
}

TEST(ComponentPopoverController, LoadingTheViewLaysTheTreeOutAtOnceAndTakesItsSize) {
    BoxPopover controller;
    EXPECT_EQ(controller.hostView(), nullptr);
    EXPECT_EQ(controller.currentLayout(), nullptr);
    controller.setNeedsComponentUpdate(); // nothing to update yet
    QWidget* view = controller.view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), QSize(120, 80));
    EXPECT_EQ(controller.hostView()->geometry(), QRect(0, 0, 120, 80));
    ASSERT_NE(controller.currentLayout(), nullptr);
    EXPECT_EQ(controller.currentLayout()->size(), (QWSize{120, 80}));
    EXPECT_EQ(controller.outputs, 1);
    EXPECT_EQ(controller.view(), view);
    delete view;
}

TEST(ComponentPopoverController, WithoutARangeOfItsOwnTheTreeIsLaidOutAtTheZeroSize) {
    BoxPopover controller;
    controller.range.reset();
    std::unique_ptr<QWidget> view(controller.view());
    EXPECT_EQ(view->size(), QSize(0, 0));
}

TEST(ComponentPopoverController, TheViewIsPaintedInThePopoverBackgroundColour) {
    BoxPopover controller;
    std::unique_ptr<QWidget> view(controller.view());
    auto* background = dynamic_cast<KEPopoverBackgroundView*>(view.get());
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->backgroundColor(), KEColors::ovePopoverBackground().qColor());
    EXPECT_TRUE(background->autoFillBackground());
    EXPECT_EQ(background->contentView(), nullptr); // in no popover
}

TEST(ComponentPopoverController, ThePopoversFrameTakesTheContentColour) {
    BoxPopover controller;
    KEPopover popover;
    popover.resize(60, 50);
    auto* other = new QWidget(&popover);
    popover.setContentViewController(controller.view());
    auto* background = dynamic_cast<KEPopoverBackgroundView*>(controller.view());
    QWidget* frame = background->contentView();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->parentWidget(), &popover);
    EXPECT_EQ(popover.children().front(), frame); // below the popover's other children
    EXPECT_NE(popover.children().indexOf(other), -1);
    EXPECT_EQ(frame->geometry(), popover.rect());
    EXPECT_TRUE(frame->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Painted in the content colour, and recoloured with it (the content hidden, so only the frame shows).
    background->setBackgroundColor(QColor(10, 20, 30));
    background->hide();
    const QImage painted = popover.grab().toImage();
    EXPECT_EQ(painted.pixelColor(30, 30), QColor(10, 20, 30));

    // Moved out of the popover, the view takes its frame view with it.
    QPointer<QWidget> old = frame;
    background->setParent(nullptr);
    EXPECT_FALSE(old);
    EXPECT_EQ(background->contentView(), nullptr);
    delete background;
}

TEST(ComponentPopoverController, SizeChangesReachThePopoverOneDeferredChangeAtATime) {
    BoxPopover controller;
    KEPopover popover;
    popover.setContentViewController(controller.view());
    drainMainQueue();
    EXPECT_EQ(popover.contentSize(), QSize(120, 80));

    // The same size schedules nothing.
    controller.setNeedsComponentUpdate();
    runLayoutPasses();
    EXPECT_FALSE(controller.isWaitingForContentSizeChange());

    // Two new sizes before the main queue runs: one change, and the pass it asks for brings the latest.
    controller.boxSize = {200, 100};
    controller.setNeedsComponentUpdate();
    controller.hostView()->forceComponentUpdateIfNeeded();
    EXPECT_TRUE(controller.isWaitingForContentSizeChange());
    controller.boxSize = {250, 150};
    controller.setNeedsComponentUpdate();
    controller.hostView()->forceComponentUpdateIfNeeded();
    EXPECT_EQ(popover.contentSize(), QSize(120, 80));
    drainMainQueue();
    EXPECT_FALSE(controller.isWaitingForContentSizeChange());
    EXPECT_EQ(popover.contentSize(), QSize(200, 100));
    runLayoutPasses();
    EXPECT_TRUE(controller.isWaitingForContentSizeChange());
    drainMainQueue();
    EXPECT_EQ(popover.contentSize(), QSize(250, 150));
    runLayoutPasses();
    EXPECT_FALSE(controller.isWaitingForContentSizeChange());
    EXPECT_GE(controller.outputs, 4);
}

TEST(ComponentPopoverController, OutsideAPopoverNoSizeIsAdjusted) {
    BoxPopover controller;
    QWidget window;
    controller.view()->setParent(&window);
    controller.boxSize = {10, 10};
    controller.setNeedsComponentUpdate();
    controller.hostView()->forceComponentUpdateIfNeeded();
    EXPECT_FALSE(controller.isWaitingForContentSizeChange());
    EXPECT_EQ(controller.outputs, 2);
}

TEST(ComponentPopoverController, ActionsFromTheTreeReachTheController) {
    BoxPopover controller;
    KEPopover popover;
    popover.setContentViewController(controller.view());
    EXPECT_EQ(controller.nextResponder().object(), &popover);
    EXPECT_TRUE(QWComponentActionSend<&Ping::ping>(QWResponderRef(controller.box.get())));
    EXPECT_EQ(controller.pings, 1);
}

TEST(ComponentPopoverController, AViewThatOutlivesItsControllerBuildsNothing) {
    KEPopover popover;
    {
        BoxPopover controller;
        popover.setContentViewController(controller.view());
    }
    auto* host = popover.contentViewController()->findChild<KEBasicComponentHostView*>();
    ASSERT_NE(host, nullptr);
    host->setNeedsComponentUpdate();
    host->forceComponentUpdateIfNeeded();
    EXPECT_EQ(host->currentLayout().component(), nullptr);
    drainMainQueue();
}

} // namespace
