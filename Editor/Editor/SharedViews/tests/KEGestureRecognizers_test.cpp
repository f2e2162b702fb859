// The editor's gesture recognizers: state sequences from synthesized mouse and key events.

#include "SharedViews/KEGestureRecognizers.h"

#include "Quiltwork/click_gesture_recognizer.h"

#include "Toolbin/gesture_movement.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>

#include <vector>

using kelvo::quiltwork::QWAddGestureRecognizer;
using kelvo::quiltwork::QWClickGestureRecognizer;
using kelvo::quiltwork::QWDispatchGestureEvent;
using kelvo::quiltwork::QWGestureEvent;
using kelvo::quiltwork::QWGestureRecognizer;
using State = kelvo::quiltwork::QWGestureRecognizerState;
using Type = QWGestureEvent::Type;

namespace {

QWGestureEvent at(Type type, QPointF location, double time = 0, QPointF delta = {},
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWGestureEvent event;
    event.type = type;
    event.locationInWindow = location;
    event.timestamp = time;
    event.delta = delta;
    event.modifiers = modifiers;
    return event;
}

void wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

class RecognizerTest : public ::testing::Test {
  protected:
    // Attaches the recognizer, recording the states its action hears.
    template <class R> R* add(R* recognizer) {
        recognizer->setAction([this](QWGestureRecognizer& r) { seen.push_back(r.state()); });
        QWAddGestureRecognizer(&view_, recognizer);
        return recognizer;
    }
    void send(const QWGestureEvent& event) { QWDispatchGestureEvent(&view_, event); }

