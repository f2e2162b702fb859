#include "Paneware/KEView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Records what reaches it.
class RecordingView : public KEView {
  public:
    using KEView::KEView;

    int presses = 0;
    int layoutPasses = 0;
    std::vector<const char*> pointer;
    QPoint lastMove;

  protected:
    void layoutPass() override {
        KEView::layoutPass();
        ++layoutPasses;
    }
    void mouseEntered(QEvent*) override { pointer.push_back("entered"); }
    void mouseExited(QEvent*) override { pointer.push_back("exited"); }
    void mouseMoved(QSinglePointEvent* event) override {
        pointer.push_back("moved");
        lastMove = event->position().toPoint();
    }
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }
};

TEST(KEView, StartsInteractiveWithoutTrackingAndLaysOutOnceForManyRequests) {
    RecordingView view(QRect(0, 0, 40, 30));
    EXPECT_TRUE(view.isFlipped());
    EXPECT_TRUE(view.isUserInteractionEnabled());
    EXPECT_EQ(view.tag(), 0);
    EXPECT_EQ(view.alpha(), 1.0);
    EXPECT_FALSE(view.wantsMouseMovedEvents());
    EXPECT_EQ(view.mouseEventTrackingMode(), 0u);
    EXPECT_TRUE(view.needsLayout());

    view.setNeedsLayout();
    view.setNeedsLayout();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.layoutPasses, 1);
    EXPECT_FALSE(view.needsLayout());
    EXPECT_FALSE(view.trackingArea().has_value());

    view.setTag(-7);
    EXPECT_EQ(view.tag(), -7);
    EXPECT_TRUE(view.setProperty("tag", 12));
    EXPECT_EQ(view.tag(), 12);
}

// Marks its passes in a shared log, and marks another view from inside its own pass when told to.
class OrderedView : public KEView {
  public:
    OrderedView(std::vector<int>& log, int name) : log_(log), name_(name) {}
    KEView* marksDuringPass = nullptr;

  protected:
    void layoutPass() override {
        KEView::layoutPass();
        log_.push_back(name_);
        if (KEView* other = std::exchange(marksDuringPass, nullptr)) {
            other->setNeedsLayout();
        }
    }

  private:
    std::vector<int>& log_;
    int name_;
};

TEST(KEView, MarkedViewsAreLaidOutTogetherInTheOrderTheyWereMarked) {
    std::vector<int> log;
    auto a = std::make_unique<OrderedView>(log, 1);
    auto b = std::make_unique<OrderedView>(log, 2);
    auto c = std::make_unique<OrderedView>(log, 3);
    auto d = std::make_unique<OrderedView>(log, 4);
    QCoreApplication::sendPostedEvents(nullptr, KEView::layoutEventType());
    log.clear();

    // c before a; b is destroyed while it waits; a is laid out directly before the turn comes.
    c->setNeedsLayout();
    b->setNeedsLayout();
    a->setNeedsLayout();
    c->setNeedsLayout();
    c->marksDuringPass = d.get();
    b.reset();
    EXPECT_TRUE(a->needsLayout());
    a->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<int>{1}));
    QCoreApplication::sendPostedEvents(nullptr, KEView::layoutEventType());
    EXPECT_EQ(log, (std::vector<int>{1, 3}));

    // d, marked by c's pass, waits for the next turn, as a view marked in a pass always did; a marked
    // again after its pass is laid out again, after d.
    EXPECT_TRUE(d->needsLayout());
    a->setNeedsLayout();
    QCoreApplication::sendPostedEvents(nullptr, KEView::layoutEventType());
    EXPECT_EQ(log, (std::vector<int>{1, 3, 4, 1}));
    d.reset(); // not waiting: destroying it touches nothing
}

