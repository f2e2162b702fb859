// QWClickGestureRecognizer: the stock click recognizer. It recognizes (Ended) at the release of the
// required number of clicks of its buttons, when the pointer stayed within the drag distance of the first
// press; it fails when the pointer moves farther, when another button is pressed, or when the next click
// of a multiple click does not come within the double-click interval.

#pragma once

#include "Quiltwork/gesture_recognizer.h"

class QTimer;

namespace kelvo::quiltwork {

class QWClickGestureRecognizer : public QWGestureRecognizer {
  public:
    enum Button : unsigned { Left = 1u, Right = 2u, Other = 4u };

    explicit QWClickGestureRecognizer(Action action = {});

    int numberOfClicksRequired() const { return numberOfClicksRequired_; }
    void setNumberOfClicksRequired(int clicks) { numberOfClicksRequired_ = clicks > 0 ? clicks : 1; }
    unsigned buttonMask() const { return buttonMask_; }
    void setButtonMask(unsigned mask) { buttonMask_ = mask; }

    void mouseDown(const QWGestureEvent& event) override;
    void mouseDragged(const QWGestureEvent& event) override;
    void mouseUp(const QWGestureEvent& event) override;
    void rightMouseDown(const QWGestureEvent& event) override;
    void rightMouseDragged(const QWGestureEvent& event) override;
    void rightMouseUp(const QWGestureEvent& event) override;
    void otherMouseDown(const QWGestureEvent& event) override;
    void otherMouseDragged(const QWGestureEvent& event) override;
    void otherMouseUp(const QWGestureEvent& event) override;
    void reset() override;

  private:
    void down(const QWGestureEvent& event, Button button);
    void dragged(const QWGestureEvent& event);
    void up(const QWGestureEvent& event, Button button);
    bool movedTooFar(QPointF location) const;

    int numberOfClicksRequired_ = 1;
    unsigned buttonMask_ = Left;
    int clicks_ = 0;
    QPointF initialLocation_;
    QTimer* timeout_ = nullptr;
};

} // namespace kelvo::quiltwork