    QWidget view_; // a window of its own: window and view coordinates are the same
    std::vector<State> seen;
};

TEST_F(RecognizerTest, TheDragStartsWithItsDefaults) {
    KEDragGestureRecognizer drag;
    EXPECT_EQ(drag.beginAfterPressDuration(), 1.0);
    EXPECT_EQ(drag.beginAfterMinimumMovement(), QPointF(5, 5));
    EXPECT_TRUE(drag.delaysPrimaryMouseButtonEvents());
}

TEST_F(RecognizerTest, ADragBeginsOnlyBeyondTheMinimumMovementOnEitherAxis) {
    struct Case {
        QPointF to;
        State state;
    };
    for (const Case& c : {Case{{15, 10}, State::Possible}, Case{{15.5, 10}, State::Began},
                          Case{{10, 4.5}, State::Began}, Case{{14, 14}, State::Possible}}) {
        QWidget view;
        KEDragGestureRecognizer* drag = new KEDragGestureRecognizer;
        drag->setBeginAfterPressDuration(100);
        QWAddGestureRecognizer(&view, drag);
        QWDispatchGestureEvent(&view, at(Type::LeftMouseDown, {10, 10}));
        QWDispatchGestureEvent(&view, at(Type::LeftMouseDragged, c.to, 0.1, c.to - QPointF(10, 10)));
        EXPECT_EQ(drag->state(), c.state) << c.to.x() << "," << c.to.y();
        QWDispatchGestureEvent(&view, at(Type::LeftMouseUp, c.to, 0.2));
    }
}

TEST_F(RecognizerTest, ADragTracksTranslationAndVelocityAndEndsAtTheRelease) {
    auto* drag = add(new KEDragGestureRecognizer);
    std::vector<QPointF> translations;
    drag->setAction([&](QWGestureRecognizer&) {
        seen.push_back(drag->state());
        translations.push_back(drag->translationInView(nullptr));
    });
    send(at(Type::LeftMouseDown, {0, 0}, 0.0));
    send(at(Type::LeftMouseDragged, {6, 0}, 0.1, {6, 0}));
    EXPECT_EQ(drag->velocityInView(nullptr), QPointF());
    send(at(Type::LeftMouseDragged, {8, 1}, 0.2, {2, 1}));
    EXPECT_EQ(drag->previousTranslationInView(nullptr), QPointF(6, 0));
    EXPECT_NEAR(drag->velocityInView(nullptr).x(), 20, 1e-9);
    EXPECT_NEAR(drag->velocityInView(nullptr).y(), 10, 1e-9);
    EXPECT_EQ(drag->locationInView(&view_), QPointF(8, 1));
    send(at(Type::LeftMouseDragged, {8, 1}, 0.25, {0, 0})); // no movement: nothing reported
    send(at(Type::LeftMouseUp, {9, 1}, 0.3, {1, 0}));
    EXPECT_EQ(seen, (std::vector{State::Began, State::Changed, State::Ended}));
    EXPECT_EQ(translations, (std::vector<QPointF>{{6, 0}, {8, 1}, {9, 1}}));
    // The reset after the press clears the translation and keeps the previous one.
    EXPECT_EQ(drag->state(), State::Possible);
    EXPECT_EQ(drag->translationInView(nullptr), QPointF());
    EXPECT_EQ(drag->previousTranslationInView(nullptr), QPointF(8, 1));
}

TEST_F(RecognizerTest, APressHeldStillBeginsTheDragAndTheTimerLaterChangesNothing) {
    auto* drag = add(new KEDragGestureRecognizer);
    drag->setBeginAfterPressDuration(0.02);
    send(at(Type::LeftMouseDown, {0, 0}));
    wait(80);
    EXPECT_EQ(seen, std::vector{State::Began});
    send(at(Type::LeftMouseUp, {0, 0}, 1.0));

    // Begun by movement first: the timer, when it fires, does nothing more.
    seen.clear();
    send(at(Type::LeftMouseDown, {0, 0}, 2.0));
    send(at(Type::LeftMouseDragged, {9, 0}, 2.01, {9, 0}));
    wait(80);
    EXPECT_EQ(seen, std::vector{State::Began});
    send(at(Type::LeftMouseUp, {9, 0}, 2.2));
}

TEST_F(RecognizerTest, AReleaseWithoutADragLeavesThePossibleDragAndStopsItsTimer) {
    auto* drag = add(new KEDragGestureRecognizer);
    drag->setBeginAfterPressDuration(0.02);
    send(at(Type::LeftMouseDown, {0, 0}));
    send(at(Type::LeftMouseUp, {0, 0}));
    wait(80);
    EXPECT_EQ(drag->state(), State::Possible);
    EXPECT_TRUE(seen.empty());
}

TEST_F(RecognizerTest, ASimpleClickAtExactlyTheAllowedMovementNeitherClicksNorFails) {
    const double allowed = kelvo::toolbin::allowedMovementForValidGesture();
    struct Case {
        double draggedTo;
        std::vector<State> seen;
        State beforeRelease;
    };
    for (const Case& c : {Case{allowed - 0.5, {State::Ended}, State::Possible}, Case{allowed, {}, State::Possible},
                          Case{allowed + 0.5, {}, State::Failed}}) {
        QWidget view;
        std::vector<State> heard;
        auto* click = new KESimpleClickGestureRecognizer([&](QWGestureRecognizer& r) { heard.push_back(r.state()); });
        QWAddGestureRecognizer(&view, click);
        QWDispatchGestureEvent(&view, at(Type::LeftMouseDown, {0, 0}));
        QWDispatchGestureEvent(&view, at(Type::LeftMouseDragged, {c.draggedTo, 0}));
        EXPECT_EQ(click->state(), c.beforeRelease) << c.draggedTo;
        // The release is measured at the last drag, not where it happens.
        QWDispatchGestureEvent(&view, at(Type::LeftMouseUp, {0, 0}));
        EXPECT_EQ(heard, c.seen) << c.draggedTo;
    }
}

TEST_F(RecognizerTest, WhichRecognizersEachCanPrevent) {
    KESimpleClickGestureRecognizer click;
    KESimpleMouseDownGestureRecognizer mouseDown;
    KEDoubleClickGestureRecognizer doubleClick;
    KECanvasClickGestureRecognizer canvasClick;
    KEDragGestureRecognizer drag;
    QWClickGestureRecognizer platformSingle;
    QWClickGestureRecognizer platformDouble;
    platformDouble.setNumberOfClicksRequired(2);

    EXPECT_FALSE(click.canPreventGestureRecognizer(doubleClick));
    EXPECT_FALSE(click.canPreventGestureRecognizer(platformDouble));
    EXPECT_TRUE(click.canPreventGestureRecognizer(platformSingle));
    EXPECT_TRUE(click.canPreventGestureRecognizer(drag));

    EXPECT_TRUE(mouseDown.canPreventGestureRecognizer(mouseDown));
    EXPECT_TRUE(mouseDown.canPreventGestureRecognizer(click));
    EXPECT_TRUE(mouseDown.canPreventGestureRecognizer(canvasClick));
    EXPECT_FALSE(mouseDown.canPreventGestureRecognizer(doubleClick));
    EXPECT_FALSE(mouseDown.canPreventGestureRecognizer(drag));

    EXPECT_TRUE(drag.canPreventGestureRecognizer(doubleClick));
}

TEST_F(RecognizerTest, TheCanvasClickBeginsAtThePressAndTheMouseDownEndsAtTheRelease) {
    auto* canvas = add(new KECanvasClickGestureRecognizer);
    send(at(Type::LeftMouseDown, {0, 0}));
    EXPECT_EQ(seen, std::vector{State::Began});
    send(at(Type::LeftMouseUp, {1, 0}));
    EXPECT_EQ(seen, (std::vector{State::Began, State::Ended}));
    delete canvas;

    seen.clear();
    add(new KESimpleMouseDownGestureRecognizer);
    send(at(Type::LeftMouseDown, {0, 0}));
    EXPECT_EQ(seen, std::vector{State::Began});
    send(at(Type::LeftMouseUp, {40, 0}));
    EXPECT_EQ(seen, (std::vector{State::Began, State::Ended}));
}

class DoubleClickTest : public RecognizerTest {
  protected:
    void SetUp() override {
        interval_ = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(60);
        doubleClick_ = add(new KEDoubleClickGestureRecognizer);
    }
    void TearDown() override { QGuiApplication::styleHints()->setMouseDoubleClickInterval(interval_); }
    void click(QPointF location) {
        send(at(Type::LeftMouseDown, location));
        send(at(Type::LeftMouseUp, location));
    }

