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

#include "Model/KEValue.h"

#include "SharedViews/KEBasicComponentHostView.h"

#include "Paneware/KEView.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/gesture_recognizer.h"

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

class KEAnchorView final : public KEView,
                           public KELightweightMouseEnteredExited,
                           public kelvo::quiltwork::QWControlActionSource,
                           public kelvo::quiltwork::QWDelegatingView,
                           public kelvo::quiltwork::QWGestureRecognizerDelegate {
    Q_OBJECT
    Q_PROPERTY(QColor markColor READ markColor WRITE setMarkColor)
    Q_PROPERTY(QColor indicatorColor READ indicatorColor WRITE setIndicatorColor)

  public:
    explicit KEAnchorView(QWidget* parent = nullptr);
    ~KEAnchorView() override;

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
    bool isHovering() const { return hover_; }
    bool isDragging() const { return continuousGesture_; }

    QMetaObject::Connection connectControlAction(std::function<void()> handler) override;
    void setComponentDelegateForwarder(const std::string& slot,
                                       std::shared_ptr<kelvo::quiltwork::QWComponentDelegateForwarder> forwarder) override;

    bool wantsLightweightMouseEnteredExitedEvents() const override { return true; }
    void mouseEntered(QEvent* event) override;
    void mouseExited(QEvent* event) override;

    // Mouse-down recognizers around the grid wait until its own have failed.
    bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(kelvo::quiltwork::QWGestureRecognizer& recognizer,
                                                                    kelvo::quiltwork::QWGestureRecognizer& other) override;

  signals:
    void anchorChanged();

  protected:
    void layoutPass() override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void beginEditing();
    void endEditing();
    void setHover(bool hover);

    KEValueRef value_;
    KEFloatVec2 rawValue_;
    QColor markColor_;
    QColor indicatorColor_;
    QPainterPath marks_;
    QRectF indicatorRect_;
    bool hover_ = false;
    bool continuousGesture_ = false;
    std::shared_ptr<kelvo::quiltwork::QWComponentDelegateForwarder> delegate_;
    std::vector<kelvo::quiltwork::QWGestureRecognizer*> recognizers_;
};
