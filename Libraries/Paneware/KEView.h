// KEView: the base of the editor's own views (component host views, the graph, the viewer, drop targets,
// shapes).
//
// It fixes the conventions those views rely on:
// - coordinates start at the top left, y growing downwards (Qt's own convention, so isFlipped() is true);
// - userInteractionEnabled false takes the view and everything inside it out of mouse hit testing: clicks
//   reach the widgets behind it;
// - a layout pass of its own: setNeedsLayout() marks the view for the next turn of the event loop, however
//   often it is called; a resize marks it too. The marked views are laid out together, in the order they
//   were marked, by one posted event. layoutPass() is what a pass runs; subclasses extend it.
// - an optional tracking area over the bounds, brought up to date by every layout pass, through which
//   subclasses hear the pointer enter, leave and move (mouseEntered, mouseExited, mouseMoved) without a
//   button held. The area covers the view's children too: moving from the view onto a child is no exit,
//   and moves over a child are the view's moves as well. With mouseEventTrackingMode 1 the area is active
//   while the application is active, otherwise only while the view's window is the active window. When a
//   pass shrinks the area away from under a resting pointer, the view hears mouseExited at once.
// - with an autoresizing mask, the view grows and shrinks with its parent widget (a hidden parent's
//   changes reach it when the parent is shown, as Qt reports them only then).
//
// Qt widgets always clip their children to their own rectangle; a KEView does so too.
//
// Main thread only, like every widget.

#pragma once

#include <QEvent>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <optional>

class QEnterEvent;
class QSinglePointEvent;

// Which of a view's dimensions follow its parent's: its width, its height, or both.
enum KEAutoresizingMask : unsigned {
    KEAutoresizingNone = 0,
    KEAutoresizingFlexibleWidth = 2,
    KEAutoresizingFlexibleHeight = 16,
};

// Options of a tracking area, as bits.
enum KETrackingAreaOption : unsigned {
    KETrackingMouseEnteredAndExited = 0x01,
    KETrackingMouseMoved = 0x02,
    KETrackingCursorUpdate = 0x04,
    KETrackingActiveInKeyWindow = 0x20,
    KETrackingActiveInActiveApp = 0x40,
};

struct KETrackingArea {
    QRect rect;
    unsigned options = 0;
};

class KEView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool userInteractionEnabled READ isUserInteractionEnabled WRITE setUserInteractionEnabled)
    Q_PROPERTY(qint64 tag READ tag WRITE setTag)
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha)
    Q_PROPERTY(bool wantsMouseMovedEvents READ wantsMouseMovedEvents WRITE setWantsMouseMovedEvents)
    Q_PROPERTY(quint64 mouseEventTrackingMode READ mouseEventTrackingMode WRITE setMouseEventTrackingMode)

  public:
    explicit KEView(QWidget* parent = nullptr);
    explicit KEView(const QRect& frame, QWidget* parent = nullptr);
    ~KEView() override;

    bool isFlipped() const { return true; }

    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled);

    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { tag_ = tag; }

    // The widget's opacity (1 when it has no opacity effect); values from 1 up, and NaN, remove the effect.
    double alpha() const;
    void setAlpha(double alpha);

    bool wantsMouseMovedEvents() const { return wantsMouseMovedEvents_; }
    void setWantsMouseMovedEvents(bool wants);
    std::uint64_t mouseEventTrackingMode() const { return mouseEventTrackingMode_; }
    void setMouseEventTrackingMode(std::uint64_t mode);
    // The tracking area as of the last layout pass; none while mouse-moved events are not wanted.
    const std::optional<KETrackingArea>& trackingArea() const { return trackingArea_; }

    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask);

    // The deepest widget at `point` (in the view's coordinates) that takes mouse events: a child, this
    // view, or none outside the view and while user interaction is off. Subclasses may narrow it.
    virtual QWidget* hitTest(QPoint point) const;

    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void setNeedsDisplay() { update(); }
    // Runs the pending layout pass now.
    void layoutIfNeeded();
    // Runs the pending passes of this view and of every KEView inside it, outermost first.
    void layoutSubtreeIfNeeded();
    // The type of the event that runs the marked views' passes: sending the posted events of this type runs
    // them as the event loop would.
    static QEvent::Type layoutEventType();

  protected:
    // One layout pass: brings the tracking area up to date. Subclasses call the base first.
    virtual void layoutPass();

    // The pointer entered, left or moved (no button held) over the tracking area while it is active.
    // `event` is the Qt event that carried it (a synthesized leave event when a layout pass moved the
    // area away from under the pointer; for moves, a hover event in this view's coordinates). The base
    // does nothing.
    virtual void mouseEntered(QEvent* event);
    virtual void mouseExited(QEvent* event);
    virtual void mouseMoved(QSinglePointEvent* event);

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void invalidateTrackingArea();
    void updateTrackingArea();
    bool isTrackingActive() const;
    void watchParent();

    std::optional<KETrackingArea> trackingArea_;
    QWidget* watchedParent_ = nullptr;
    QSize watchedParentSize_;
    std::int64_t tag_ = 0;
    std::uint64_t mouseEventTrackingMode_ = 0;
    unsigned autoresizingMask_ = KEAutoresizingNone;
    bool userInteractionEnabled_ = true;
    bool wantsMouseMovedEvents_ = false;
    class LayoutQueue;
    static constexpr std::size_t kNotQueued = static_cast<std::size_t>(-1);

    std::size_t layoutQueueIndex_ = kNotQueued;
    bool needsLayout_ = false;
};

// The hit test of a widget that can be taken out of mouse handling: none while `interactionEnabled` is
// false or outside the widget, else the deepest child at `point` that takes mouse events, or the widget.
QWidget* KEHitTest(const QWidget* view, QPoint point, bool interactionEnabled);
