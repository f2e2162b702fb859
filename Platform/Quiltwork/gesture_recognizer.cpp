#include "Quiltwork/gesture_recognizer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace kelvo::quiltwork {

namespace {

const char* const kHasRecognizersProperty = "_qwHasGestureRecognizers";

bool isTerminal(QWGestureRecognizerState state) {
    return state == QWGestureRecognizerState::Ended || state == QWGestureRecognizerState::Cancelled ||
           state == QWGestureRecognizerState::Failed;
}

using Type = QWGestureEvent::Type;

bool isDown(Type type) {
    return type == Type::LeftMouseDown || type == Type::RightMouseDown || type == Type::OtherMouseDown;
}

bool isUp(Type type) {
    return type == Type::LeftMouseUp || type == Type::RightMouseUp || type == Type::OtherMouseUp;
}

bool isPrimary(Type type) {
    return type == Type::LeftMouseDown || type == Type::LeftMouseDragged || type == Type::LeftMouseUp;
}

// The button a down or up event is about, as a bit.
unsigned buttonBit(Type type) {
    switch (type) {
    case Type::LeftMouseDown:
    case Type::LeftMouseUp:
        return 1u;
    case Type::RightMouseDown:
    case Type::RightMouseUp:
        return 2u;
    case Type::OtherMouseDown:
    case Type::OtherMouseUp:
        return 4u;
    default:
        return 0u;
    }
}

// The buttons a mouse event says are held, as bits.
unsigned heldButtonBits(Qt::MouseButtons buttons) {
    unsigned bits = 0;
    bits |= buttons.testFlag(Qt::LeftButton) ? 1u : 0u;
    bits |= buttons.testFlag(Qt::RightButton) ? 2u : 0u;
    bits |= (buttons & ~(Qt::LeftButton | Qt::RightButton)) != Qt::NoButton ? 4u : 0u;
    return bits;
}

} // namespace

// Routes the application's mouse events to the recognizers of each press, and arbitrates between them.
class QWGestureDispatcher : public QObject {
  public:
    static QWGestureDispatcher& instance() {
        static QWGestureDispatcher* dispatcher = new QWGestureDispatcher;
        return *dispatcher;
    }

    void watchApplication() {
        QCoreApplication* application = QCoreApplication::instance();
        if (application != nullptr && application != watched_.data()) {
            application->installEventFilter(this);
            watched_ = application;
        }
    }

    bool dispatch(QWidget* hitView, const QWGestureEvent& event, const QMouseEvent* original, QWindow* window) {
        if (isDown(event.type) && buttons_ == 0) {
            beginPress(hitView, event);
        }
        if (!pressActive_) {
            return false;
        }
        const std::vector<QPointer<QWGestureRecognizer>> recognizers = press_;
        for (const QPointer<QWGestureRecognizer>& recognizer : recognizers) {
            if (recognizer && recognizer->isEnabled()) {
                recognizer->handleEvent(event);
            }
        }
        if (isDown(event.type)) {
            buttons_ |= buttonBit(event.type);
        } else if (isUp(event.type)) {
            buttons_ &= ~buttonBit(event.type);
        }

        bool hold = isPrimary(event.type) && delayingRecognizerWaits();
        if (hold && original != nullptr) {
            held_.emplace_back(static_cast<QMouseEvent*>(original->clone()));
            heldWindow_ = window;
        } else if (!held_.empty() && !delayingRecognizerWaits() && !recognized_) {
            replayHeldEvents(); // before the event that lets them go
        }
        if (buttons_ == 0) {
            endPress();
        }
        return hold;
    }

