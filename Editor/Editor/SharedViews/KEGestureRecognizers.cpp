#include "SharedViews/KEGestureRecognizers.h"

#include "Quiltwork/click_gesture_recognizer.h"

#include "Outcome/KELog.h"
#include "Toolbin/gesture_movement.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <string>

using kelvo::quiltwork::QWClickGestureRecognizer;
using kelvo::quiltwork::QWGestureEvent;
using kelvo::quiltwork::QWGestureRecognizer;
using State = kelvo::quiltwork::QWGestureRecognizerState;

namespace {

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Milliseconds for a timer, within what a timer takes (NaN and negatives give 0).
int timerMilliseconds(double seconds) {
    const double milliseconds = seconds * 1000.0;
    if (!(milliseconds > 0.0)) {
        return 0;
    }
    return milliseconds < 2147483647.0 ? static_cast<int>(std::lround(milliseconds)) : 2147483647;
}

QTimer* singleShotTimer(QObject* owner) {
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    return timer;
}

} // namespace

// --- Drag ---

KEDragGestureRecognizer::KEDragGestureRecognizer(Action action)
    : QWGestureRecognizer(std::move(action)), beginGestureTimer_(singleShotTimer(this)) {
    QObject::connect(beginGestureTimer_, &QTimer::timeout, this, [this] { beginGesture(); });
    setDelaysPrimaryMouseButtonEvents(true);
}

QPointF KEDragGestureRecognizer::translationInView(const QWidget*) const {
    return translation_;
}

QPointF KEDragGestureRecognizer::previousTranslationInView(const QWidget*) const {
    return previousTranslation_;
}

QPointF KEDragGestureRecognizer::velocityInView(const QWidget*) const {
    return velocity_;
}

void KEDragGestureRecognizer::setTranslation(QPointF translation, const QWidget*) {
    translation_ = translation;
    previousTranslation_ = translation;
    velocity_ = QPointF();
}

QPointF KEDragGestureRecognizer::locationInView(const QWidget* target) const {
    const QPointF location = beginLocation_ + translation_;
    const QWidget* own = view();
    if (target == nullptr || own == nullptr || target == own) {
        return location;
    }
    return target->mapFromGlobal(own->mapToGlobal(location));
}

bool KEDragGestureRecognizer::canPreventGestureRecognizer(const QWGestureRecognizer&) const {
    return true;
}

void KEDragGestureRecognizer::mouseDown(const QWGestureEvent& event) {
    if (waiting_ || !(beginAfterPressDuration_ > 0.0) || state() != State::Possible) {
        return;
    }
    beginLocation_ = convertWindowLocation(event.locationInWindow, view());
    waiting_ = true;
    beginGestureTimer_->start(timerMilliseconds(beginAfterPressDuration_));
}

void KEDragGestureRecognizer::beginGesture() {
    waiting_ = false;
    if (state() == State::Possible) {
        setState(State::Began);
    }
}

bool KEDragGestureRecognizer::translate(QPointF delta, double timestamp) {
    const double step = timestamp - lastMovementTime_;
    if (!(step > 0.0) || delta.isNull()) {
        return false;
    }
    previousTranslation_ = translation_;
    translation_ += delta;
    velocity_ = QPointF(delta.x() / step, delta.y() / step);
    lastMovementTime_ = timestamp;
    return true;
}

void KEDragGestureRecognizer::mouseDragged(const QWGestureEvent& event) {
    switch (state()) {
    case State::Possible: {
        const QPointF location = convertWindowLocation(event.locationInWindow, view());
        if (std::abs(location.x() - beginLocation_.x()) > beginAfterMinimumMovement_.x() ||
            std::abs(location.y() - beginLocation_.y()) > beginAfterMinimumMovement_.y()) {
            lastMovementTime_ = event.timestamp;
            translation_ = event.delta;
            previousTranslation_ = event.delta;
            velocity_ = QPointF();
            setState(State::Began);
        }
        break;
    }
    case State::Began:
    case State::Changed:
        if (translate(event.delta, event.timestamp)) {
            setState(State::Changed);
        }
        break;
    default:
        KELog("Unconsidered state: KEDragGestureRecognizer in state " + std::to_string(static_cast<int>(state())));
        break;
    }
}

