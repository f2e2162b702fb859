// KEAnchorView: a small square grid of nine anchors (the corners, the middles of the edges and the
// centre), drawn as short marks, with a filled square on the chosen one. A click on the grid, or a drag
// across it, picks the anchor under the mouse: the square is cut into thirds on each axis, which give 0,
// 0.5 and 1, and points beyond the grid pick its nearest edge. Each pick sets `value` (a Vec2) and sends
// the control action; the delegate hears when a pick begins and ends (a click begins and ends at once, a
// drag at its start and its end).
//
// The grid is 13 points times the size multiplier; its marks stay 1 point thick whatever the multiplier.
// A disabled view takes no mouse events; it still shows the anchor. Main thread only.

#pragma once

#include "Values/KEValueControl.h"

#include "Model/KEValue.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <memory>
#include <vector>

class KEAnchorView;

// What a view's delegate may hear; each is optional (a delegate that does not take it is not told).
class KEAnchorViewDelegate {
  public:
    virtual ~KEAnchorViewDelegate() = default;
    virtual void anchorViewDidBeginEditing(KEAnchorView& view) const = 0;
    virtual void anchorViewDidEndEditing(KEAnchorView& view) const = 0;
};

class KEAnchorView final : public KEValueControl, public kelvo::quiltwork::QWDelegatingView {
    Q_OBJECT
    Q_PROPERTY(QColor markColor READ markColor WRITE setMarkColor)
    Q_PROPERTY(QColor indicatorColor READ indicatorColor WRITE setIndicatorColor)

  public:
    explicit KEAnchorView(QWidget* parent = nullptr);

    // (13 m, 13 m), m the size multiplier.
    static QSizeF defaultSize();
    // The marks of a grid of `size` with marks `lineWidth` thick: twelve bars along the edges (an L at each
    // corner, one centred on each edge) and the centre square.
    static std::vector<QRectF> markRects(QSizeF size, double lineWidth);
    static QPainterPath newPathWithFrame(const QRectF& frame, double lineWidth);
    // The anchor (0, 0.5 or 1 on each axis) under a point given in fractions of the grid's side.
    static KEFloatVec2 anchorForFraction(KEFloatVec2 fraction);

    const KEValueRef& value() const { return value_; }
    // A different value object is shown (its Vec2 reading); the same object again changes nothing.
    void setValue(const KEValueRef& value);
    KEFloatVec2 rawValue() const { return rawValue_; }
    QColor markColor() const { return markColor_; }
    void setMarkColor(const QColor& color);
    QColor indicatorColor() const { return indicatorColor_; }
    void setIndicatorColor(const QColor& color);

    // A point in the view as fractions of the grid's side.
    KEFloatVec2 convertToValue(QPointF point) const;
    // Picks the anchor under `point`, shows it and sends the control action.
    void changeAnchorWithLocation(QPointF point);
    // The action of the click and drag recognizers.
    void changeAnchor(kelvo::quiltwork::QWGestureRecognizer& recognizer);

    // As of the last layout pass.
    QRectF indicatorRect() const { return indicatorRect_; }
    const QPainterPath& marks() const { return marks_; }
    bool isDragging() const { return continuousGesture_; }

    void setComponentDelegateForwarder(
        const std::string& slot,
        std::shared_ptr<kelvo::quiltwork::QWComponentDelegateForwarder> forwarder) override;

  protected:
    // The crosshair is the view's own cursor, which shows exactly while the pointer is over it.
    void hoverChanged() override {}
    void layoutPass() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void beginEditing();
    void endEditing();

    KEValueRef value_;
    KEFloatVec2 rawValue_;
    QColor markColor_;
    QColor indicatorColor_;
    QPainterPath marks_;
    QRectF indicatorRect_;
    bool continuousGesture_ = false;
    std::shared_ptr<kelvo::quiltwork::QWComponentDelegateForwarder> delegate_;
};