    // A recognizer's change of state, with arbitration; see gesture_recognizer.h.
    void transition(QWGestureRecognizer& recognizer, QWGestureRecognizerState state) {
        std::vector<QWGestureRecognizerState>& held = recognizer.heldStates_;
        if (!held.empty()) {
            if (state == QWGestureRecognizerState::Failed || state == QWGestureRecognizerState::Cancelled) {
                held.clear();
                commit(recognizer, QWGestureRecognizerState::Failed);
            } else if (state != QWGestureRecognizerState::Possible && state != held.back()) {
                held.push_back(state);
            }
            return;
        }
        const QWGestureRecognizerState old = recognizer.state_;
        if (old == QWGestureRecognizerState::Possible &&
            (state == QWGestureRecognizerState::Began || state == QWGestureRecognizerState::Ended)) {
            if (recognizer.delegate_ != nullptr && !recognizer.delegate_->gestureRecognizerShouldBegin(recognizer)) {
                state = QWGestureRecognizerState::Failed;
            } else if (waitsForFailure(recognizer)) {
                held.push_back(state);
                return;
            }
        }
        commit(recognizer, state);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // The event's kind first: other events reach this filter for objects still being made or taken
        // down (a web view's focus items, say), which must not be asked anything.
        if (replaying_ ||
            (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
             type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) ||
            !watched->isWindowType()) {
            return false;
        }
        auto* window = static_cast<QWindow*>(watched);
        QWidget* top = topLevelWidget(window);
        if (top == nullptr) {
            return false;
        }
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        QWGestureEvent gesture;
        if (!translate(*mouse, gesture)) {
            return false;
        }
        gesture.window = top;
        if (isDown(gesture.type) && buttons_ != 0 &&
            (buttons_ & ~(heldButtonBits(mouse->buttons()) & ~buttonBit(gesture.type))) != 0) {
            // The release of an earlier press went elsewhere (its window went away while the button was
            // down, say): that press ends here, or every later press would be taken as part of it.
            abandonPress();
        }
        QWidget* hit = nullptr;
        if (isDown(gesture.type)) {
            hit = top->childAt(mouse->position().toPoint());
            if (hit == nullptr) {
                hit = top;
            }
        }
        return dispatch(hit, gesture, mouse, window);
    }

  private:
    QWGestureDispatcher() = default;

