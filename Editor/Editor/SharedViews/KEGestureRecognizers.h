// The editor's gesture recognizers, which decide when a press on a component view is a click, a double
// click, a right click, a drag or a space-bar pan. Components attach them with gesture attributes; their
// handlers read the state and, where offered, the location, translation and velocity.
//
//   KEDragGestureRecognizer            begins after the pointer moves more than a minimum on either axis,
//                                      or after the press is held still; changes as it moves; ends at the
//                                      release
//   KESimpleClickGestureRecognizer     ends at a release that stays within the allowed movement
//   KECanvasClickGestureRecognizer     a simple click that also begins at once, at the press
//   KESimpleMouseDownGestureRecognizer begins at the press, ends at the release
//   KEDoubleClickGestureRecognizer     ends at the release of a second press near the first, made within
//                                      the double-click interval
//   KERightClickGestureRecognizer      ends at a right press, or a Control-press
//   KESpaceDraggingGestureRecognizer   pans by the pointer's movement while the space bar is held
//
// Locations are in window coordinates (y down) unless a view is given. Main thread only; their timers run
// on the main event loop.

#pragma once

#include "Quiltwork/gesture_recognizer.h"

#include <QPointF>

class QTimer;

class KEDragGestureRecognizer : public kelvo::quiltwork::QWGestureRecognizer {
  public:
    explicit KEDragGestureRecognizer(Action action = {});

    // The view arguments are ignored: the recognizer keeps one translation and velocity.
    QPointF translationInView(const QWidget* view) const;
    QPointF previousTranslationInView(const QWidget* view) const;
    QPointF velocityInView(const QWidget* view) const;
    // Sets the translation and the previous translation, and stops the velocity.
    void setTranslation(QPointF translation, const QWidget* view);
    // The press location plus the translation, in `view`'s coordinates.
    QPointF locationInView(const QWidget* view) const override;

    double beginAfterPressDuration() const { return beginAfterPressDuration_; }
    void setBeginAfterPressDuration(double seconds) { beginAfterPressDuration_ = seconds; }
    QPointF beginAfterMinimumMovement() const { return beginAfterMinimumMovement_; }
    void setBeginAfterMinimumMovement(QPointF movement) { beginAfterMinimumMovement_ = movement; }

    bool canPreventGestureRecognizer(const kelvo::quiltwork::QWGestureRecognizer& other) const override;
    void mouseDown(const kelvo::quiltwork::QWGestureEvent& event) override;
    void mouseDragged(const kelvo::quiltwork::QWGestureEvent& event) override;
    void mouseUp(const kelvo::quiltwork::QWGestureEvent& event) override;
    void reset() override;

  private:
    void beginGesture();
    bool translate(QPointF delta, double timestamp);
    void stopWaiting();

    QPointF beginLocation_;
    QPointF translation_;
    QPointF previousTranslation_;
    QPointF velocity_;
    double lastMovementTime_ = 0.0;
    bool waiting_ = false;
    QTimer* beginGestureTimer_ = nullptr;
    double beginAfterPressDuration_ = 1.0;
    QPointF beginAfterMinimumMovement_{5.0, 5.0};
};

class KESimpleClickGestureRecognizer : public kelvo::quiltwork::QWGestureRecognizer {
  public:
    explicit KESimpleClickGestureRecognizer(Action action = {});

    // How far the pointer may move and still click: asked anew at each use.
    double allowableMovement() const;

    // Never a double click, so a single click does not keep a double click from being recognized.
    bool canPreventGestureRecognizer(const kelvo::quiltwork::QWGestureRecognizer& other) const override;
    void mouseDown(const kelvo::quiltwork::QWGestureEvent& event) override;
    void mouseDragged(const kelvo::quiltwork::QWGestureEvent& event) override;
    void mouseUp(const kelvo::quiltwork::QWGestureEvent& event) override;

  protected:
    QPointF initialWindowLocation_;
    QPointF windowLocation_;
};

class KECanvasClickGestureRecognizer : public KESimpleClickGestureRecognizer {
  public:
    using KESimpleClickGestureRecognizer::KESimpleClickGestureRecognizer;
    void mouseDown(const kelvo::quiltwork::QWGestureEvent& event) override;
};

class KESimpleMouseDownGestureRecognizer : public kelvo::quiltwork::QWGestureRecognizer {
  public:
    using QWGestureRecognizer::QWGestureRecognizer;
    // Only other mouse-down and simple click recognizers.
    bool canPreventGestureRecognizer(const kelvo::quiltwork::QWGestureRecognizer& other) const override;
    void mouseDown(const kelvo::quiltwork::QWGestureEvent& event) override;
    void mouseUp(const kelvo::quiltwork::QWGestureEvent& event) override;
};

class KEDoubleClickGestureRecognizer : public kelvo::quiltwork::QWGestureRecognizer {
  public:
    explicit KEDoubleClickGestureRecognizer(Action action = {});

    double allowableMovement() const;
    unsigned clickCount() const { return clickCount_; }
    // The last window location seen, in `view`'s coordinates; (1234, 1234) of the window after a reset.
    QPointF locationInView(const QWidget* view) const override;

    void mouseDown(const kelvo::quiltwork::QWGestureEvent& event) override;
    void mouseDragged(const kelvo::quiltwork::QWGestureEvent& event) override;
    void mouseUp(const kelvo::quiltwork::QWGestureEvent& event) override;
    void reset() override;

  private:
    void scheduleTimeout();
    bool tooFar(QPointF location) const;

    QPointF initialWindowLocation_;
    QPointF windowLocation_{1234.0, 1234.0};
    unsigned clickCount_ = 0;
    QTimer* timeout_ = nullptr;
};

class KERightClickGestureRecognizer : public kelvo::quiltwork::QWGestureRecognizer {
  public:
    using QWGestureRecognizer::QWGestureRecognizer;
    void mouseDown(const kelvo::quiltwork::QWGestureEvent& event) override;
    void rightMouseDown(const kelvo::quiltwork::QWGestureEvent& event) override;
};

class KESpaceDraggingGestureRecognizer : public kelvo::quiltwork::QWGestureRecognizer {
  public:
    // Watches the application's key events for the space bar as long as it lives.
    explicit KESpaceDraggingGestureRecognizer(Action action = {});

    // In window coordinates; the view is ignored.
    QPointF translationInView(const QWidget* view) const;
    QPointF velocity() const { return velocity_; }
    bool spaceDown() const { return spaceDown_; }

    void mouseDown(const kelvo::quiltwork::QWGestureEvent& event) override;
    void mouseDragged(const kelvo::quiltwork::QWGestureEvent& event) override;
    void mouseUp(const kelvo::quiltwork::QWGestureEvent& event) override;
    void reset() override;

  private:
    friend class KESpaceKeyMonitor;

    bool spaceDown_ = false;
    QPointF velocity_;
    QPointF translation_;
    QPointF previousPointInWindow_;
    double lastMovementTime_ = 0.0;
};
