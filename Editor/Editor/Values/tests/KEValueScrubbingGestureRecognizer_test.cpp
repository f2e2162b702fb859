// The scrubbing gesture's timing with synthetic events and a timer fired by hand: when a press becomes a
// scrub, when it fails, what it adds, and that a failed scrub lets the held press through.

#include "Values/KEValueScrubbingGestureRecognizer.h"
#include "Values/KEValueStepping.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <vector>

namespace {

using namespace kelvo::quiltwork;
using State = QWGestureRecognizerState;
using Type = QWGestureEvent::Type;

class ManualTimer final : public KEScrubTimer {
  public:
    explicit ManualTimer(ManualTimer** handle) { *handle = this; }
    void start(double seconds, std::function<void()> fire) override {
        delay = seconds;
        fire_ = std::move(fire);
        ++starts;
    }
    void cancel() override {
        fire_ = nullptr;
        ++cancels;
    }
    bool pending() const { return static_cast<bool>(fire_); }
    void fire() {
        auto fire = std::move(fire_);
        fire_ = nullptr;
        if (fire) {
            fire();
        }
    }

    double delay = 0;
    int starts = 0;
    int cancels = 0;

  private:
    std::function<void()> fire_;
};

class ScrubTest : public ::testing::Test {
  protected:
    void SetUp() override {
        view_.resize(100, 40);
        scrub_ = new KEValueScrubbingGestureRecognizer(
            [this](QWGestureRecognizer& recognizer) {
                auto& scrub = static_cast<KEValueScrubbingGestureRecognizer&>(recognizer);
                seen.push_back(recognizer.state());
                translations.push_back(scrub.translationInView().x());
            },
            std::make_unique<ManualTimer>(&timer_));
        QWAddGestureRecognizer(&view_, scrub_);
    }
    // The press dispatcher is the process's: no test may leave a button down.
    void TearDown() override { send(Type::LeftMouseUp, 0, 100.0); }

    void send(Type type, double x, double time, double dx = 0, double dy = 0) {
        QWGestureEvent event;
        event.type = type;
        event.locationInWindow = {x, 10};
        event.timestamp = time;
        event.delta = {dx, dy};
        event.window = &view_;
        QWDispatchGestureEvent(&view_, event);
    }

    QWidget view_;
    KEValueScrubbingGestureRecognizer* scrub_ = nullptr;
    ManualTimer* timer_ = nullptr;
    std::vector<State> seen;
    std::vector<double> translations;
};

TEST_F(ScrubTest, DefaultsAtCreation) {
    EXPECT_EQ(scrub_->minimumPressDuration(), 0.18);
    EXPECT_EQ(scrub_->allowableMovement(), QSizeF(20, 20));
    EXPECT_EQ(scrub_->initialValue(), nullptr);
    EXPECT_TRUE(scrub_->delaysPrimaryMouseButtonEvents());
    EXPECT_EQ(scrub_->translationInView(), QPointF());
}

TEST_F(ScrubTest, APressReleasedBeforeTheDurationNeverBegins) {
    send(Type::LeftMouseDown, 10, 1.0);
    EXPECT_TRUE(timer_->pending());
    EXPECT_EQ(timer_->delay, 0.18);
    send(Type::LeftMouseUp, 10, 1.1);
    EXPECT_FALSE(timer_->pending());
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(scrub_->state(), State::Possible);
}

TEST_F(ScrubTest, APressHeldStillBeginsWithoutMovementAndEndsAtTheRelease) {
    send(Type::LeftMouseDown, 10, 1.0);
    timer_->fire();
    EXPECT_EQ(seen, std::vector{State::Began});
    send(Type::LeftMouseUp, 10, 1.5);
    EXPECT_EQ(seen, (std::vector{State::Began, State::Ended}));
    // The press is over: reset, ready for the next.
    EXPECT_EQ(scrub_->state(), State::Possible);
}

TEST_F(ScrubTest, MovingMoreThanTheAllowanceBeforeTheBeginFails) {
    send(Type::LeftMouseDown, 10, 1.0);
    send(Type::LeftMouseDragged, 25, 1.05, 15); // within 20 points: still possible
    EXPECT_EQ(scrub_->state(), State::Possible);
    EXPECT_EQ(scrub_->translationInView().x(), 15);
    EXPECT_EQ(scrub_->previousTranslationInView().x(), 15);
    send(Type::LeftMouseDragged, 31, 1.1, 6); // 21 points from the press
    EXPECT_EQ(scrub_->state(), State::Failed);
    EXPECT_FALSE(timer_->pending());
    EXPECT_TRUE(seen.empty());
    send(Type::LeftMouseUp, 31, 1.2);
    EXPECT_EQ(scrub_->state(), State::Possible);
}

TEST_F(ScrubTest, DragsAfterTheBeginAddTheirMovementAndVelocity) {
    send(Type::LeftMouseDown, 10, 1.0);
    timer_->fire();
    send(Type::LeftMouseDragged, 13, 1.5, 3);
    send(Type::LeftMouseDragged, 11, 1.75, -2, 1);
    EXPECT_EQ(seen, (std::vector{State::Began, State::Changed, State::Changed}));
    EXPECT_EQ(translations, (std::vector<double>{0, 3, 1}));
    EXPECT_EQ(scrub_->translationInView(), QPointF(1, 1));
    EXPECT_EQ(scrub_->previousTranslationInView(), QPointF(3, 0));
    EXPECT_EQ(scrub_->velocityInView(), QPointF(-8, 4)); // (-2, 1) in 0.25 s
    send(Type::LeftMouseUp, 12, 2.0, 1);
    EXPECT_EQ(seen.back(), State::Ended);
    EXPECT_EQ(translations.back(), 2);
}

TEST_F(ScrubTest, ADragWithTheSameTimestampOrNoMovementAddsNothing) {
    send(Type::LeftMouseDown, 10, 1.0);
    timer_->fire();
    send(Type::LeftMouseDragged, 14, 1.5, 4);
    send(Type::LeftMouseDragged, 18, 1.5, 4); // same time
    send(Type::LeftMouseDragged, 18, 1.6, 0); // no movement
    EXPECT_EQ(seen, (std::vector{State::Began, State::Changed}));
    EXPECT_EQ(scrub_->translationInView().x(), 4);
}

TEST_F(ScrubTest, ResetClearsTheTotalsAndTheInitialValueButKeepsThePreviousTranslation) {
    send(Type::LeftMouseDown, 10, 1.0);
    timer_->fire();
    scrub_->setInitialValue(KEValue::valueWithInteger(5));
    send(Type::LeftMouseDragged, 14, 1.5, 4);
    send(Type::LeftMouseDragged, 20, 1.6, 6);
    send(Type::LeftMouseUp, 20, 1.7);
    EXPECT_EQ(scrub_->translationInView(), QPointF());
    EXPECT_EQ(scrub_->velocityInView(), QPointF());
    EXPECT_EQ(scrub_->initialValue(), nullptr);
    EXPECT_EQ(scrub_->previousTranslationInView().x(), 4);
    scrub_->setTranslation({7, 2});
    EXPECT_EQ(scrub_->translationInView(), QPointF(7, 2));
    EXPECT_EQ(scrub_->previousTranslationInView(), QPointF(7, 2));
}

TEST_F(ScrubTest, AScrubOfAnIntegerCountsFromItsStart) {
    // The editor's use: the value at Began, then the start plus the whole translation times the multiplier.
    const KETypeInfoRef integer = KETypeInfo::typeInfoWithType(KEValueType::Integer);
    const double m = multiplierForInteractiveScrubOfType(*integer, KEModifierFlagOption);
    std::vector<std::int64_t> values;
    scrub_->setAction([&](QWGestureRecognizer&) {
        if (scrub_->state() == State::Began) {
            scrub_->setInitialValue(KEValue::valueWithInteger(5));
        } else if (scrub_->state() == State::Changed) {
            values.push_back(scrubIntegerFromStart(scrub_->initialValue()->integerValue(),
                                                   scrub_->translationInView().x(), m));
        }
    });
    send(Type::LeftMouseDown, 10, 1.0);
    timer_->fire();
    double time = 1.0;
    for (double dx : {1.0, 1.0, 1.0, -1.0, -1.0, -1.0, -1.0}) {
        send(Type::LeftMouseDragged, 10, time += 0.01, dx);
    }
    EXPECT_EQ(values, (std::vector<std::int64_t>{5, 5, 5, 5, 5, 5, 5}));
    for (int i = 0; i < 12; ++i) {
        send(Type::LeftMouseDragged, 10, time += 0.01, 1);
    }
    EXPECT_EQ(values.back(), 6); // 11 points right of the start
    EXPECT_EQ(KEModifierFlagsFromQt(Qt::AltModifier | Qt::ShiftModifier),
              KEModifierFlagOption | KEModifierFlagShift);
}

class Counting : public QWidget {
  public:
    using QWidget::QWidget;
    std::vector<QEvent::Type> received;