void KEDragGestureRecognizer::mouseUp(const QWGestureEvent& event) {
    if (state() == State::Began || state() == State::Changed) {
        translate(event.delta, event.timestamp);
        setState(State::Ended);
    } else {
        stopWaiting();
    }
}

void KEDragGestureRecognizer::stopWaiting() {
    waiting_ = false;
    beginGestureTimer_->stop();
}

void KEDragGestureRecognizer::reset() {
    translation_ = QPointF();
    velocity_ = QPointF();
    stopWaiting();
    QWGestureRecognizer::reset();
}

// --- Simple click ---

KESimpleClickGestureRecognizer::KESimpleClickGestureRecognizer(Action action) : QWGestureRecognizer(std::move(action)) {}

double KESimpleClickGestureRecognizer::allowableMovement() const {
    return kelvo::toolbin::allowedMovementForValidGesture();
}

bool KESimpleClickGestureRecognizer::canPreventGestureRecognizer(const QWGestureRecognizer& other) const {
    if (const auto* click = dynamic_cast<const QWClickGestureRecognizer*>(&other)) {
        return click->numberOfClicksRequired() < 2;
    }
    return dynamic_cast<const KEDoubleClickGestureRecognizer*>(&other) == nullptr;
}

void KESimpleClickGestureRecognizer::mouseDown(const QWGestureEvent& event) {
    initialWindowLocation_ = event.locationInWindow;
    windowLocation_ = event.locationInWindow;
    setState(State::Possible);
}

void KESimpleClickGestureRecognizer::mouseDragged(const QWGestureEvent& event) {
    windowLocation_ = event.locationInWindow;
    if (distance(windowLocation_, initialWindowLocation_) > allowableMovement()) {
        setState(State::Failed);
    }
}

void KESimpleClickGestureRecognizer::mouseUp(const QWGestureEvent&) {
    // Measured at the last location seen before the release (the press, or the last drag): exactly the
    // allowed movement neither fails nor clicks.
    if (state() != State::Failed && distance(windowLocation_, initialWindowLocation_) < allowableMovement()) {
        setState(State::Ended);
    }
}

void KECanvasClickGestureRecognizer::mouseDown(const QWGestureEvent& event) {
    KESimpleClickGestureRecognizer::mouseDown(event);
    setState(State::Began);
}

// --- Mouse down ---

bool KESimpleMouseDownGestureRecognizer::canPreventGestureRecognizer(const QWGestureRecognizer& other) const {
    return dynamic_cast<const KESimpleMouseDownGestureRecognizer*>(&other) != nullptr ||
           dynamic_cast<const KESimpleClickGestureRecognizer*>(&other) != nullptr;
}

void KESimpleMouseDownGestureRecognizer::mouseDown(const QWGestureEvent&) {
    if (state() == State::Possible) {
        setState(State::Began);
    }
}

void KESimpleMouseDownGestureRecognizer::mouseUp(const QWGestureEvent&) {
    if (state() == State::Began || state() == State::Changed) {
        setState(State::Ended);
    }
}

// --- Double click ---

KEDoubleClickGestureRecognizer::KEDoubleClickGestureRecognizer(Action action)
    : QWGestureRecognizer(std::move(action)), timeout_(singleShotTimer(this)) {
    QObject::connect(timeout_, &QTimer::timeout, this, [this] { setState(State::Failed); });
}

double KEDoubleClickGestureRecognizer::allowableMovement() const {
    return kelvo::toolbin::allowedMovementForValidGesture();
}

QPointF KEDoubleClickGestureRecognizer::locationInView(const QWidget* view) const {
    return convertWindowLocation(windowLocation_, view);
}

bool KEDoubleClickGestureRecognizer::tooFar(QPointF location) const {
    return distance(location, initialWindowLocation_) > allowableMovement();
}

