// The plain views the canvas's components mount for its state screens:
// - KECanvasStateConnectionView draws the line from a state's screen to a child state's screen, a polyline
//   through points given in its parent's coordinates; it never takes a press.
// - KECanvasScreenShadowView lies under a state's screen: its drop shadow and, for the selected state, a
//   coloured rim 3 pixels wide on screen at every magnification. The view stands out of the screen by
//   kScreenShadowOutset on every side (Qt clips a widget to its rectangle, so what lies around the screen
//   must be inside the view), and draws the screen's rectangle inset by that much.
// - KECanvasAddStateButton is the add-state button: the "+" picture at half opacity.
//
// The screens are laid out in view pixels (the canvas's magnification already applied), so the rim's
// width in canvas points is 3 / scale while it stays 3 on screen. Main thread only.

#pragma once

#include "Model/KEGeometry.h"

#include "Paneware/KEView.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPushButton>
#include <QRectF>

#include <optional>
#include <utility>
#include <vector>

class QPainter;

class KECanvasStateConnectionView final : public KEView {
  public:
    explicit KECanvasStateConnectionView(QWidget* parent = nullptr);

    // The frame a connection view needs for a line through `points`: the union of a 1 × 1 square at every
    // point, grown by the line width on every side; the null rectangle for no points.
    static KERect frameForConnectionWithPoints(const std::vector<KEPoint>& points, double lineWidth);

    const std::vector<KEPoint>& points() const { return points_; }
    // Repaints only when the points changed.
    void setPoints(std::vector<KEPoint> points);
    const QColor& lineColor() const { return lineColor_; }
    void setLineColor(const QColor& color) { lineColor_ = color; }
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width) { lineWidth_ = width; }
    // A point of the parent's coordinates in the view's own.
    KEPoint localPoint(KEPoint point) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor lineColor_;
    double lineWidth_ = 0.0;
    std::vector<KEPoint> points_;
};

class KECanvasScreenShadowView final : public KEView {
  public:
    static constexpr double kScreenShadowOutset = 4.0;
    static constexpr double kSelectionRimWidth = 3.0; // on screen
    // The drop shadow: black at this opacity, blurred by this radius, this far down (view pixels).
    static constexpr double kShadowOpacity = 0.3;
    static constexpr double kShadowRadius = 2.0;
    static constexpr double kShadowOffset = 1.5;

    // The shadow's opacity at `distance` outside the shadow's edge (negative inside) along one axis: the
    // edge of a rectangle blurred by the shadow radius, taken as twice the blur's standard deviation.
    static double shadowEdgeOpacity(double distance);

    explicit KECanvasScreenShadowView(QWidget* parent = nullptr);

    // None hides the rim.
    const std::optional<QColor>& borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<QColor> color);
    double scale() const { return scale_; }
    void setScale(double scale);
    // The rim's width and corner radius in canvas points: 3 / scale.
    double selectionRimInCanvasPoints() const { return kSelectionRimWidth / scale_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // `shadow`: the shadow's rectangle in the view, the screen's moved down by the offset. Made once per
    // size: guides crossing the rim repaint it on every frame of a drag.
    void paintShadow(QPainter& painter, const QRectF& shadow);

    std::optional<QColor> borderColor_;
    // The rim of shadow around the screen in four strips, with what they were made for.
    std::vector<std::pair<QPoint, QImage>> shadowStrips_;
    QSize shadowStripsSize_;
    QRectF shadowStripsRect_;
    double scale_ = 1.0;
};

class KECanvasAddStateButton final : public QPushButton {
  public:
    explicit KECanvasAddStateButton(QWidget* parent = nullptr);
    static constexpr int kSize = 28;

  protected:
    void paintEvent(QPaintEvent* event) override;
};
