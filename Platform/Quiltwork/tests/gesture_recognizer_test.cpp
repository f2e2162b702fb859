// Gesture recognizers: actions on state changes, resets, arbitration within a press, delegates, held
// events, and the stock click recognizer.

#include "Quiltwork/click_gesture_recognizer.h"
#include "Quiltwork/gesture_recognizer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::quiltwork {
namespace {

using State = QWGestureRecognizerState;
using Type = QWGestureEvent::Type;

// Moves to the scripted state for each kind of event; records the states its action saw.
class Scripted : public QWGestureRecognizer {
  public:
    explicit Scripted(std::string name) : name_(std::move(name)) {
        setAction([this](QWGestureRecognizer& recognizer) { seen.push_back(recognizer.state()); });
    }
    void mouseDown(const QWGestureEvent&) override { go(onDown); }
    void mouseDragged(const QWGestureEvent&) override { go(onDrag); }
    void mouseUp(const QWGestureEvent&) override { go(onUp); }
    void reset() override {
        ++resets;
        QWGestureRecognizer::reset();
    }
    bool canPreventGestureRecognizer(const QWGestureRecognizer& other) const override {
        return preventsOthers && QWGestureRecognizer::canPreventGestureRecognizer(other);
    }

    std::optional<State> onDown, onDrag, onUp;
    bool preventsOthers = true;
    std::vector<State> seen;
    int resets = 0;

  private:
    void go(std::optional<State> state) {
        if (state) {
            setState(*state);
        }
    }
    std::string name_;
};

QWGestureEvent event(Type type, double x = 0, double y = 0, double time = 0) {
    QWGestureEvent result;
    result.type = type;
    result.locationInWindow = {x, y};
    result.timestamp = time;
    return result;
}

class GestureTest : public ::testing::Test {
  protected:
    // Adds a recognizer to `view`, which owns it.
    template <class R> R* add(QWidget* view, R* recognizer) {
        QWAddGestureRecognizer(view, recognizer);
        return recognizer;
    }
    void press(QWidget* hit, std::initializer_list<Type> types) {
        for (Type type : types) {
            QWDispatchGestureEvent(hit, event(type));
        }
    }

    QWidget window_;
    QWidget* inner_ = new QWidget(&window_);
};

TEST_F(GestureTest, TheActionHearsEveryReportedStateAndTheRecognizerResetsAfterThePress) {
    auto* drag = add(inner_, new Scripted("drag"));
    drag->onDown = State::Began;
    drag->onDrag = State::Changed;
    drag->onUp = State::Ended;
    press(inner_, {Type::LeftMouseDown, Type::LeftMouseDragged, Type::LeftMouseDragged, Type::LeftMouseUp});
    EXPECT_EQ(drag->seen, (std::vector{State::Began, State::Changed, State::Changed, State::Ended}));
    EXPECT_EQ(drag->state(), State::Possible);
    EXPECT_EQ(drag->resets, 1);
}

TEST_F(GestureTest, AFailedRecognizerIgnoresTheRestOfThePressAndResetsAtItsEnd) {
    auto* click = add(inner_, new Scripted("click"));
    click->onDrag = State::Failed;
    click->onUp = State::Ended;
    QWDispatchGestureEvent(inner_, event(Type::LeftMouseDown));
    QWDispatchGestureEvent(inner_, event(Type::LeftMouseDragged));
    EXPECT_EQ(click->state(), State::Failed);
    QWDispatchGestureEvent(inner_, event(Type::LeftMouseUp));
    EXPECT_TRUE(click->seen.empty()); // failing is not reported, and the release was not looked at
    EXPECT_EQ(click->state(), State::Possible);
}

TEST_F(GestureTest, RecognizersOfTheViewAndItsAncestorsShareThePressInnermostFirst) {
    std::vector<std::string> order;
    struct Noting : QWGestureRecognizer {
        Noting(std::vector<std::string>& order, std::string name) : order(order), name(std::move(name)) {}
        void mouseDown(const QWGestureEvent&) override { order.push_back(name); }
        std::vector<std::string>& order;
        std::string name;
    };
    add(&window_, new Noting(order, "outer"));
    add(inner_, new Noting(order, "inner"));
    auto* unrelated = new QWidget(&window_);
    add(unrelated, new Noting(order, "sibling"));
    press(inner_, {Type::LeftMouseDown, Type::LeftMouseUp});
    EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));
}