TEST(KEView, AlphaIsTheWidgetsOpacity) {
    KEView view;
    view.setAlpha(0.25);
    EXPECT_EQ(view.alpha(), 0.25);
    EXPECT_NE(view.graphicsEffect(), nullptr);
    view.setAlpha(-1);
    EXPECT_EQ(view.alpha(), 0.0);
    view.setAlpha(1);
    EXPECT_EQ(view.alpha(), 1.0);
    EXPECT_EQ(view.graphicsEffect(), nullptr);
}

TEST(KEView, TheTrackingAreaFollowsTheBoundsAndTheMode) {
    RecordingView view(QRect(0, 0, 40, 30));
    view.show(); // Qt reports the resizes of hidden widgets only when they show
    view.layoutIfNeeded();

    view.setWantsMouseMovedEvents(true);
    EXPECT_TRUE(view.needsLayout());
    EXPECT_FALSE(view.trackingArea().has_value()) << "the area comes with the next layout pass";
    view.layoutIfNeeded();
    ASSERT_TRUE(view.trackingArea().has_value());
    EXPECT_EQ(view.trackingArea()->rect, QRect(0, 0, 40, 30));
    EXPECT_EQ(view.trackingArea()->options, 0x27u); // entered/exited, moved, cursor, in the active window
    EXPECT_TRUE(view.hasMouseTracking());

    // The same value again changes nothing and asks for no pass.
    view.setWantsMouseMovedEvents(true);
    view.setMouseEventTrackingMode(0);
    EXPECT_FALSE(view.needsLayout());

    // A new mode replaces the area at the next pass even though the bounds stayed.
    view.setMouseEventTrackingMode(1);
    EXPECT_FALSE(view.trackingArea().has_value());
    view.layoutIfNeeded();
    ASSERT_TRUE(view.trackingArea().has_value());
    EXPECT_EQ(view.trackingArea()->options, 0x47u); // the same events, while the application is active

    view.resize(60, 10);
    view.layoutIfNeeded();
    EXPECT_EQ(view.trackingArea()->rect, QRect(0, 0, 60, 10));

    view.setWantsMouseMovedEvents(false);
    view.layoutIfNeeded();
    EXPECT_FALSE(view.trackingArea().has_value());
    EXPECT_FALSE(view.hasMouseTracking());
}

TEST(KEView, EmptyBoundsGetNoTrackingAreaUntilTheyGrow) {
    RecordingView view(QRect(0, 0, 0, 0));
    view.show();
    view.setWantsMouseMovedEvents(true);
    view.layoutIfNeeded();
    EXPECT_FALSE(view.trackingArea().has_value());
    view.resize(5, 5);
    view.layoutIfNeeded();
    ASSERT_TRUE(view.trackingArea().has_value());
    EXPECT_EQ(view.trackingArea()->rect, QRect(0, 0, 5, 5));
}

TEST(KEView, ShrinkingAwayFromARestingPointerSendsExitedDuringThatLayout) {
    QWidget window;
    window.setGeometry(100, 100, 200, 200);
    RecordingView view(QRect(0, 0, 100, 100), &window);
    window.show();
    view.setWantsMouseMovedEvents(true);
    view.layoutIfNeeded();

    QCursor::setPos(view.mapToGlobal(QPoint(80, 80)));
    view.pointer.clear();
    view.resize(90, 90); // the pointer is still inside
    view.layoutIfNeeded();
    EXPECT_TRUE(view.pointer.empty());

    view.resize(50, 50);
    view.layoutIfNeeded();
    EXPECT_EQ(view.pointer, std::vector<const char*>{"exited"});
}

