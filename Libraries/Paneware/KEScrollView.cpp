#include "Paneware/KEScrollView.h"

#include "Toolbin/notification_center.h"

#include <QApplication>
#include <QCoreApplication>
#include <QInputDevice>
#include <QPalette>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

const char* const KEPreferredScrollerStyleDidChangeNotification = "KEPreferredScrollerStyleDidChangeNotification";

namespace {

std::optional<KEScrollerStyle> gPreferredScrollerStyle;

// Scroll bars that overlap the viewport by their whole width, so the document keeps the full width.
class OverlayScrollBarStyle : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_ScrollView_ScrollBarOverlap) {
            return QProxyStyle::pixelMetric(PM_ScrollBarExtent, option, widget);
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

KEScrollerStyle KEPreferredScrollerStyle() {
    if (gPreferredScrollerStyle) {
        return *gPreferredScrollerStyle;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return KEScrollerStyle::legacy;
    }
    return QApplication::style()->styleHint(QStyle::SH_ScrollBar_Transient) != 0 ? KEScrollerStyle::overlay
                                                                                  : KEScrollerStyle::legacy;
}

void KESetPreferredScrollerStyle(std::optional<KEScrollerStyle> style) {
    const KEScrollerStyle before = KEPreferredScrollerStyle();
    gPreferredScrollerStyle = style;
    if (KEPreferredScrollerStyle() != before) {
        kelvo::toolbin::NotificationCenter::defaultCenter().post(KEPreferredScrollerStyleDidChangeNotification,
                                                                 nullptr);
    }
}

double KELegacyScrollerWidth() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return 15;
    }
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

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

bool KEScrollView::hasVerticalScroller() const {
    return verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

bool KEScrollView::hasHorizontalScroller() const {
    return horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

void KEScrollView::setScrollerStyle(KEScrollerStyle style) {
    if (style == scrollerStyle_) {
        return;
    }
    scrollerStyle_ = style;
    QStyle* barStyle = nullptr;
    if (style == KEScrollerStyle::overlay) {
        overlayStyle_ = new OverlayScrollBarStyle;
        overlayStyle_->setParent(this);
        barStyle = overlayStyle_;
    }
    verticalScrollBar()->setStyle(barStyle);
    horizontalScrollBar()->setStyle(barStyle);
    if (style != KEScrollerStyle::overlay && overlayStyle_ != nullptr) {
        delete overlayStyle_.data();
    }
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &relayout);
}

void KEScrollView::setScrollerStyleValue(std::int64_t style) {
    setScrollerStyle(style == 1 ? KEScrollerStyle::overlay : KEScrollerStyle::legacy);
}

void KEScrollView::setHasVerticalScroller(bool has) {
    setVerticalScrollBarPolicy(has ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void KEScrollView::setHasHorizontalScroller(bool has) {
    setHorizontalScrollBarPolicy(has ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

QColor KEScrollView::backgroundColor() const {
    return viewport()->palette().color(viewport()->backgroundRole());
}

bool KEScrollView::drawsBackground() const {
    return viewport()->autoFillBackground();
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
