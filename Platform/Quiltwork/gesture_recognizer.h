// QWGestureRecognizer: turns the mouse events over a widget into a gesture with states, for component
// views (click, drag, double click...). Subclasses decide the states from the events; the base delivers
// the action, arbitrates between the recognizers that see one press, and resets them.
//
// Events. A recognizer is attached to a widget (QWAddGestureRecognizer). When a mouse button goes down over
// a widget, the recognizers of that widget and of its ancestors (innermost first) take part in the press:
// each gets the press and every drag and release until the last button is up, whatever widget the pointer
// is over by then. The events come in window coordinates (the top-level widget's, y down), with their
// time in seconds and their movement since the previous event of the press.
//
// States: Possible (0) until the recognizer decides; then Began (1), Changed (2) and Ended (3) for a
// gesture that goes on (or Ended alone for a discrete one); Cancelled (4) or Failed (5). The action runs
// on every change to Began, Changed, Ended or Cancelled. A recognizer that has ended, been cancelled or
// failed is reset (reset(), back to Possible) once no mouse button is held: at the end of the press, or at
// once when it changes state between presses (a timer).
//
// Arbitration, among the recognizers of one press:
// - leaving Possible for Began or Ended is first put to the delegate (gestureRecognizerShouldBegin); a
//   recognizer that must wait for another to fail (either one's delegate says so) stays in Possible,
//   keeping the states it asks for meanwhile, which it takes in order once the other fails; it fails if
//   the other recognizes instead, and what it kept is dropped when the press ends first;
// - when one recognizes (Began, or Ended from Possible), every other still in Possible fails, when the one
//   can prevent it, it can be prevented by the one, and neither delegate lets them recognize together.
//
// A recognizer that delays primary mouse button events keeps the left-button events of the press from the
// widgets until it fails; if no recognizer of the press recognized, the held events are delivered when the
// press ends (or as soon as every delaying recognizer has failed).
//
// Main thread only.

#pragma once

#include <QObject>
#include <QPointF>

#include <functional>
#include <vector>

class QWidget;

namespace kelvo::quiltwork {

class QWGestureRecognizer;

enum class QWGestureRecognizerState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };

struct QWGestureEvent {
    enum class Type {
        LeftMouseDown,
        LeftMouseDragged,
        LeftMouseUp,
        RightMouseDown,
        RightMouseDragged,
        RightMouseUp,
        OtherMouseDown,
        OtherMouseDragged,
        OtherMouseUp,
    };

    Type type = Type::LeftMouseDown;
    QPointF locationInWindow{}; // in the top-level widget, y down
    double timestamp = 0.0;     // seconds
    QPointF delta{};            // movement since the previous event of the press
    Qt::KeyboardModifiers modifiers{};
    int clickCount = 1; // for a press: 2 for the second press of a double click
    QWidget* window = nullptr; // the top-level widget the location is in
};

// Questions a recognizer puts to its delegate; the defaults are the answers without one.
class QWGestureRecognizerDelegate {
  public:
    virtual ~QWGestureRecognizerDelegate();
    virtual bool gestureRecognizerShouldAttemptToRecognizeWithEvent(QWGestureRecognizer& recognizer,
                                                                    const QWGestureEvent& event);
    virtual bool gestureRecognizerShouldBegin(QWGestureRecognizer& recognizer);
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(QWGestureRecognizer& recognizer,
                                                                                      QWGestureRecognizer& other);
    virtual bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(QWGestureRecognizer& recognizer,
                                                                          QWGestureRecognizer& other);
    virtual bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(QWGestureRecognizer& recognizer,
                                                                            QWGestureRecognizer& other);
};

class QWGestureRecognizer : public QObject {
  public:
    using Action = std::function<void(QWGestureRecognizer&)>;

    explicit QWGestureRecognizer(Action action = {});
    ~QWGestureRecognizer() override;

    QWGestureRecognizerState state() const { return state_; }
    // Subclasses set the state from their event handlers (and timers); see the file comment.
    void setState(QWGestureRecognizerState state);

    void setAction(Action action) { action_ = std::move(action); }
    QWidget* view() const;
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Not owned; the delegate must outlive the recognizer or be cleared.
    QWGestureRecognizerDelegate* delegate() const { return delegate_; }
    void setDelegate(QWGestureRecognizerDelegate* delegate) { delegate_ = delegate; }

    bool delaysPrimaryMouseButtonEvents() const { return delaysPrimaryMouseButtonEvents_; }
    void setDelaysPrimaryMouseButtonEvents(bool delays) { delaysPrimaryMouseButtonEvents_ = delays; }

    // Where the last event of the press was, in `view`'s coordinates (its window's when null).
    virtual QPointF locationInView(const QWidget* view) const;
    // A window location in `view`'s coordinates (the recognizer's window, y down).
    QPointF convertWindowLocation(QPointF locationInWindow, const QWidget* view) const;

    virtual bool canPreventGestureRecognizer(const QWGestureRecognizer& other) const;
    virtual bool canBePreventedByGestureRecognizer(const QWGestureRecognizer& other) const;

    virtual void mouseDown(const QWGestureEvent& event);
    virtual void mouseDragged(const QWGestureEvent& event);
    virtual void mouseUp(const QWGestureEvent& event);
    virtual void rightMouseDown(const QWGestureEvent& event);
    virtual void rightMouseDragged(const QWGestureEvent& event);
    virtual void rightMouseUp(const QWGestureEvent& event);
    virtual void otherMouseDown(const QWGestureEvent& event);
    virtual void otherMouseDragged(const QWGestureEvent& event);
    virtual void otherMouseUp(const QWGestureEvent& event);

    // Back to Possible; subclasses clear their own fields and then call the base.
    virtual void reset();

    // For the dispatcher: hands an event to the handler for its type (nothing once the recognizer has
    // ended, been cancelled or failed).
    void handleEvent(const QWGestureEvent& event);
    const QWGestureEvent& lastEvent() const { return lastEvent_; }

  private:
    friend class QWGestureDispatcher;

    QWGestureRecognizerState state_ = QWGestureRecognizerState::Possible;
    Action action_;
    QWGestureRecognizerDelegate* delegate_ = nullptr;
    bool enabled_ = true;
    bool delaysPrimaryMouseButtonEvents_ = false;
    QWGestureEvent lastEvent_{};
    // States asked for while recognition waits for other recognizers to fail, in order.
    std::vector<QWGestureRecognizerState> heldStates_;
};

// Attaches the recognizer to the view, which takes ownership of it (as its QObject parent).
void QWAddGestureRecognizer(QWidget* view, QWGestureRecognizer* recognizer);
// Detaches and destroys it.
void QWRemoveGestureRecognizer(QWGestureRecognizer* recognizer);

// Feeds one mouse event to the recognizers of the press it belongs to, as the application's events are:
// the press starts at `hitView` (the widget under the pointer). Answers whether the event is held back
// from the widgets. For tests and for widgets that take events in other ways.
bool QWDispatchGestureEvent(QWidget* hitView, const QWGestureEvent& event);

} // namespace kelvo::quiltwork