  protected:
    void mousePressEvent(QMouseEvent*) override { received.push_back(QEvent::MouseButtonPress); }
    void mouseMoveEvent(QMouseEvent*) override { received.push_back(QEvent::MouseMove); }
    void mouseReleaseEvent(QMouseEvent*) override { received.push_back(QEvent::MouseButtonRelease); }
};

void sendMouse(QWindow* window, QEvent::Type type, QPointF at, ulong time) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent mouse(type, at, at, Qt::LeftButton, buttons, Qt::NoModifier);
    mouse.setTimestamp(time);
    QCoreApplication::sendEvent(window, &mouse);
}

// A quick drag fails the scrub; the press it held reaches the field, before the drag that let it go.
TEST(ScrubDelays, APressHeldByAFailedScrubIsReplayed) {
    QWidget top;
    top.resize(200, 60);
    auto* field = new Counting(&top);
    field->setGeometry(0, 0, 200, 60);
    ManualTimer* timer = nullptr;
    auto* scrub = new KEValueScrubbingGestureRecognizer({}, std::make_unique<ManualTimer>(&timer));
    QWAddGestureRecognizer(field, scrub);
    top.show();
    QWindow* window = top.windowHandle();
    ASSERT_NE(window, nullptr);

    sendMouse(window, QEvent::MouseButtonPress, {10, 10}, 1000);
    EXPECT_TRUE(field->received.empty());
    sendMouse(window, QEvent::MouseMove, {50, 10}, 1050); // 40 points: fails
    EXPECT_EQ(scrub->state(), State::Failed);
    EXPECT_EQ(field->received, (std::vector{QEvent::MouseButtonPress, QEvent::MouseMove}));
    sendMouse(window, QEvent::MouseButtonRelease, {50, 10}, 1100);
    EXPECT_EQ(field->received.back(), QEvent::MouseButtonRelease);

    // A scrub that began keeps the press from the field.
    field->received.clear();
    sendMouse(window, QEvent::MouseButtonPress, {10, 10}, 2000);
    timer->fire();
    sendMouse(window, QEvent::MouseMove, {60, 10}, 2300);
    sendMouse(window, QEvent::MouseButtonRelease, {60, 10}, 2400);
    EXPECT_TRUE(field->received.empty());
}

} // namespace
