#include "SharedViews/KESpinnerView.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kTicks = 12;

} // namespace

KESpinnerView::KESpinnerView(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    timer_->setInterval(83);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kTicks;
        update();
    });
}

void KESpinnerView::startAnimation() {
    wantsAnimation_ = true;
    if (isVisible()) {
        timer_->start();
    }
}

void KESpinnerView::stopAnimation() {
    wantsAnimation_ = false;
    timer_->stop();
}

// A hidden spinner does not wake the event loop.
void KESpinnerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (wantsAnimation_) {
        timer_->start();
    }
}

void KESpinnerView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

void KESpinnerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF center = QRectF(rect()).center();
    const double side = std::min(width(), height());
    const double width = std::max(2.0, side / 12.0);
    const double radius = side / 2.0 - width / 2.0;
    const QColor base = palette().color(QPalette::WindowText);
    for (int tick = 0; tick < kTicks; ++tick) {
        QColor color = base;
        // The tick at the current step is darkest; the ones behind it fade.
        color.setAlphaF(1.0 - 0.85 * ((step_ - tick + kTicks) % kTicks) / (kTicks - 1.0));
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        const double angle = tick * 2.0 * std::numbers::pi / kTicks;
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(center + direction * radius * 0.5, center + direction * radius);
    }
}
