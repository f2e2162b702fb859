#include "Values/KEValueScrubbingGestureRecognizer.h"

#include "Values/KEValueStepping.h"

#include "Outcome/KELog.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <utility>

using namespace kelvo::quiltwork;

namespace {

class EventLoopScrubTimer final : public KEScrubTimer {
  public:
    void start(double seconds, std::function<void()> fire) override {
        cancel();
        timer_ = new QTimer;
        timer_->setSingleShot(true);
        QObject::connect(timer_, &QTimer::timeout, timer_, [fire = std::move(fire), this] {
            timer_->deleteLater();
            timer_ = nullptr;
            fire();
        });
        timer_->start(static_cast<int>(std::lround(seconds * 1000)));
    }
    void cancel() override {
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
            timer_ = nullptr;
        }
    }
    ~EventLoopScrubTimer() override { cancel(); }

  private:
    QPointer<QTimer> timer_;
};

const char* stateName(QWGestureRecognizerState state) {
    switch (state) {
    case QWGestureRecognizerState::Possible:
        return "Possible";
    case QWGestureRecognizerState::Began:
        return "Began";
    case QWGestureRecognizerState::Changed:
        return "Changed";
    case QWGestureRecognizerState::Ended:
        return "Ended";
    case QWGestureRecognizerState::Cancelled:
        return "Cancelled";
    case QWGestureRecognizerState::Failed:
        return "Failed";
    }
    return "?";
}

bool isActive(QWGestureRecognizerState state) {
    return state == QWGestureRecognizerState::Began || state == QWGestureRecognizerState::Changed;
}

} // namespace

std::unique_ptr<KEScrubTimer> KEMakeEventLoopScrubTimer() {
    return std::make_unique<EventLoopScrubTimer>();
}

std::uint32_t KEModifierFlagsFromQt(Qt::KeyboardModifiers modifiers) {
    std::uint32_t flags = KEModifierFlagNone;
    flags |= modifiers.testFlag(Qt::ShiftModifier) ? KEModifierFlagShift : 0u;
    flags |= modifiers.testFlag(Qt::AltModifier) ? KEModifierFlagOption : 0u;
    flags |= modifiers.testFlag(Qt::ControlModifier) ? KEModifierFlagCommand : 0u;
    flags |= modifiers.testFlag(Qt::MetaModifier) ? KEModifierFlagControl : 0u;
    return flags;
}

std::uint32_t KECurrentModifierFlags() {
    return KEModifierFlagsFromQt(QGuiApplication::keyboardModifiers());
}

KEValueScrubbingGestureRecognizer::KEValueScrubbingGestureRecognizer(Action action,
                                                                     std::unique_ptr<KEScrubTimer> timer)
    : QWGestureRecognizer(std::move(action)), timer_(timer ? std::move(timer) : KEMakeEventLoopScrubTimer()) {
    setDelaysPrimaryMouseButtonEvents(true);
}

KEValueScrubbingGestureRecognizer::~KEValueScrubbingGestureRecognizer() = default;

QPointF KEValueScrubbingGestureRecognizer::translationInView(const QWidget*) const {
    return translation_;
}

QPointF KEValueScrubbingGestureRecognizer::previousTranslationInView(const QWidget*) const {
    return previousTranslation_;
}

QPointF KEValueScrubbingGestureRecognizer::velocityInView(const QWidget*) const {
    return velocity_;
}

void KEValueScrubbingGestureRecognizer::setTranslation(QPointF translation, const QWidget*) {
    translation_ = translation;
    previousTranslation_ = translation;
    velocity_ = {};
}

bool KEValueScrubbingGestureRecognizer::canPreventGestureRecognizer(const QWGestureRecognizer&) const {
    return true;
}

void KEValueScrubbingGestureRecognizer::mouseDown(const QWGestureEvent& event) {
    if (state() != QWGestureRecognizerState::Possible || timerPending_) {
        return;
    }
    pressLocation_ = convertWindowLocation(event.locationInWindow, view());
    timerPending_ = true;
    timer_->start(minimumPressDuration_, [this] { beginTimerFired(); });
}

void KEValueScrubbingGestureRecognizer::beginTimerFired() {
    timerPending_ = false;
    if (state() == QWGestureRecognizerState::Possible) {
        setState(QWGestureRecognizerState::Began);
    }
}

void KEValueScrubbingGestureRecognizer::mouseDragged(const QWGestureEvent& event) {
    const QWGestureRecognizerState current = state();
    if (current == QWGestureRecognizerState::Possible) {
        const QPointF location = convertWindowLocation(event.locationInWindow, view());
        if (std::abs(location.x() - pressLocation_.x()) <= allowableMovement_.width() &&
            std::abs(location.y() - pressLocation_.y()) <= allowableMovement_.height()) {
            lastMovementTime_ = event.timestamp;
            setTranslation(event.delta);
        } else {
            cancelBeginTimer();
            setState(QWGestureRecognizerState::Failed);
        }
    } else if (isActive(current)) {
        if (addMovement(event)) {
            setState(QWGestureRecognizerState::Changed);
        }
    } else {
        KELog(std::string("Unconsidered state: KEValueScrubbingGestureRecognizer in state ") +
              stateName(current));
    }
}

void KEValueScrubbingGestureRecognizer::mouseUp(const QWGestureEvent& event) {
    if (isActive(state())) {
        addMovement(event);
        setState(QWGestureRecognizerState::Ended);
    } else {
        cancelBeginTimer();
    }
}

bool KEValueScrubbingGestureRecognizer::addMovement(const QWGestureEvent& event) {
    const double elapsed = event.timestamp - lastMovementTime_;
    if (!(elapsed > 0) || event.delta.isNull()) {
        return false;
    }
    previousTranslation_ = translation_;
    translation_ += event.delta;
    velocity_ = event.delta / elapsed;
    lastMovementTime_ = event.timestamp;
    return true;
}

void KEValueScrubbingGestureRecognizer::cancelBeginTimer() {
    if (timerPending_) {
        timer_->cancel();
        timerPending_ = false;
    }
}

void KEValueScrubbingGestureRecognizer::reset() {
    translation_ = {};
    velocity_ = {};
    initialValue_.reset();
    cancelBeginTimer();
    QWGestureRecognizer::reset();
}
