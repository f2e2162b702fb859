// KEShapeView: a KEView that draws one path, filled with a colour or with a two-colour gradient, and
// stroked.
//
// Setters store a changed value and ask for a layout pass; the drawing follows at that pass (so several
// changes make one). With both the low and the high colour set, the gradient runs from the low colour at
// startPoint to the high colour at endPoint (points in the unit square of the bounds, top left at 0, 0),
// and shows through the shape: where the path is filled, and along its stroke as opaque as the stroke
// colour. The fill and stroke colours are then not drawn. Otherwise the path is filled with the fill
// colour and stroked with the stroke colour. Without a stroke colour, or with a line width of 0, there is
// no stroke. Paths fill by the non-zero winding rule.
//
// Gradient types: 0 linear; 1 radial, centred on startPoint, reaching endPoint on each axis.
//
// The view follows its parent's width and height. Nothing it draws is animated.
//
// Main thread only.

#pragma once

#include "Paneware/KEView.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>

#include <cstdint>
#include <optional>

class KEShapeView : public KEView {
  public:
    explicit KEShapeView(QWidget* parent = nullptr);
    explicit KEShapeView(const QRect& frame, QWidget* parent = nullptr);
    ~KEShapeView() override;

    const QPainterPath& shape() const { return shape_; }
    // An equal path (Qt's path comparison) changes nothing.
    void setShape(const QPainterPath& shape);
    const std::optional<QColor>& fillColor() const { return fillColor_; }
    void setFillColor(const std::optional<QColor>& color);
    const std::optional<QColor>& strokeColor() const { return strokeColor_; }
    void setStrokeColor(const std::optional<QColor>& color);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width);
    const std::optional<QColor>& lowColor() const { return lowColor_; }
    void setLowColor(const std::optional<QColor>& color);
    const std::optional<QColor>& highColor() const { return highColor_; }
    void setHighColor(const std::optional<QColor>& color);
    QPointF startPoint() const { return startPoint_; }
    void setStartPoint(QPointF point);
    QPointF endPoint() const { return endPoint_; }
    void setEndPoint(QPointF point);
    std::int64_t gradientType() const { return gradientType_; }
    void setGradientType(std::int64_t type);

    // Whether the last layout pass set up the gradient.
    bool drawsGradient() const { return drawn_.gradient.has_value(); }

  protected:
    void layoutPass() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // What the last layout pass set up to draw: the shape, and the gradient it masks when there is one.
    struct Gradient {
        std::int64_t type = 0;
        QPointF start;
        QPointF end;
        QColor low;
        QColor high;
    };
    struct Drawing {
        QPainterPath path;
        std::optional<QColor> fill;
        std::optional<QColor> stroke;
        double lineWidth = 0;
        std::optional<Gradient> gradient;
    };

    void paintGradient(QPainter& painter, const Gradient& gradient) const;

    QPainterPath shape_;
    std::optional<QColor> fillColor_;
    std::optional<QColor> strokeColor_;
    std::optional<QColor> lowColor_;
    std::optional<QColor> highColor_;
    QPointF startPoint_;
    QPointF endPoint_;
    double lineWidth_ = 0;
    std::int64_t gradientType_ = 0;
    Drawing drawn_;
};
