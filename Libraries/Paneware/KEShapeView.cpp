#include "Paneware/KEShapeView.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

// Exact comparison: QPointF's own is fuzzy, and a NaN must count as a change.
bool samePoint(QPointF a, QPointF b) {
    return a.x() == b.x() && a.y() == b.y();
}

QPen strokePen(const QColor& color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

bool strokes(const std::optional<QColor>& color, double width) {
    return color.has_value() && width > 0;
}

} // namespace

KEShapeView::KEShapeView(QWidget* parent) : KEView(parent) {
    setAutoresizingMask(KEAutoresizingFlexibleWidth | KEAutoresizingFlexibleHeight);
}

KEShapeView::KEShapeView(const QRect& frame, QWidget* parent) : KEShapeView(parent) {
    setGeometry(frame);
}

KEShapeView::~KEShapeView() = default;

void KEShapeView::setShape(const QPainterPath& shape) {
    QPainterPath winding = shape;
    winding.setFillRule(Qt::WindingFill);
    if (winding == shape_) {
        return;
    }
    shape_ = winding;
    setNeedsLayout();
}

void KEShapeView::setFillColor(const std::optional<QColor>& color) {
    if (color != fillColor_) {
        fillColor_ = color;
        setNeedsLayout();
    }
}

void KEShapeView::setStrokeColor(const std::optional<QColor>& color) {
    if (color != strokeColor_) {
        strokeColor_ = color;
        setNeedsLayout();
    }
}

void KEShapeView::setLineWidth(double width) {
    if (width != lineWidth_) {
        lineWidth_ = width;
        setNeedsLayout();
    }
}

void KEShapeView::setLowColor(const std::optional<QColor>& color) {
    if (color != lowColor_) {
        lowColor_ = color;
        setNeedsLayout();
    }
}

void KEShapeView::setHighColor(const std::optional<QColor>& color) {
    if (color != highColor_) {
        highColor_ = color;
        setNeedsLayout();
    }
}

void KEShapeView::setStartPoint(QPointF point) {
    if (!samePoint(point, startPoint_)) {
        startPoint_ = point;
        setNeedsLayout();
    }
}

void KEShapeView::setEndPoint(QPointF point) {
    if (!samePoint(point, endPoint_)) {
        endPoint_ = point;
        setNeedsLayout();
    }
}

void KEShapeView::setGradientType(std::int64_t type) {
    if (type != gradientType_) {
        gradientType_ = type;
        setNeedsLayout();
    }
}

void KEShapeView::layoutPass() {
    KEView::layoutPass();
    drawn_.path = shape_;
    drawn_.stroke = strokeColor_;
    drawn_.lineWidth = lineWidth_;
    if (lowColor_ && highColor_) {
        // The shape becomes the gradient's mask (filled opaque), so the fill colour does not show.
        drawn_.gradient = Gradient{gradientType_, startPoint_, endPoint_, *lowColor_, *highColor_};
        drawn_.fill.reset();
    } else {
        drawn_.gradient.reset();
        drawn_.fill = fillColor_;
    }
    update();
}

void KEShapeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!drawn_.gradient) {
        if (drawn_.fill) {
            painter.fillPath(drawn_.path, *drawn_.fill);
        }
        if (strokes(drawn_.stroke, drawn_.lineWidth)) {
            painter.strokePath(drawn_.path, strokePen(*drawn_.stroke, drawn_.lineWidth));
        }
        return;
    }
    paintGradient(painter, *drawn_.gradient);
}

void KEShapeView::paintGradient(QPainter& painter, const Gradient& gradient) const {
    const double ratio = devicePixelRatioF();
    const QSizeF size = rect().size();
    QImage layer((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) {
        return;
    }
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);

    QPainter layerPainter(&layer);
    layerPainter.setRenderHint(QPainter::Antialiasing);
    const QPointF start(gradient.start.x() * size.width(), gradient.start.y() * size.height());
    const QPointF end(gradient.end.x() * size.width(), gradient.end.y() * size.height());
    if (gradient.type == 1) {
        double radiusX = std::abs(end.x() - start.x());
        double radiusY = std::abs(end.y() - start.y());
        if (radiusX == 0 || radiusY == 0) {
            radiusX = radiusY = std::max(radiusX, radiusY);
        }
        if (radiusX > 0) {
            QRadialGradient radial(QPointF(0, 0), 1.0);
            radial.setColorAt(0, gradient.low);
            radial.setColorAt(1, gradient.high);
            QBrush brush(radial);
            brush.setTransform(QTransform::fromTranslate(start.x(), start.y()).scale(radiusX, radiusY));
            layerPainter.fillRect(QRectF(QPointF(0, 0), size), brush);
        } else {
            layerPainter.fillRect(QRectF(QPointF(0, 0), size), gradient.high);
        }
    } else {
        QLinearGradient linear(start, end);
        linear.setColorAt(0, gradient.low);
        linear.setColorAt(1, gradient.high);
        layerPainter.fillRect(QRectF(QPointF(0, 0), size), linear);
    }

    // Keep the gradient only where the shape's mask is: its fill, and its stroke at the stroke's opacity.
    QImage mask(layer.size(), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(ratio);
    mask.fill(Qt::transparent);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.fillPath(drawn_.path, Qt::black);
        if (strokes(drawn_.stroke, drawn_.lineWidth)) {
            maskPainter.strokePath(drawn_.path, strokePen(*drawn_.stroke, drawn_.lineWidth));
        }
    }
    layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    layerPainter.drawImage(QPointF(0, 0), mask);
    layerPainter.end();
    painter.drawImage(QPointF(0, 0), layer);
}