    static QWidget* topLevelWidget(QWindow* window) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == window) {
                return widget;
            }
        }
        return nullptr;
    }

    bool translate(const QMouseEvent& mouse, QWGestureEvent& gesture) {
        const Qt::MouseButton button = mouse.button();
        const auto kind = [](Qt::MouseButton which, Type left, Type right, Type other) {
            return which == Qt::LeftButton ? left : (which == Qt::RightButton ? right : other);
        };
        switch (mouse.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            gesture.type = kind(button, Type::LeftMouseDown, Type::RightMouseDown, Type::OtherMouseDown);
            break;
        case QEvent::MouseButtonRelease:
            gesture.type = kind(button, Type::LeftMouseUp, Type::RightMouseUp, Type::OtherMouseUp);
            break;
        default: {
            const Qt::MouseButtons held = mouse.buttons();
            if (held == Qt::NoButton) {
                return false;
            }
            gesture.type = held.testFlag(Qt::LeftButton)
                               ? Type::LeftMouseDragged
                               : (held.testFlag(Qt::RightButton) ? Type::RightMouseDragged : Type::OtherMouseDragged);
            break;
        }
        }
        const QPointF global = mouse.globalPosition();
        gesture.delta = buttons_ == 0 && isDown(gesture.type) ? QPointF() : global - lastGlobal_;
        lastGlobal_ = global;
        gesture.locationInWindow = mouse.position();
        gesture.timestamp = static_cast<double>(mouse.timestamp()) / 1000.0;
        gesture.modifiers = mouse.modifiers();
        gesture.clickCount = mouse.type() == QEvent::MouseButtonDblClick ? 2 : 1;
        return true;
    }

    void beginPress(QWidget* hitView, const QWGestureEvent& event) {
        press_.clear();
        held_.clear();
        recognized_ = false;
        // A popup (a menu, a popover) ends the walk: a press in it is not a press on the view it belongs to.
        // A dropdown's menu is the dropdown's child, and the click that picked an item opened the menu again.
        for (QWidget* view = hitView; view != nullptr;
             view = view->windowType() == Qt::Popup ? nullptr : view->parentWidget()) {
            if (!view->property(kHasRecognizersProperty).toBool()) {
                continue;
            }
            for (QObject* child : view->children()) {
                auto* recognizer = dynamic_cast<QWGestureRecognizer*>(child);
                if (recognizer == nullptr || !recognizer->isEnabled()) {
                    continue;
                }
                QWGestureRecognizerDelegate* delegate = recognizer->delegate();
                if (delegate == nullptr ||
                    delegate->gestureRecognizerShouldAttemptToRecognizeWithEvent(*recognizer, event)) {
                    press_.emplace_back(recognizer);
                }
            }
        }
        pressActive_ = !press_.empty();
    }

    void endPress() {
        const std::vector<QPointer<QWGestureRecognizer>> recognizers = std::move(press_);
        press_.clear();
        pressActive_ = false;
        if (!held_.empty() && !recognized_) {
            replayHeldEvents();
        }
        held_.clear();
        for (const QPointer<QWGestureRecognizer>& recognizer : recognizers) {
            if (!recognizer) {
                continue;
            }
            recognizer->heldStates_.clear();
            if (isTerminal(recognizer->state_)) {
                recognizer->reset();
            }
        }
    }

    // Cancels what the press had begun and ends it without replaying what it held.
    void abandonPress() {
        const std::vector<QPointer<QWGestureRecognizer>> recognizers = press_;
        for (const QPointer<QWGestureRecognizer>& recognizer : recognizers) {
            if (recognizer && (recognizer->state_ == QWGestureRecognizerState::Began ||
                               recognizer->state_ == QWGestureRecognizerState::Changed)) {
                recognizer->heldStates_.clear();
                commit(*recognizer, QWGestureRecognizerState::Cancelled);
            }
        }
        held_.clear();
        buttons_ = 0;
        endPress();
    }

    bool inPress(const QWGestureRecognizer& recognizer) const {
        return pressActive_ && std::any_of(press_.begin(), press_.end(), [&](const auto& entry) {
                   return entry.data() == &recognizer;
               });
    }

    bool delayingRecognizerWaits() const {
        return std::any_of(press_.begin(), press_.end(), [](const QPointer<QWGestureRecognizer>& recognizer) {
            return recognizer && recognizer->isEnabled() && recognizer->delaysPrimaryMouseButtonEvents() &&
                   recognizer->state() != QWGestureRecognizerState::Failed;
        });
    }

    void replayHeldEvents() {
        std::vector<std::unique_ptr<QMouseEvent>> events = std::move(held_);
        held_.clear();
        if (!heldWindow_) {
            return;
        }
        replaying_ = true;
        for (const auto& event : events) {
            QCoreApplication::sendEvent(heldWindow_, event.get());
        }
        replaying_ = false;
    }

    static bool requiresFailure(QWGestureRecognizer& recognizer, QWGestureRecognizer& other) {
        return (recognizer.delegate_ != nullptr &&
                recognizer.delegate_->gestureRecognizerShouldRequireFailureOfGestureRecognizer(recognizer, other)) ||
               (other.delegate_ != nullptr &&
                other.delegate_->gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(other, recognizer));
    }

    static bool simultaneous(QWGestureRecognizer& a, QWGestureRecognizer& b) {
        return (a.delegate_ != nullptr && a.delegate_->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(a, b)) ||
               (b.delegate_ != nullptr && b.delegate_->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(b, a));
    }

    bool waitsForFailure(QWGestureRecognizer& recognizer) {
        if (!inPress(recognizer)) {
            return false;
        }
        return std::any_of(press_.begin(), press_.end(), [&](const QPointer<QWGestureRecognizer>& other) {
            return other && other.data() != &recognizer && other->state_ == QWGestureRecognizerState::Possible &&
                   requiresFailure(recognizer, *other);
        });
    }

    void commit(QWGestureRecognizer& recognizer, QWGestureRecognizerState state) {
        const QWGestureRecognizerState old = recognizer.state_;
        recognizer.state_ = state;
        const bool recognized = state == QWGestureRecognizerState::Began ||
                                (state == QWGestureRecognizerState::Ended && old == QWGestureRecognizerState::Possible);
        QPointer<QWGestureRecognizer> guard(&recognizer);
        if (recognized && inPress(recognizer)) {
            recognized_ = true;
            preventOthers(recognizer);
            settleWaiters(recognizer, true);
        } else if (state == QWGestureRecognizerState::Failed && inPress(recognizer)) {
            settleWaiters(recognizer, false);
        }
        if (!guard) {
            return;
        }
        const bool reported = state == QWGestureRecognizerState::Changed ||
                              (state != old && state != QWGestureRecognizerState::Possible &&
                               state != QWGestureRecognizerState::Failed);
        if (reported && recognizer.action_) {
            const QWGestureRecognizer::Action action = recognizer.action_;
            action(recognizer);
        }
        if (guard && isTerminal(recognizer.state_) && !inPress(recognizer)) {
            recognizer.reset();
        }
    }

    void preventOthers(QWGestureRecognizer& winner) {
        const std::vector<QPointer<QWGestureRecognizer>> recognizers = press_;
        for (const QPointer<QWGestureRecognizer>& other : recognizers) {
            if (other && other.data() != &winner && other->state_ == QWGestureRecognizerState::Possible &&
                winner.canPreventGestureRecognizer(*other) && other->canBePreventedByGestureRecognizer(winner) &&
                !simultaneous(winner, *other)) {
                other->heldStates_.clear();
                commit(*other, QWGestureRecognizerState::Failed);
            }
        }
    }

    // `settled` recognized or failed: the recognizers that waited for it fail, or go ahead.
    void settleWaiters(QWGestureRecognizer& settled, bool recognized) {
        const std::vector<QPointer<QWGestureRecognizer>> recognizers = press_;
        for (const QPointer<QWGestureRecognizer>& waiter : recognizers) {
            if (!waiter || waiter.data() == &settled || waiter->heldStates_.empty() ||
                !requiresFailure(*waiter, settled)) {
                continue;
            }
            if (recognized) {
                waiter->heldStates_.clear();
                commit(*waiter, QWGestureRecognizerState::Failed);
            } else if (!waitsForFailure(*waiter)) {
                const std::vector<QWGestureRecognizerState> states = std::exchange(waiter->heldStates_, {});
                for (QWGestureRecognizerState state : states) {
                    if (waiter) {
                        commit(*waiter, state);
                    }
                }
            }
        }
    }

    QPointer<QObject> watched_; // the application whose events are filtered (a later one is filtered anew)
    std::vector<QPointer<QWGestureRecognizer>> press_;
    bool pressActive_ = false;
    bool recognized_ = false;
    unsigned buttons_ = 0;
    QPointF lastGlobal_;
    std::vector<std::unique_ptr<QMouseEvent>> held_;
    QPointer<QWindow> heldWindow_;
    bool replaying_ = false;
};

