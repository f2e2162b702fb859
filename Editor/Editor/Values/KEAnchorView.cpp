#include "Values/KEAnchorView.h"

#include "SharedViews/KEGestureRecognizers.h"

#include "Preferences/size_multiplier.h"

#include <QPainter>

#include <cmath>

using namespace kelvo::quiltwork;
using State = QWGestureRecognizerState;

namespace {

double m() {
    return kelvo::preferences::KESizeMultiplier();
}

double anchorOf(double fraction) {
    if (fraction >= 1) {
        return 1;
    }
    if (!(fraction >= 0)) { // below 0, or NaN
        return 0;
    }
    return std::floor(3 * fraction) * 0.5;
}

} // namespace

KEAnchorView::KEAnchorView(QWidget* parent) : KEValueControl(parent) {
    const auto action = [this](QWGestureRecognizer& recognizer) { changeAnchor(recognizer); };
    addOwnRecognizer(new KESimpleClickGestureRecognizer(action));
    addOwnRecognizer(new KEDragGestureRecognizer(action));
    setCursor(Qt::CrossCursor);
    const QSizeF size = defaultSize();
    resize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

QSizeF KEAnchorView::defaultSize() {
    return QSizeF(13 * m(), 13 * m());
}

std::vector<QRectF> KEAnchorView::markRects(QSizeF size, double lineWidth) {
    const double w = size.width();
    const double h = size.height();
    const double t = lineWidth;
    const double s = std::ceil(w / 5);
    const double c = std::ceil(w * 0.125);
    const QPointF corners[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const QPointF directions[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    std::vector<QRectF> rects;
    rects.reserve(13);
    for (int i = 0; i < 4; ++i) {
        const QPointF p = corners[i];
        const double dx = directions[i].x();
        const double dy = directions[i].y();
        const QSizeF bar(s * dx - t * dy, s * dy + t * dx);
        for (const QPointF origin : {p, p + QPointF(dx * (w / 2 - s / 2), dy * (h / 2 - s / 2)),
                                     p + QPointF(dx * (w - s), dy * (h - s))}) {
            rects.push_back(QRectF(origin, bar).normalized());
        }
    }
    rects.push_back(QRectF(w / 2 - c / 2, h / 2 - c / 2, c, c));
    return rects;
}

QPainterPath KEAnchorView::newPathWithFrame(const QRectF& frame, double lineWidth) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QRectF& rect : markRects(frame.size(), lineWidth)) {
        path.addRect(rect);
    }
    return path;
}

KEFloatVec2 KEAnchorView::anchorForFraction(KEFloatVec2 fraction) {
    return {anchorOf(fraction.x), anchorOf(fraction.y)};
}

void KEAnchorView::setValue(const KEValueRef& value) {
    if (value == value_) {
        return;
    }
    value_ = value;
    rawValue_ = value ? value->floatVec2Value() : KEFloatVec2{};
    setNeedsLayout();
}

void KEAnchorView::setMarkColor(const QColor& color) {
    markColor_ = color;
    update();
}

void KEAnchorView::setIndicatorColor(const QColor& color) {
    indicatorColor_ = color;
    update();
}

KEFloatVec2 KEAnchorView::convertToValue(QPointF point) const {
    const double side = defaultSize().width();
    return {point.x() / side, point.y() / side};
}

void KEAnchorView::changeAnchorWithLocation(QPointF point) {
    rawValue_ = anchorForFraction(convertToValue(point));
    value_ = KEValue::valueWithFloatVec2(rawValue_);
    setNeedsLayout();
    sendAction();
}

void KEAnchorView::changeAnchor(QWGestureRecognizer& recognizer) {
    const QPointF location = recognizer.locationInView(this);
    const State state = recognizer.state();
    if (state == State::Ended && !continuousGesture_) {
        beginEditing();
        changeAnchorWithLocation(location);
        endEditing();
    } else if (state == State::Began) {
        continuousGesture_ = true;
        beginEditing();
    } else if (state == State::Changed) {
        changeAnchorWithLocation(location);
    } else if (state == State::Cancelled || state == State::Ended || state == State::Failed) {
        continuousGesture_ = false;
        endEditing();
    }
}

void KEAnchorView::beginEditing() {
    if (delegate_) {
        delegate_->forward<&KEAnchorViewDelegate::anchorViewDidBeginEditing>(*this);
    }
}

void KEAnchorView::endEditing() {
    if (delegate_) {
        delegate_->forward<&KEAnchorViewDelegate::anchorViewDidEndEditing>(*this);
    }
}

void KEAnchorView::setComponentDelegateForwarder(const std::string& slot,
                                                 std::shared_ptr<QWComponentDelegateForwarder> forwarder) {
    if (slot == "setDelegate:") {
        delegate_ = std::move(forwarder);
    }
}

void KEAnchorView::layoutPass() {
    KEValueControl::layoutPass();
    const double side = defaultSize().width();
    // One point thick whatever the size multiplier.
    marks_ = newPathWithFrame(QRectF(0, 0, side, side), 1);
    const double mark = std::ceil(side / 5);
    indicatorRect_ = QRectF((side - mark) * rawValue_.x, (side - mark) * rawValue_.y, mark, mark);
    update();
}

void KEAnchorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (markColor_.isValid()) {
        painter.fillPath(marks_, markColor_);
    }
    if (indicatorColor_.isValid()) {
        painter.fillRect(indicatorRect_, indicatorColor_);
    }
}