void KEDoubleClickGestureRecognizer::scheduleTimeout() {
    timeout_->start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void KEDoubleClickGestureRecognizer::mouseDown(const QWGestureEvent& event) {
    ++clickCount_;
    windowLocation_ = event.locationInWindow;
    timeout_->stop();
    if (clickCount_ == 1) {
        initialWindowLocation_ = windowLocation_;
        scheduleTimeout();
    } else if (clickCount_ == 2 && tooFar(windowLocation_)) {
        // Too far from the first press: this one starts over as a first click.
        clickCount_ = 1;
        initialWindowLocation_ = windowLocation_;
        scheduleTimeout();
    }
}

void KEDoubleClickGestureRecognizer::mouseDragged(const QWGestureEvent& event) {
    windowLocation_ = event.locationInWindow;
    if (tooFar(windowLocation_)) {
        setState(State::Failed);
    }
}

void KEDoubleClickGestureRecognizer::mouseUp(const QWGestureEvent& event) {
    windowLocation_ = event.locationInWindow;
    if (tooFar(windowLocation_)) {
        setState(State::Failed);
    } else if (clickCount_ == 2) {
        timeout_->stop();
        setState(State::Ended);
    }
}

void KEDoubleClickGestureRecognizer::reset() {
    QWGestureRecognizer::reset();
    clickCount_ = 0;
    windowLocation_ = QPointF(1234.0, 1234.0);
    timeout_->stop();
}

// --- Right click ---

void KERightClickGestureRecognizer::rightMouseDown(const QWGestureEvent&) {
    setState(state() == State::Possible ? State::Ended : State::Failed);
}

void KERightClickGestureRecognizer::mouseDown(const QWGestureEvent& event) {
    const bool control = event.modifiers.testFlag(Qt::ControlModifier);
    setState(state() == State::Possible && control ? State::Ended : State::Failed);
}

// --- Space-bar pan ---

// The local key monitor: notes the space bar going down and up, and lets every event through.
class KESpaceKeyMonitor : public QObject {
  public:
    explicit KESpaceKeyMonitor(KESpaceDraggingGestureRecognizer* recognizer) : QObject(recognizer), recognizer_(recognizer) {
        if (QCoreApplication* application = QCoreApplication::instance()) {
            application->installEventFilter(this);
        }
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (key->key() == Qt::Key_Space) {
                recognizer_->spaceDown_ = event->type() == QEvent::KeyPress;
            }
        }
        return false;
    }

  private:
    KESpaceDraggingGestureRecognizer* recognizer_; // owns the monitor
};

KESpaceDraggingGestureRecognizer::KESpaceDraggingGestureRecognizer(Action action) : QWGestureRecognizer(std::move(action)) {
    new KESpaceKeyMonitor(this);
}

QPointF KESpaceDraggingGestureRecognizer::translationInView(const QWidget*) const {
    return translation_;
}

void KESpaceDraggingGestureRecognizer::mouseDown(const QWGestureEvent& event) {
    if (!spaceDown_) {
        setState(State::Failed);
        return;
    }
    translation_ = QPointF();
    velocity_ = QPointF();
    lastMovementTime_ = event.timestamp;
    previousPointInWindow_ = event.locationInWindow;
    setState(State::Began);
}

void KESpaceDraggingGestureRecognizer::mouseDragged(const QWGestureEvent& event) {
    const QPointF delta = event.locationInWindow - previousPointInWindow_;
    if (state() == State::Began || state() == State::Changed) {
        const double step = event.timestamp - lastMovementTime_;
        if (step > 0.0 && !delta.isNull()) {
            translation_ += delta;
            velocity_ = QPointF(delta.x() / step, delta.y() / step);
            lastMovementTime_ = event.timestamp;
            setState(State::Changed);
        }
    }
    previousPointInWindow_ = event.locationInWindow;
}

void KESpaceDraggingGestureRecognizer::mouseUp(const QWGestureEvent&) {
    if (state() == State::Began || state() == State::Changed) {
        setState(State::Ended);
    }
}

void KESpaceDraggingGestureRecognizer::reset() {
    spaceDown_ = false;
    QWGestureRecognizer::reset();
}
