// KERoundColorWell: a small round colour well, a disc of its colour over a checkered disc with a ring in
// its main colour, and KEColorPicker, the one colour picker all wells share: a non-modal colour dialog
// that works for the well activated last.
//
// A well does not open the picker by itself: its owner activates it (while the port it shows is being
// edited) and deactivates it. While a well is active the picker shows its colour, its ring is 2 points
// wide, and every colour the user picks becomes the well's colour and sends the well's control action.
// Closing the picker posts KEColorPickerWillCloseNotification (object: the picker), whether the user
// closed it or a deactivation did.
//
// A disabled well takes no mouse events (KEValueControl), so it can be neither clicked nor scrubbed; it
// still shows its colour. Main thread only.

#pragma once

#include "Values/KEValueControl.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRectF>

class QColorDialog;
class KERoundColorWell;

// The name of the notification the picker posts when it closes.
inline constexpr char KEColorPickerWillCloseNotification[] = "KEColorPickerWillCloseNotification";

class KEColorPicker final : public QObject {
  public:
    // The process's picker, made on first use.
    static KEColorPicker& shared();

    // The dialog, made on first use: non-modal, without buttons (it is closed as a window).
    QColorDialog* dialog();
    bool isShown() const;
    KERoundColorWell* activeWell() const { return activeWell_; }

    // Makes `well` the picker's well (the one before it is no longer active), shows its colour, with the
    // alpha channel when the well shows alpha, and shows the picker as a dialog of the well's window.
    void activate(KERoundColorWell* well);
    // When `well` is the active well: no well is active any more, and the picker closes.
    void deactivate(KERoundColorWell* well);
    // Shows `color` in the picker without picking it (nothing is sent).
    void showColor(const QColor& color);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    KEColorPicker() = default;
    void colorChanged(const QColor& color);

    QColorDialog* dialog_ = nullptr;
    QPointer<KERoundColorWell> activeWell_;
    // While the dialog moves to another window: its hiding then closes nothing.
    bool reparenting_ = false;
};

class KERoundColorWell final : public KEValueControl {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor mainColor READ mainColor WRITE setMainColor)
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth)
    Q_PROPERTY(bool showsAlpha READ showsAlpha WRITE setShowsAlpha)

  public:
    explicit KERoundColorWell(QWidget* parent = nullptr);
    ~KERoundColorWell() override;

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    // The ring's colour; the theme's accent colour at first.
    QColor mainColor() const { return mainColor_; }
    void setMainColor(const QColor& color);
    // The ring's width while the well is not active.
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width);
    // Whether the picker offers the alpha channel for this well.
    bool showsAlpha() const { return showsAlpha_; }
    void setShowsAlpha(bool shows) { showsAlpha_ = shows; }

    bool isActive() const;
    // Makes this the shared picker's well and shows the picker.
    void activate();
    void deactivate();
    // A colour the user picked: becomes the well's colour, and the control action is sent.
    void takePickedColor(const QColor& color);

    // As of the last layout pass: the disc's rectangle; and the ring's width now (2 while active).
    QRectF discRect() const { return discRect_; }
    double shownLineWidth() const;

  protected:
    void hoverChanged() override {}
    void layoutPass() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor color_;
    QColor mainColor_;
    double lineWidth_ = 0;
    bool showsAlpha_ = true;
    QRectF discRect_;
};
