#include "Paneware/KEScrollView.h"

#include <QInputDevice>
#include <QPalette>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

KEScrollView::KEScrollView(QWidget* parent) : QScrollArea(parent) {}

KEScrollView::KEScrollView(const QRect& frame, QWidget* parent) : KEScrollView(parent) {
    setGeometry(frame);
}

KEScrollView::~KEScrollView() = default;

void KEScrollView::setMagnification(double magnification) {
    if (std::isnan(magnification)) {
        return;
    }
    const double limited = std::max(minMagnification_, std::min(magnification, maxMagnification_));
    if (limited == magnification_) {
        return;
    }
    magnification_ = limited;
    if (handler_) {
        handler_(magnification_);
    }
}

void KEScrollView::setMinMagnification(double minimum) {
    minMagnification_ = minimum;
    setMagnification(magnification_);
}

void KEScrollView::setMaxMagnification(double maximum) {
    maxMagnification_ = maximum;
    setMagnification(magnification_);
}

void KEScrollView::setHasVerticalScroller(bool has) {
    setVerticalScrollBarPolicy(has ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void KEScrollView::setHasHorizontalScroller(bool has) {
    setHorizontalScrollBarPolicy(has ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void KEScrollView::setBackgroundColor(const QColor& color) {
    QPalette palette = viewport()->palette();
    palette.setColor(viewport()->backgroundRole(), color);
    viewport()->setPalette(palette);
}

void KEScrollView::setDrawsBackground(bool draws) {
    viewport()->setAutoFillBackground(draws);
}

void KEScrollView::wheelEvent(QWheelEvent* event) {
    const bool precise =
        !event->pixelDelta().isNull() ||
        (event->device() != nullptr && event->device()->type() == QInputDevice::DeviceType::TouchPad);
    if (precise || !allowsMagnification_ || (event->modifiers() & Qt::AltModifier) == 0) {
        QScrollArea::wheelEvent(event);
        return;
    }
    int deltaY = event->angleDelta().y();
    if (deltaY == 0) {
        // X11 turns a wheel turned with Alt held into a horizontal one.
        deltaY = event->angleDelta().x();
    }
    setMagnification(deltaY > 0 ? magnification_ * 1.1 : magnification_ / 1.1);
    event->accept();
}