    int interval_ = 0;
    KEDoubleClickGestureRecognizer* doubleClick_ = nullptr;
};

TEST_F(DoubleClickTest, ASecondPressNearTheFirstIsRecognizedOnItsRelease) {
    click({10, 10});
    EXPECT_TRUE(seen.empty());
    send(at(Type::LeftMouseDown, {11, 10}));
    EXPECT_TRUE(seen.empty());
    wait(120); // past the interval: the second press already stopped the timeout
    send(at(Type::LeftMouseUp, {11, 10}));
    EXPECT_EQ(seen, std::vector{State::Ended});
}

TEST_F(DoubleClickTest, ASecondPressFarAwayStartsOver) {
    const double far = kelvo::toolbin::allowedMovementForValidGesture() + 5;
    click({10, 10});
    click({10 + far, 10}); // a first click again
    EXPECT_TRUE(seen.empty());
    click({12 + far, 10});
    EXPECT_EQ(seen, std::vector{State::Ended});
}

TEST_F(DoubleClickTest, APressAfterTheIntervalFindsItResetAndCountsAsAFirstClick) {
    click({10, 10});
    wait(120);
    EXPECT_EQ(doubleClick_->state(), State::Possible);
    EXPECT_EQ(doubleClick_->clickCount(), 0u);
    // After the reset its location is (1234, 1234) of the window.
    EXPECT_EQ(doubleClick_->locationInView(nullptr), QPointF(1234, 1234));
    click({10, 10});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(doubleClick_->clickCount(), 1u);
    click({10, 10});
    EXPECT_EQ(seen, std::vector{State::Ended});
}

TEST_F(RecognizerTest, ARightClickIsARightPressOrAControlPressWhilePossible) {
    struct Case {
        const char* name;
        std::vector<QWGestureEvent> events;
        std::vector<State> seen;
    };
    const Case cases[] = {
        {"right press", {at(Type::RightMouseDown, {}), at(Type::RightMouseUp, {})}, {State::Ended}},
        {"control press", {at(Type::LeftMouseDown, {}, 0, {}, Qt::ControlModifier), at(Type::LeftMouseUp, {})}, {State::Ended}},
        {"plain press", {at(Type::LeftMouseDown, {}), at(Type::LeftMouseUp, {})}, {}},
        {"control press after a plain one in the same press",
         {at(Type::LeftMouseDown, {}), at(Type::RightMouseDown, {}, 0, {}, Qt::ControlModifier),
          at(Type::RightMouseUp, {}), at(Type::LeftMouseUp, {})},
         {}},
    };
    for (const Case& c : cases) {
        QWidget view;
        std::vector<State> heard;
        QWAddGestureRecognizer(&view, new KERightClickGestureRecognizer([&](QWGestureRecognizer& r) { heard.push_back(r.state()); }));
        for (const QWGestureEvent& event : c.events) {
            QWDispatchGestureEvent(&view, event);
        }
        EXPECT_EQ(heard, c.seen) << c.name;
    }
}

void pressSpace(QWidget* target, QEvent::Type type) {
    QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(target, &key);
}

TEST_F(RecognizerTest, TheSpacePanFollowsThePointerWhileTheSpaceBarIsHeld) {
    auto* pan = add(new KESpaceDraggingGestureRecognizer);
    send(at(Type::LeftMouseDown, {0, 0}));
    EXPECT_EQ(pan->state(), State::Failed);
    send(at(Type::LeftMouseUp, {0, 0}));

    pressSpace(&view_, QEvent::KeyPress);
    EXPECT_TRUE(pan->spaceDown());
    send(at(Type::LeftMouseDown, {10, 10}, 1.0));
    send(at(Type::LeftMouseDragged, {14, 7}, 1.1));
    send(at(Type::LeftMouseDragged, {14, 7}, 1.2)); // no movement
    send(at(Type::LeftMouseDragged, {20, 7}, 1.3));
    EXPECT_EQ(pan->translationInView(nullptr), QPointF(10, -3));
    EXPECT_NEAR(pan->velocity().x(), 30, 1e-9);
    send(at(Type::LeftMouseUp, {20, 7}, 1.4));
    EXPECT_EQ(seen, (std::vector{State::Began, State::Changed, State::Changed, State::Ended}));
    // The reset forgets the space bar: the next pan needs another key-down (a key repeat gives one).
    EXPECT_FALSE(pan->spaceDown());
    pressSpace(&view_, QEvent::KeyRelease);
    send(at(Type::LeftMouseDown, {0, 0}, 2.0));
    EXPECT_EQ(pan->state(), State::Failed);
    send(at(Type::LeftMouseUp, {0, 0}, 2.1));
}

} // namespace