QWGestureRecognizerDelegate::~QWGestureRecognizerDelegate() = default;

bool QWGestureRecognizerDelegate::gestureRecognizerShouldAttemptToRecognizeWithEvent(QWGestureRecognizer&,
                                                                                     const QWGestureEvent&) {
    return true;
}

bool QWGestureRecognizerDelegate::gestureRecognizerShouldBegin(QWGestureRecognizer&) {
    return true;
}

bool QWGestureRecognizerDelegate::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
    QWGestureRecognizer&, QWGestureRecognizer&) {
    return false;
}

bool QWGestureRecognizerDelegate::gestureRecognizerShouldRequireFailureOfGestureRecognizer(QWGestureRecognizer&,
                                                                                           QWGestureRecognizer&) {
    return false;
}

bool QWGestureRecognizerDelegate::gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(QWGestureRecognizer&,
                                                                                             QWGestureRecognizer&) {
    return false;
}

QWGestureRecognizer::QWGestureRecognizer(Action action) : action_(std::move(action)) {}

QWGestureRecognizer::~QWGestureRecognizer() = default;

void QWGestureRecognizer::setState(QWGestureRecognizerState state) {
    QWGestureDispatcher::instance().transition(*this, state);
}

QWidget* QWGestureRecognizer::view() const {
    return qobject_cast<QWidget*>(parent());
}

