#include "Canvas/Views/KECanvasStateViews.h"

#include "Canvas/KECanvasStateConnectionRouting.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// ======== Connection

KECanvasStateConnectionView::KECanvasStateConnectionView(QWidget* parent) : KEView(parent) {
    setUserInteractionEnabled(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

KERect KECanvasStateConnectionView::frameForConnectionWithPoints(const std::vector<KEPoint>& points,
                                                                 double lineWidth) {
    return KECanvasStateConnectionRouting::frameForConnectionWithPoints(points, lineWidth);
}

void KECanvasStateConnectionView::setPoints(std::vector<KEPoint> points) {
    if (points == points_) {
        return;
    }
    points_ = std::move(points);
    update();
}

KEPoint KECanvasStateConnectionView::localPoint(KEPoint point) const {
    return {point.x - x(), point.y - y()};
}

void KECanvasStateConnectionView::paintEvent(QPaintEvent*) {
    if (points_.size() < 2) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KEPoint first = localPoint(points_.front());
    QPainterPath path(QPointF(first.x, first.y));
    for (std::size_t i = 1; i < points_.size(); ++i) {
        const KEPoint p = localPoint(points_[i]);
        path.lineTo(p.x, p.y);
    }
    painter.strokePath(path, QPen(lineColor_, lineWidth_));
}

// ======== Shadow and selection rim

KECanvasScreenShadowView::KECanvasScreenShadowView(QWidget* parent) : KEView(parent) {
    setUserInteractionEnabled(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void KECanvasScreenShadowView::setBorderColor(std::optional<QColor> color) {
    if (color == borderColor_) {
        return;
    }
    borderColor_ = std::move(color);
    update();
}

void KECanvasScreenShadowView::setScale(double scale) {
    if (!(scale > 0.0) || scale == scale_) {
        return;
    }
    scale_ = scale;
    update();
}

void KECanvasScreenShadowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF screen = QRectF(rect()).adjusted(kScreenShadowOutset, kScreenShadowOutset, -kScreenShadowOutset,
                                                  -kScreenShadowOutset);
    // The rim below, the shadow above it: 3 canvas points / scale, so 3 on screen.
    if (borderColor_ && borderColor_->alpha() > 0) {
        const double rim = selectionRimInCanvasPoints() * scale_;
        painter.setPen(Qt::NoPen);
        painter.setBrush(*borderColor_);
        painter.drawRoundedRect(screen.adjusted(-rim, -rim, rim, rim), rim, rim);
    }
    // A soft shadow 1.5 points down, 30 % black.
    for (int ring = 2; ring >= 1; --ring) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40 / ring));
        painter.drawRoundedRect(screen.translated(0.0, 1.5).adjusted(-ring, -ring, ring, ring), ring, ring);
    }
    painter.fillRect(screen, Qt::black);
}

// ======== Add-state button

KECanvasAddStateButton::KECanvasAddStateButton(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Add a state"));
}

void KECanvasAddStateButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    painter.drawEllipse(QRectF(rect()).adjusted(1.0, 1.0, -1.0, -1.0));
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = QRectF(rect()).center();
    const double arm = kSize * 0.25;
    painter.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
}