TEST_F(GestureTest, ARecognizedGesturePreventsTheOthersUnlessItCannotOrTheyMayRecognizeTogether) {
    struct Case {
        const char* name;
        bool winnerPrevents;
        bool simultaneous;
        State loserAfterDown;
    };
    struct Simultaneous : QWGestureRecognizerDelegate {
        bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(QWGestureRecognizer&,
                                                                                  QWGestureRecognizer&) override {
            return true;
        }
    };
    const Case cases[] = {
        {"prevented", true, false, State::Failed},
        {"cannot prevent", false, false, State::Possible},
        {"simultaneous", true, true, State::Possible},
    };
    for (const Case& c : cases) {
        QWidget view;
        Simultaneous delegate;
        auto* winner = add(&view, new Scripted("winner"));
        winner->onDown = State::Began;
        winner->preventsOthers = c.winnerPrevents;
        auto* loser = add(&view, new Scripted("loser"));
        loser->onUp = State::Ended;
        if (c.simultaneous) {
            loser->setDelegate(&delegate);
        }
        QWDispatchGestureEvent(&view, event(Type::LeftMouseDown));
        EXPECT_EQ(loser->state(), c.loserAfterDown) << c.name;
        QWDispatchGestureEvent(&view, event(Type::LeftMouseUp));
        loser->setDelegate(nullptr);
    }
}

TEST_F(GestureTest, TheDelegateMayStopAGestureFromBeginningOrFromTakingPart) {
    struct Refusing : QWGestureRecognizerDelegate {
        bool gestureRecognizerShouldBegin(QWGestureRecognizer&) override { return false; }
    } refusing;
    struct Absent : QWGestureRecognizerDelegate {
        bool gestureRecognizerShouldAttemptToRecognizeWithEvent(QWGestureRecognizer&, const QWGestureEvent&) override {
            return false;
        }
    } absent;
    auto* refused = add(inner_, new Scripted("refused"));
    refused->onDown = State::Began;
    refused->setDelegate(&refusing);
    auto* sitsOut = add(inner_, new Scripted("sits out"));
    sitsOut->onDown = State::Began;
    sitsOut->setDelegate(&absent);
    QWDispatchGestureEvent(inner_, event(Type::LeftMouseDown));
    EXPECT_EQ(refused->state(), State::Failed);
    EXPECT_EQ(sitsOut->state(), State::Possible);
    QWDispatchGestureEvent(inner_, event(Type::LeftMouseUp));
    EXPECT_TRUE(refused->seen.empty());
    EXPECT_TRUE(sitsOut->seen.empty());
    refused->setDelegate(nullptr);
    sitsOut->setDelegate(nullptr);
}

TEST_F(GestureTest, ARecognizerThatMustWaitForAnotherGoesAheadWhenItFailsAndFailsWhenItRecognizes) {
    struct Waits : QWGestureRecognizerDelegate {
        QWGestureRecognizer* forWhom = nullptr;
        bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(QWGestureRecognizer&,
                                                                      QWGestureRecognizer& other) override {
            return &other == forWhom;
        }
    };
    for (const bool otherRecognizes : {false, true}) {
        QWidget view;
        Waits waits;
        auto* waiting = add(&view, new Scripted("mouse down"));
        waiting->onDown = State::Began;
        waiting->onUp = State::Ended;
        auto* other = add(&view, new Scripted("click"));
        other->onUp = otherRecognizes ? State::Ended : State::Failed;
        other->preventsOthers = false;
        waits.forWhom = other;
        waiting->setDelegate(&waits);
        QWDispatchGestureEvent(&view, event(Type::LeftMouseDown));
        EXPECT_EQ(waiting->state(), State::Possible) << "waits while the click may still happen";
        QWDispatchGestureEvent(&view, event(Type::LeftMouseUp));
        if (otherRecognizes) {
            EXPECT_TRUE(waiting->seen.empty());
        } else {
            // The held Began applies once the other fails; then the release ends it.
            EXPECT_EQ(waiting->seen, (std::vector{State::Began, State::Ended}));
        }
        waiting->setDelegate(nullptr);
    }
}

