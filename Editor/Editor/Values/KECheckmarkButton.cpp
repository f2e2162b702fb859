#include "Values/KECheckmarkButton.h"

#include "SharedViews/KEFonts.h"
#include "SharedViews/KEGestureRecognizers.h"

#include "Preferences/size_multiplier.h"

#include <QEasingCurve>
#include <QPaintEvent>
#include <QPainter>
#include <QTransform>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace kelvo::quiltwork;
using State = QWGestureRecognizerState;

namespace {

double m() {
    return kelvo::preferences::KESizeMultiplier();
}

double baselineOffsetOf(const std::optional<QWFont>& font) {
    return originOffsetToPositionBaseline(
        KEFontLineMetricsOf(font.value_or(QWFont::systemFont(kQWSystemFontSize))));
}

// The timing of the fade after a pulse: quick at first, then long and slow.
QEasingCurve untickCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.19, 1.0), QPointF(0.22, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QVariantAnimation* untickAnimation(QObject* parent, int milliseconds) {
    auto* animation = new QVariantAnimation(parent);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(untickCurve());
    return animation;
}

} // namespace

// --- KEBooleanBoxControl ---

KEBooleanBoxControl::KEBooleanBoxControl(QWidget* parent)
    : KEValueControl(parent), fontOriginOffsetToPositionBaseline_(baselineOffsetOf(std::nullopt)) {
    // The control may be laid out as wide as its row; only a press on the box (give or take a few points)
    // toggles it, and the whole press goes where it began.
    addOwnRecognizer(new KESimpleMouseDownGestureRecognizer([this](QWGestureRecognizer& gesture) {
        if (gesture.state() == State::Began) {
            const double reach = 4 * m();
            const QRectF box = boxRect_.adjusted(-reach, 0, reach, 0);
            const QPointF at = gesture.locationInView(this);
            pressOnBox_ = at.x() >= box.left() && at.x() <= box.right();
        }
        if (pressOnBox_) {
            selectForToggle(gesture);
        }
    }));
    const QSizeF size = defaultSize();
    resize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

QSizeF KEBooleanBoxControl::defaultSize() {
    return QSizeF(10 * m(), 10 * m());
}

void KEBooleanBoxControl::setMainColor(const QColor& color) {
    if (color == mainColor_) {
        return;
    }
    mainColor_ = color;
    update();
}

void KEBooleanBoxControl::setRowFont(const std::optional<QWFont>& font) {
    if (font == font_) {
        return;
    }
    font_ = font;
    fontOriginOffsetToPositionBaseline_ = baselineOffsetOf(font_);
    setNeedsLayout();
}

void KEBooleanBoxControl::setChecked(bool checked) {
    if (checked == checked_) {
        return;
    }
    checked_ = checked;
    setNeedsLayout();
}

void KEBooleanBoxControl::setAlignment(qint64 alignment) {
    if (alignment == alignment_) {
        return;
    }
    alignment_ = alignment;
    setNeedsLayout();
}

double KEBooleanBoxControl::bottomOfCheckmark() const {
    return std::floor(2 - fontOriginOffsetToPositionBaseline_);
}

double KEBooleanBoxControl::restingBoxOpacity() const {
    return showsHover() ? 0.4 : 0.2;
}

void KEBooleanBoxControl::layoutPass() {
    KEValueControl::layoutPass();
    const double side = 10 * m();
    const double x = alignment_ == 0 ? 0 : width() - side;
    // The font's line may put the box partly above or below the control; a widget draws only within its
    // bounds, so the box is kept inside them.
    const double y = std::clamp(bottomOfCheckmark() - side, 0.0, std::max(0.0, height() - side));
    boxRect_ = QRectF(x, y, side, side);
    boxOpacity_ = restingBoxOpacity();
    update();
}

// --- KECheckmarkButton ---

KECheckmarkButton::KECheckmarkButton(QWidget* parent) : KEBooleanBoxControl(parent) {}

const QPainterPath& KECheckmarkButton::checkmarkPath() {
    static const QPainterPath path = [] {
        // The drawing's points, moved and halved into the 10 by 10 box.
        const auto p = [](double x, double y) { return QPointF((x - 7) * 0.5, (y - 6) * 0.5); };
        QPainterPath mark;
        mark.moveTo(p(22.87, 12.59));
        mark.lineTo(p(17.46, 21.53));
        mark.cubicTo(p(17.29, 21.76), p(17.04, 21.92), p(16.73, 21.98));
        mark.cubicTo(p(16.43, 22.04), p(16.13, 21.97), p(15.90, 21.83));
        mark.cubicTo(p(15.90, 21.83), p(15.25, 20.93), p(15.49, 20.55));
        mark.cubicTo(p(16.05, 19.64), p(16.28, 19.50), p(16.28, 19.50));
        mark.lineTo(p(21.04, 11.44));
        mark.cubicTo(p(21.21, 11.21), p(21.46, 11.05), p(21.77, 10.99));
        mark.cubicTo(p(22.38, 10.87), p(22.96, 11.24), p(23.06, 11.81));
        mark.cubicTo(p(23.11, 12.09), p(23.04, 12.37), p(22.87, 12.59));
        mark.closeSubpath();
        mark.moveTo(p(17.27, 21.66));
        mark.cubicTo(p(17.06, 21.85), p(16.78, 21.97), p(16.47, 21.97));
        mark.cubicTo(p(16.16, 21.97), p(15.88, 21.85), p(15.68, 21.66));
        mark.lineTo(p(12.73, 19.06));
        mark.cubicTo(p(12.53, 18.87), p(12.40, 18.61), p(12.40, 18.32));
        mark.cubicTo(p(12.40, 17.74), p(12.91, 17.28), p(13.53, 17.28));
        mark.cubicTo(p(13.84, 17.28), p(14.12, 17.39), p(14.32, 17.58));
        mark.lineTo(p(17.30, 20.06));
        mark.lineTo(p(17.27, 21.66));
        mark.closeSubpath();
        mark.setFillRule(Qt::WindingFill);
        return mark;
    }();
    return path;
}

void KECheckmarkButton::toggle() {
    setChecked(!checked());
    sendAction();
}

void KECheckmarkButton::selectForToggle(QWGestureRecognizer& recognizer) {
    if (recognizer.state() == State::Ended) {
        toggle();
    }
}

void KECheckmarkButton::layoutPass() {
    KEBooleanBoxControl::layoutPass();
    checkmarkPosition_ = boxRect().center();
    checkmarkOpacity_ = checked() ? 1 : 0;
    refreshBackdrop(*this);
}

void KECheckmarkButton::paintBox(QPainter& painter, const LayerLook& look) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = 2 * look.scale;
    painter.setOpacity(look.opacity);
    painter.setBrush(look.color);
    painter.drawRoundedRect(look.rect, radius, radius);
}