void QWGestureRecognizer::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (!enabled && state_ != QWGestureRecognizerState::Possible) {
        reset();
    }
}

QPointF QWGestureRecognizer::locationInView(const QWidget* view) const {
    return convertWindowLocation(lastEvent_.locationInWindow, view);
}

QPointF QWGestureRecognizer::convertWindowLocation(QPointF locationInWindow, const QWidget* view) const {
    if (view == nullptr) {
        return locationInWindow;
    }
    const QWidget* window = lastEvent_.window != nullptr ? lastEvent_.window : view->window();
    return view == window ? locationInWindow : view->mapFrom(window, locationInWindow);
}

bool QWGestureRecognizer::canPreventGestureRecognizer(const QWGestureRecognizer&) const {
    return true;
}

bool QWGestureRecognizer::canBePreventedByGestureRecognizer(const QWGestureRecognizer&) const {
    return true;
}

void QWGestureRecognizer::mouseDown(const QWGestureEvent&) {}
void QWGestureRecognizer::mouseDragged(const QWGestureEvent&) {}
void QWGestureRecognizer::mouseUp(const QWGestureEvent&) {}
void QWGestureRecognizer::rightMouseDown(const QWGestureEvent&) {}
void QWGestureRecognizer::rightMouseDragged(const QWGestureEvent&) {}
void QWGestureRecognizer::rightMouseUp(const QWGestureEvent&) {}
void QWGestureRecognizer::otherMouseDown(const QWGestureEvent&) {}
void QWGestureRecognizer::otherMouseDragged(const QWGestureEvent&) {}
void QWGestureRecognizer::otherMouseUp(const QWGestureEvent&) {}

void QWGestureRecognizer::reset() {
    state_ = QWGestureRecognizerState::Possible;
    heldStates_.clear();
}

void QWGestureRecognizer::handleEvent(const QWGestureEvent& event) {
    if (isTerminal(state_)) {
        return;
    }
    lastEvent_ = event;
    switch (event.type) {
    case Type::LeftMouseDown:
        mouseDown(event);
        break;
    case Type::LeftMouseDragged:
        mouseDragged(event);
        break;
    case Type::LeftMouseUp:
        mouseUp(event);
        break;
    case Type::RightMouseDown:
        rightMouseDown(event);
        break;
    case Type::RightMouseDragged:
        rightMouseDragged(event);
        break;
    case Type::RightMouseUp:
        rightMouseUp(event);
        break;
    case Type::OtherMouseDown:
        otherMouseDown(event);
        break;
    case Type::OtherMouseDragged:
        otherMouseDragged(event);
        break;
    case Type::OtherMouseUp:
        otherMouseUp(event);
        break;
    }
}

void QWAddGestureRecognizer(QWidget* view, QWGestureRecognizer* recognizer) {
    if (view == nullptr || recognizer == nullptr) {
        return;
    }
    recognizer->setParent(view);
    view->setProperty(kHasRecognizersProperty, true);
    QWGestureDispatcher::instance().watchApplication();
}

void QWRemoveGestureRecognizer(QWGestureRecognizer* recognizer) {
    delete recognizer;
}

bool QWDispatchGestureEvent(QWidget* hitView, const QWGestureEvent& event) {
    return QWGestureDispatcher::instance().dispatch(hitView, event, nullptr, nullptr);
}

} // namespace kelvo::quiltwork