TEST_F(GestureTest, AChangeBetweenPressesResetsAtOnce) {
    auto* timed = add(inner_, new Scripted("timed"));
    timed->setState(State::Failed);
    EXPECT_EQ(timed->state(), State::Possible);
    EXPECT_EQ(timed->resets, 1);
}

// A widget that counts the mouse events it receives.
class Counting : public QWidget {
  public:
    using QWidget::QWidget;
    std::vector<QEvent::Type> received;

  protected:
    void mousePressEvent(QMouseEvent*) override { received.push_back(QEvent::MouseButtonPress); }
    void mouseReleaseEvent(QMouseEvent*) override { received.push_back(QEvent::MouseButtonRelease); }
};

void sendGestureMouse(QWindow* window, QEvent::Type type, QPointF at, ulong time) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent mouse(type, at, at, Qt::LeftButton, buttons, Qt::NoModifier);
    mouse.setTimestamp(time);
    QCoreApplication::sendEvent(window, &mouse);
}

TEST(GestureDelays, HeldEventsReachTheWidgetOnlyWhenNoRecognizerRecognized) {
    QWidget top;
    top.resize(100, 100);
    auto* target = new Counting(&top);
    target->setGeometry(0, 0, 100, 100);
    auto* delaying = new Scripted("delaying");
    delaying->setDelaysPrimaryMouseButtonEvents(true);
    QWAddGestureRecognizer(target, delaying);
    top.show();
    QWindow* window = top.windowHandle();
    ASSERT_NE(window, nullptr);

    // No recognition: the held press and release arrive at the end of the press, in order.
    sendGestureMouse(window, QEvent::MouseButtonPress, {10, 10}, 10);
    EXPECT_TRUE(target->received.empty());
    sendGestureMouse(window, QEvent::MouseButtonRelease, {10, 10}, 20);
    EXPECT_EQ(target->received, (std::vector{QEvent::MouseButtonPress, QEvent::MouseButtonRelease}));

    // Recognized: the widget never sees the press.
    target->received.clear();
    delaying->onDown = State::Began;
    delaying->onUp = State::Ended;
    sendGestureMouse(window, QEvent::MouseButtonPress, {10, 10}, 1000);
    sendGestureMouse(window, QEvent::MouseButtonRelease, {10, 10}, 1010);
    EXPECT_TRUE(target->received.empty());
    EXPECT_EQ(delaying->seen, (std::vector{State::Began, State::Ended}));
}

// A press whose release never comes (its window went away with the button down) ends at the next press,
// which the mouse says is the only button held: what the first press had begun is cancelled, and the new
// press is a press of its own.
TEST(GestureDispatch, APressWhoseReleaseNeverCameEndsAtTheNextPress) {
    auto gone = std::make_unique<QWidget>();
    gone->resize(100, 100);
    auto* drag = new Scripted("drag");
    drag->onDown = State::Began;
    QWAddGestureRecognizer(gone.get(), drag);
    std::vector<State> dragSeen;
    gone->show();
    sendGestureMouse(gone->windowHandle(), QEvent::MouseButtonPress, {10, 10}, 10);
    dragSeen = drag->seen;
    EXPECT_EQ(dragSeen, std::vector{State::Began});

    QWidget view;
    view.resize(100, 100);
    std::vector<State> seen;
    QWAddGestureRecognizer(&view, new QWClickGestureRecognizer([&](QWGestureRecognizer& r) { seen.push_back(r.state()); }));
    view.show();
    // Still held: a press of the other button joins the first press (nothing of the view's takes part).
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::RightButton,
                      Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
    right.setTimestamp(20);
    QCoreApplication::sendEvent(view.windowHandle(), &right);
    EXPECT_TRUE(seen.empty());

    // The window goes with its button down; the next click elsewhere is a click.
    gone.reset();
    sendGestureMouse(view.windowHandle(), QEvent::MouseButtonPress, {10, 10}, 1000);
    sendGestureMouse(view.windowHandle(), QEvent::MouseButtonRelease, {10, 10}, 1010);
    EXPECT_EQ(seen, std::vector{State::Ended});
}