void KECheckmarkButton::paintMark(QPainter& painter, const LayerLook& look) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(look.opacity);
    painter.translate(look.rect.topLeft());
    painter.scale(look.scale, look.scale);
    painter.translate(-5, -5);
    painter.setBrush(look.color);
    painter.drawPath(checkmarkPath());
}

const QImage& KECheckmarkButton::layerImage(Layer& layer, qreal devicePixelRatio, const LayerLook& look,
                                            LayerPainter paint) {
    if (layer.image.isNull() || layer.size != size() || layer.devicePixelRatio != devicePixelRatio ||
        layer.look != look) {
        layer.image =
            QImage((QSizeF(size()) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.image.setDevicePixelRatio(devicePixelRatio);
        layer.image.fill(Qt::transparent);
        QPainter painter(&layer.image);
        paint(painter, look);
        layer.size = size();
        layer.devicePixelRatio = devicePixelRatio;
        layer.look = look;
    }
    return layer.image;
}

// Two antialiased fills, a rounded rectangle and a curved mark, for a control that flips every frame with
// a live value: each is drawn once and blitted. A paint that would not lay the images pixel for pixel onto
// the device (scaled, or moved by a part of a pixel) draws them directly.
void KECheckmarkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    fillBackdrop(*this, painter);
    const qreal ratio = painter.device()->devicePixelRatio();
    const QTransform device = painter.deviceTransform();
    const bool blits = device.type() <= QTransform::TxScale && device.m11() == ratio &&
                       device.m22() == ratio && device.dx() == std::floor(device.dx()) &&
                       device.dy() == std::floor(device.dy());
    const LayerLook box{boxRect(), mainColor().isValid() ? mainColor() : QColor(Qt::white), boxOpacity(),
                        m()};
    QColor fill = mainColor().isValid() ? mainColor() : QColor(Qt::red);
    fill.setAlphaF(1);
    const LayerLook mark{QRectF(checkmarkPosition(), QSizeF()), fill, checkmarkOpacity(), m()};
    const bool marked = checkmarkOpacity() > 0;
    if (!blits) {
        painter.save();
        paintBox(painter, box);
        painter.restore();
        if (marked) {
            paintMark(painter, mark);
        }
        return;
    }
    painter.drawImage(QPointF(0, 0), layerImage(box_, ratio, box, &paintBox));
    if (marked) {
        painter.drawImage(QPointF(0, 0), layerImage(mark_, ratio, mark, &paintMark));
    }
}

// --- KEPulseButton ---

KEPulseButton::KEPulseButton(QWidget* parent)
    : KEBooleanBoxControl(parent), dotFade_(untickAnimation(this, 1600)),
      boxFade_(untickAnimation(this, 200)) {
    for (QVariantAnimation* animation : {dotFade_, boxFade_}) {
        connect(animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
        connect(animation, &QVariantAnimation::finished, this, [this] { update(); });
    }
}

void KEPulseButton::setBackgroundColor(const QColor& color) {
    if (color == backgroundColor_) {
        return;
    }
    backgroundColor_ = color;
    setNeedsLayout();
}

void KEPulseButton::setChecked(bool checked) {
    if (checked == this->checked()) {
        return;
    }
    if (checked) {
        cancelAnimation();
    } else {
        scheduleAnimation();
    }
    KEBooleanBoxControl::setChecked(checked);
}

void KEPulseButton::scheduleAnimation() {
    dotFade_->stop();
    dotFade_->setStartValue(mainColor());
    dotFade_->setEndValue(backgroundColor_);
    dotFade_->start();
    boxFade_->stop();
    boxFade_->setStartValue(1.0);
    boxFade_->setEndValue(0.2);
    boxFade_->start();
}

void KEPulseButton::cancelAnimation() {
    dotFade_->stop();
    boxFade_->stop();
    update();
}

bool KEPulseButton::isFading() const {
    return dotFade_->state() == QAbstractAnimation::Running ||
           boxFade_->state() == QAbstractAnimation::Running;
}

QColor KEPulseButton::shownDotColor() const {
    return dotFade_->state() == QAbstractAnimation::Running ? dotFade_->currentValue().value<QColor>()
                                                            : dotColor_;
}

double KEPulseButton::shownBoxOpacity() const {
    return boxFade_->state() == QAbstractAnimation::Running ? boxFade_->currentValue().toDouble()
                                                            : boxOpacity();
}

void KEPulseButton::selectForToggle(QWGestureRecognizer& recognizer) {
    if (recognizer.state() == State::Began) {
        setChecked(true);
        sendAction();
    } else if (recognizer.state() == State::Ended) {
        setChecked(false);
        sendAction();
    }
}

double KEPulseButton::restingBoxOpacity() const {
    return checked() ? 1.0 : KEBooleanBoxControl::restingBoxOpacity();
}

void KEPulseButton::layoutPass() {
    KEBooleanBoxControl::layoutPass();
    const double side = 5 * m();
    dotRect_ = QRectF(boxRect().center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    dotColor_ = checked() ? mainColor() : backgroundColor_;
}

void KEPulseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = 2 * m();
    painter.setOpacity(shownBoxOpacity());
    painter.setBrush(mainColor().isValid() ? mainColor() : QColor(Qt::white));
    painter.drawRoundedRect(boxRect(), radius, radius);
    painter.setOpacity(1);
    painter.setBrush(shownDotColor());
    painter.drawEllipse(dotRect());
}
