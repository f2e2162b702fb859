// The two small controls of Bool ports: KECheckmarkButton, a check box that flips at each completed press,
// and KEPulseButton, a momentary button that is on while the mouse button is held and whose lit dot fades
// out slowly after each pulse. They know nothing of ports: a press changes `checked` and sends the control
// action (QWControlActionSource); the port's value sets `checked` back.
//
// KEBooleanBoxControl holds what both share: a box of 10 by 10 points times the size multiplier, placed at
// the left edge (or the right, for any other alignment) with its bottom on a line taken from the font of
// the row it sits in, so that it lines up with the text beside it (as far as the control's bounds allow:
// a widget draws nothing outside them); its colour, hover state and the press
// recognizer (a KESimpleMouseDownGestureRecognizer, which the surroundings' mouse-down recognizers wait
// for). A disabled control takes no mouse events at all, so clicks and hover pass to what lies behind.
//
// Drawing follows the layout pass: setters store and ask for a pass, the pass computes the box and its
// opacity, the paint draws them. Main thread only.

#pragma once

#include "Values/KEValueControl.h"

#include "SharedViews/KEPlainBackdrop.h"

#include "Quiltwork/drawing_values.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSize>

#include <optional>

class QPainter;
class QVariantAnimation;

class KEBooleanBoxControl : public KEValueControl {
    Q_OBJECT
    Q_PROPERTY(bool checked READ checked WRITE setChecked)
    Q_PROPERTY(qint64 alignment READ alignment WRITE setAlignment)

  public:
    // (10 m, 10 m), m the size multiplier.
    static QSizeF defaultSize();

    QColor mainColor() const { return mainColor_; }
    virtual void setMainColor(const QColor& color);
    // The font of the row; only its baseline is used. None: the system font.
    const std::optional<kelvo::quiltwork::QWFont>& rowFont() const { return font_; }
    void setRowFont(const std::optional<kelvo::quiltwork::QWFont>& font);
    bool checked() const { return checked_; }
    virtual void setChecked(bool checked);
    // A QWTextAlignment number: left (0) puts the box at the left edge, anything else at the right.
    qint64 alignment() const { return alignment_; }
    void setAlignment(qint64 alignment);

    // floor(2 − the font's origin offset to its baseline): the y of the box's bottom edge.
    double bottomOfCheckmark() const;
    // As of the last layout pass.
    QRectF boxRect() const { return boxRect_; }
    double boxOpacity() const { return boxOpacity_; }

  protected:
    explicit KEBooleanBoxControl(QWidget* parent);

    // The press recognizer's action.
    virtual void selectForToggle(kelvo::quiltwork::QWGestureRecognizer& recognizer) = 0;
    // The box's opacity for the current state.
    virtual double restingBoxOpacity() const;
    // Whether hover shows: hovered and enabled.
    bool showsHover() const { return hovered() && isEnabled(); }

    void layoutPass() override;

  private:
    QColor mainColor_;
    std::optional<kelvo::quiltwork::QWFont> font_;
    double fontOriginOffsetToPositionBaseline_ = 0;
    bool checked_ = false;
    qint64 alignment_ = 0;
    QRectF boxRect_;
    double boxOpacity_ = 0.2;
    bool pressOnBox_ = false;
};

// On a plain backdrop (a node's body) it fills itself with the backdrop's colour and is repainted alone.
class KECheckmarkButton final : public KEBooleanBoxControl, public KEBackdropFill {
    Q_OBJECT

  public:
    explicit KECheckmarkButton(QWidget* parent = nullptr);

    // The check mark, in a 10 by 10 box with y downwards; built once.
    static const QPainterPath& checkmarkPath();

    // Flips `checked` and sends the control action.
    void toggle();

    // Where the mark shows as of the last layout pass: the box's centre, its scale (m) and opacity (0 or 1).
    QPointF checkmarkPosition() const { return checkmarkPosition_; }
    double checkmarkOpacity() const { return checkmarkOpacity_; }

  protected:
    void selectForToggle(kelvo::quiltwork::QWGestureRecognizer& recognizer) override;
    void layoutPass() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // What one layer of the control (the box, the mark) is drawn from: where (the box's rectangle; the
    // mark's centre as its top left), its colour, opacity and scale (m).
    struct LayerLook {
        QRectF rect;
        QColor color;
        double opacity = 0;
        double scale = 0;
        bool operator==(const LayerLook&) const = default;
    };
    // A layer drawn once into an image for the control's size, the device pixel ratio and its look, and
    // blitted by the paints that follow. Each layer is blended on its own, as when it is drawn directly,
    // so the pixels are the same.
    struct Layer {
        QImage image;
        QSize size;
        qreal devicePixelRatio = 0;
        LayerLook look;
    };
    using LayerPainter = void (*)(QPainter&, const LayerLook&);
    static void paintBox(QPainter& painter, const LayerLook& look);
    static void paintMark(QPainter& painter, const LayerLook& look);
    // The image of `layer` for `look`, drawn anew by `paint` when the look, the size or the ratio changed.
    const QImage& layerImage(Layer& layer, qreal devicePixelRatio, const LayerLook& look, LayerPainter paint);

    QPointF checkmarkPosition_;
    double checkmarkOpacity_ = 0;
    Layer box_;
    Layer mark_;
};

class KEPulseButton final : public KEBooleanBoxControl {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)

  public:
    explicit KEPulseButton(QWidget* parent = nullptr);

    // The colour of the unlit dot, which the dot fades to.
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    // YES cancels a fade at once; NO starts one ("untick").
    void setChecked(bool checked) override;

    // While the fade after a release runs.
    bool isFading() const;
    // The dot as it shows now: its rectangle as of the last layout pass and its colour (the fade's when
    // one runs); and the box's opacity as it shows now.
    QRectF dotRect() const { return dotRect_; }
    QColor shownDotColor() const;
    double shownBoxOpacity() const;

  protected:
    void selectForToggle(kelvo::quiltwork::QWGestureRecognizer& recognizer) override;
    double restingBoxOpacity() const override;
    void layoutPass() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void scheduleAnimation();
    void cancelAnimation();

    QColor backgroundColor_;
    QRectF dotRect_;
    QColor dotColor_;
    QVariantAnimation* dotFade_ = nullptr;
    QVariantAnimation* boxFade_ = nullptr;
};
