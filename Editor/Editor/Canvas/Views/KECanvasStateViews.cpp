#include "Canvas/Views/KECanvasStateViews.h"

#include "Canvas/KECanvasStateConnectionRouting.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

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
    paintShadow(painter, screen.translated(0.0, kShadowOffset));
    painter.fillRect(screen, Qt::black);
}

double KECanvasScreenShadowView::shadowEdgeOpacity(double distance) {
    const double deviation = kShadowRadius / 2.0;
    return 0.5 * std::erfc(distance / (deviation * std::numbers::sqrt2));
}

void KECanvasScreenShadowView::paintShadow(QPainter& painter, const QRectF& shadow) {
    const QRect whole = rect();
    if (shadowStripsSize_ != whole.size() || shadowStripsRect_ != shadow) {
        shadowStripsSize_ = whole.size();
        shadowStripsRect_ = shadow;
        shadowStrips_.clear();
        // A blurred rectangle is the product of its two axes' blurred edges; only what stands out of the
        // screen shows, so only the rim around it is drawn, pixel by pixel.
        const auto axis = [](int count, double start, double end) {
            std::vector<double> coverage(static_cast<std::size_t>(std::max(count, 0)));
            for (int i = 0; i < count; ++i) {
                const double centre = i + 0.5;
                coverage[static_cast<std::size_t>(i)] =
                    shadowEdgeOpacity(start - centre) - shadowEdgeOpacity(end - centre);
            }
            return coverage;
        };
        const std::vector<double> across = axis(whole.width(), shadow.left(), shadow.right());
        const std::vector<double> down = axis(whole.height(), shadow.top(), shadow.bottom());
        const int inset = static_cast<int>(std::floor(kScreenShadowOutset));
        const QRect inner = whole.adjusted(inset, inset, -inset, -inset);
        const QRect strips[] = {
            {whole.left(), whole.top(), whole.width(), inner.top() - whole.top()},
            {whole.left(), inner.bottom() + 1, whole.width(), whole.bottom() - inner.bottom()},
            {whole.left(), inner.top(), inner.left() - whole.left(), inner.height()},
            {inner.right() + 1, inner.top(), whole.right() - inner.right(), inner.height()},
        };
        for (const QRect& strip : strips) {
            if (strip.isEmpty()) {
                continue;
            }
            QImage image(strip.size(), QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < strip.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                const double row = down[static_cast<std::size_t>(strip.top() + y)];
                for (int x = 0; x < strip.width(); ++x) {
                    const double alpha =
                        kShadowOpacity * row * across[static_cast<std::size_t>(strip.left() + x)];
                    line[x] =
                        qRgba(0, 0, 0, static_cast<int>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0)));
                }
            }
            shadowStrips_.emplace_back(strip.topLeft(), std::move(image));
        }
    }
    for (const auto& [at, image] : shadowStrips_) {
        painter.drawImage(at, image);
    }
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