TEST(GestureDispatch, AnAbandonedPressCancelsWhatItBegan) {
    QWidget first;
    first.resize(100, 100);
    auto* drag = new Scripted("drag");
    drag->onDown = State::Began;
    QWAddGestureRecognizer(&first, drag);
    first.show();
    sendGestureMouse(first.windowHandle(), QEvent::MouseButtonPress, {10, 10}, 10);
    // The release went to another application; the next press of the same window says no button was held.
    sendGestureMouse(first.windowHandle(), QEvent::MouseButtonPress, {10, 10}, 2000);
    EXPECT_EQ(drag->seen, (std::vector{State::Began, State::Cancelled, State::Began}));
    sendGestureMouse(first.windowHandle(), QEvent::MouseButtonRelease, {10, 10}, 2010);
}

TEST_F(GestureTest, TheClickRecognizerEndsAtAReleaseNearThePressAndFailsFarAway) {
    const double far = QApplication::startDragDistance() + 1.0;
    struct Case {
        const char* name;
        std::vector<QWGestureEvent> events;
        std::vector<State> seen;
    };
    const Case cases[] = {
        {"click", {event(Type::LeftMouseDown, 5, 5), event(Type::LeftMouseUp, 6, 5)}, {State::Ended}},
        {"moved away and back",
         {event(Type::LeftMouseDown, 5, 5), event(Type::LeftMouseDragged, 5 + far, 5), event(Type::LeftMouseUp, 5, 5)},
         {}},
        {"released far", {event(Type::LeftMouseDown, 5, 5), event(Type::LeftMouseUp, 5, 5 + far)}, {}},
        {"right button", {event(Type::RightMouseDown, 5, 5), event(Type::RightMouseUp, 5, 5)}, {}},
    };
    for (const Case& c : cases) {
        QWidget view;
        std::vector<State> seen;
        auto* click = add(&view, new QWClickGestureRecognizer([&](QWGestureRecognizer& r) { seen.push_back(r.state()); }));
        for (const QWGestureEvent& e : c.events) {
            QWDispatchGestureEvent(&view, e);
        }
        EXPECT_EQ(seen, c.seen) << c.name;
        EXPECT_EQ(click->state(), State::Possible) << c.name;
    }
}

TEST_F(GestureTest, AClickRecognizerForTwoClicksWaitsForTheSecond) {
    std::vector<State> seen;
    auto* doubleClick =
        add(inner_, new QWClickGestureRecognizer([&](QWGestureRecognizer& r) { seen.push_back(r.state()); }));
    doubleClick->setNumberOfClicksRequired(2);
    press(inner_, {Type::LeftMouseDown, Type::LeftMouseUp});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(doubleClick->state(), State::Possible);
    press(inner_, {Type::LeftMouseDown, Type::LeftMouseUp});
    EXPECT_EQ(seen, std::vector{State::Ended});
}

} // namespace
// A click in a popup that belongs to a view (a dropdown's menu is the dropdown's child) is no click on that
// view: picking a menu item must not open the menu again. A view inside the popup still hears it.
TEST(GestureDispatch, APressInAPopupStaysInThePopup) {
    QWidget view;
    view.resize(100, 100);
    std::vector<State> viewSeen;
    QWAddGestureRecognizer(
        &view, new QWClickGestureRecognizer([&](QWGestureRecognizer& r) { viewSeen.push_back(r.state()); }));
    view.show();
    auto* popup = new QWidget(&view, Qt::Popup);
    popup->resize(80, 40);
    auto* item = new QWidget(popup);
    item->resize(80, 40);
    std::vector<State> itemSeen;
    QWAddGestureRecognizer(
        item, new QWClickGestureRecognizer([&](QWGestureRecognizer& r) { itemSeen.push_back(r.state()); }));
    popup->show();
    sendGestureMouse(popup->windowHandle(), QEvent::MouseButtonPress, {10, 10}, 2000);
    sendGestureMouse(popup->windowHandle(), QEvent::MouseButtonRelease, {10, 10}, 2010);
    EXPECT_EQ(itemSeen, std::vector{State::Ended});
    EXPECT_TRUE(viewSeen.empty());
    popup->hide();
}

} // namespace kelvo::quiltwork