TEST(KEView, PointerEventsArriveOnlyThroughAnActiveTrackingArea) {
    QWidget window;
    window.setGeometry(0, 0, 200, 200);
    RecordingView view(QRect(50, 50, 100, 100), &window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::mouseMove(window.windowHandle(), QPoint(10, 10));
    QTest::mouseMove(window.windowHandle(), QPoint(60, 60));
    QTest::mouseMove(window.windowHandle(), QPoint(70, 70));
    QTest::mouseMove(window.windowHandle(), QPoint(10, 10));
    EXPECT_TRUE(view.pointer.empty()) << "no tracking area, no pointer events";

    view.setWantsMouseMovedEvents(true);
    view.layoutIfNeeded();
    QTest::mouseMove(window.windowHandle(), QPoint(60, 60));
    QTest::mouseMove(window.windowHandle(), QPoint(70, 70));
    QTest::mouseMove(window.windowHandle(), QPoint(10, 10));
    EXPECT_EQ(view.pointer, (std::vector<const char*>{"entered", "moved", "moved", "exited"}));
}

TEST(KEView, TheTrackingAreaCoversTheChildren) {
    QWidget window;
    window.setGeometry(0, 0, 200, 200);
    RecordingView view(QRect(50, 50, 100, 100), &window);
    QWidget child(&view); // a plain widget, which takes no pointer moves of its own
    child.setGeometry(10, 10, 40, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view.setWantsMouseMovedEvents(true);
    view.layoutIfNeeded();

    QTest::mouseMove(window.windowHandle(), QPoint(10, 10));
    QTest::mouseMove(window.windowHandle(), QPoint(55, 55)); // the view
    QTest::mouseMove(window.windowHandle(), QPoint(70, 70)); // its child: still inside the area
    EXPECT_EQ(view.lastMove, QPoint(20, 20)) << "in the view's coordinates";
    QTest::mouseMove(window.windowHandle(), QPoint(80, 75));
    EXPECT_EQ(view.lastMove, QPoint(30, 25));
    QTest::mouseMove(window.windowHandle(), QPoint(55, 55)); // back onto the view
    QTest::mouseMove(window.windowHandle(), QPoint(10, 10));
    EXPECT_EQ(view.pointer, (std::vector<const char*>{"entered", "moved", "moved", "moved", "moved", "exited"}));
}

TEST(KEView, WithoutUserInteractionClicksReachTheViewsBehind) {
    QWidget window;
    window.setGeometry(0, 0, 200, 200);
    RecordingView behind(QRect(0, 0, 200, 200), &window);
    RecordingView front(QRect(0, 0, 200, 200), &window);
    RecordingView inner(QRect(20, 20, 50, 50), &front);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(front.hitTest(QPoint(30, 30)), &inner);
    EXPECT_EQ(front.hitTest(QPoint(150, 150)), &front);
    EXPECT_EQ(front.hitTest(QPoint(250, 10)), nullptr);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(inner.presses, 1);

    inner.setUserInteractionEnabled(false);
    EXPECT_EQ(front.hitTest(QPoint(30, 30)), &front);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(front.presses, 1);

    front.setUserInteractionEnabled(false);
    EXPECT_EQ(front.hitTest(QPoint(150, 150)), nullptr);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_EQ(behind.presses, 2);
    EXPECT_EQ(front.presses, 1);
    EXPECT_EQ(inner.presses, 1);
}

TEST(KEView, AnAutoresizingViewFollowsItsParentsSize) {
    QWidget parent;
    parent.resize(100, 80);
    KEView both(QRect(10, 10, 50, 40), &parent);
    both.setAutoresizingMask(KEAutoresizingFlexibleWidth | KEAutoresizingFlexibleHeight);
    KEView widthOnly(QRect(0, 0, 20, 20), &parent);
    widthOnly.setAutoresizingMask(KEAutoresizingFlexibleWidth);
    KEView fixed(QRect(0, 0, 20, 20), &parent);

    // Qt tells of a hidden parent's new size when it shows.
    parent.resize(130, 70);
    parent.show();
    EXPECT_EQ(both.geometry(), QRect(10, 10, 80, 30));
    EXPECT_EQ(widthOnly.size(), QSize(50, 20));
    EXPECT_EQ(fixed.size(), QSize(20, 20));

    parent.resize(140, 90);
    EXPECT_EQ(both.geometry(), QRect(10, 10, 90, 50));
    parent.resize(20, 20); // shrinking past zero stops at zero
    EXPECT_EQ(both.size(), QSize(0, 0));
}

} // namespace
