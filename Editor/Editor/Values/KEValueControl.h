// KEValueControl: the base of the value editors' own controls (the check box and pulse button, the colour
// well, the anchor grid). It is a KEView that
// - sends one control action (QWControlActionSource), which its component hears;
// - takes no mouse events while disabled (it answers no hit test), so clicks and the pointer pass to what
//   lies behind it, and asks for a layout pass when it is enabled or disabled;
// - follows the pointer, from the host view's simple hover notices or Qt's own enter and leave events;
// - keeps the recognizers it adds for itself as their delegate, and makes mouse-down recognizers around it
//   wait until its own have failed, so a press on the control is not also a press on the row around it.
//
// Main thread only.

#pragma once

#include "SharedViews/KEBasicComponentHostView.h"

#include "Paneware/KEView.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/gesture_recognizer.h"

#include <QPointer>

#include <vector>

class KEValueControl : public KEView,
                       public KELightweightMouseEnteredExited,
                       public kelvo::quiltwork::QWControlActionSource,
                       public kelvo::quiltwork::QWGestureRecognizerDelegate {
    Q_OBJECT

  public:
    ~KEValueControl() override;

    // The pointer is over the control.
    bool hovered() const { return hovered_; }

    QMetaObject::Connection connectControlAction(std::function<void()> handler) override;

    bool wantsLightweightMouseEnteredExitedEvents() const override { return true; }
    void mouseEntered(QEvent* event) override;
    void mouseExited(QEvent* event) override;

    bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(
        kelvo::quiltwork::QWGestureRecognizer& recognizer,
        kelvo::quiltwork::QWGestureRecognizer& other) override;

  signals:
    // The control action.
    void actionSent();

  protected:
    explicit KEValueControl(QWidget* parent);

    void sendAction() { emit actionSent(); }
    // Attaches a recognizer of the control's own, with the control as its delegate.
    void addOwnRecognizer(kelvo::quiltwork::QWGestureRecognizer* recognizer);
    // The pointer entered or left; the base asks for a layout pass.
    virtual void hoverChanged();

    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void setHovered(bool hovered);

    bool hovered_ = false;
    std::vector<QPointer<kelvo::quiltwork::QWGestureRecognizer>> recognizers_;
};
