#include "Quiltwork/click_gesture_recognizer.h"

#include <QApplication>
#include <QStyleHints>
#include <QTimer>

#include <cmath>

namespace kelvo::quiltwork {

QWClickGestureRecognizer::QWClickGestureRecognizer(Action action)
    : QWGestureRecognizer(std::move(action)), timeout_(new QTimer(this)) {
    timeout_->setSingleShot(true);
    QObject::connect(timeout_, &QTimer::timeout, this, [this] {
        if (state() == QWGestureRecognizerState::Possible && clicks_ > 0) {
            setState(QWGestureRecognizerState::Failed);
        }
    });
}

bool QWClickGestureRecognizer::movedTooFar(QPointF location) const {
    const QPointF moved = location - initialLocation_;
    return std::hypot(moved.x(), moved.y()) > QApplication::startDragDistance();
}

void QWClickGestureRecognizer::down(const QWGestureEvent& event, Button button) {
    timeout_->stop();
    if ((buttonMask_ & button) == 0) {
        setState(QWGestureRecognizerState::Failed);
        return;
    }
    if (clicks_ == 0) {
        initialLocation_ = event.locationInWindow;
    } else if (movedTooFar(event.locationInWindow)) {
        setState(QWGestureRecognizerState::Failed);
        return;
    }
    ++clicks_;
}

void QWClickGestureRecognizer::dragged(const QWGestureEvent& event) {
    if (movedTooFar(event.locationInWindow)) {
        setState(QWGestureRecognizerState::Failed);
    }
}

void QWClickGestureRecognizer::up(const QWGestureEvent& event, Button button) {
    if ((buttonMask_ & button) == 0 || clicks_ == 0) {
        return;
    }
    if (movedTooFar(event.locationInWindow)) {
        setState(QWGestureRecognizerState::Failed);
    } else if (clicks_ >= numberOfClicksRequired_) {
        setState(QWGestureRecognizerState::Ended);
    } else {
        timeout_->start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    }
}

void QWClickGestureRecognizer::mouseDown(const QWGestureEvent& event) {
    down(event, Left);
}
void QWClickGestureRecognizer::mouseDragged(const QWGestureEvent& event) {
    dragged(event);
}
void QWClickGestureRecognizer::mouseUp(const QWGestureEvent& event) {
    up(event, Left);
}
void QWClickGestureRecognizer::rightMouseDown(const QWGestureEvent& event) {
    down(event, Right);
}
void QWClickGestureRecognizer::rightMouseDragged(const QWGestureEvent& event) {
    dragged(event);
}
void QWClickGestureRecognizer::rightMouseUp(const QWGestureEvent& event) {
    up(event, Right);
}
void QWClickGestureRecognizer::otherMouseDown(const QWGestureEvent& event) {
    down(event, Other);
}
void QWClickGestureRecognizer::otherMouseDragged(const QWGestureEvent& event) {
    dragged(event);
}
void QWClickGestureRecognizer::otherMouseUp(const QWGestureEvent& event) {
    up(event, Other);
}

void QWClickGestureRecognizer::reset() {
    clicks_ = 0;
    timeout_->stop();
    QWGestureRecognizer::reset();
}

} // namespace kelvo::quiltwork
