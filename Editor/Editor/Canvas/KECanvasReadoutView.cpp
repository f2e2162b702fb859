#include "Canvas/KECanvasReadoutView.h"

#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEShapedLine.h"

#include "Quiltwork/qt_values.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr double kReadoutCornerRadius = 5.0;
// The text's inset on the plate, as on the magnification readout.
constexpr double kReadoutInsetX = 7.0;
constexpr double kReadoutInsetY = 2.0;
} // namespace

KECanvasReadoutView::KECanvasReadoutView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setFont(kelvo::quiltwork::QWQtFont(KEFonts::oveCanvasOverlayFont()));
    holdTimer_.setSingleShot(true);
    connect(&holdTimer_, &QTimer::timeout, this, &KECanvasReadoutView::showHeld);
}

void KECanvasReadoutView::setText(const std::string& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    changed();
}

void KECanvasReadoutView::setMouseLocation(QPointF location) {
    if (location != mouseLocation_) {
        mouseLocation_ = location;
        changed();
    }
}

// The readout's words come again with every number it shows: they are laid out apart, and kept.
std::shared_ptr<const KEShapedLine> KECanvasReadoutView::shape(const std::string& text, QSizeF& plate) const {
    if (text.empty()) {
        plate = QSizeF();
        return nullptr;
    }
    std::shared_ptr<const KEShapedLine> line =
        KEShapedLine::cachedInParts(QString::fromStdString(text), font(), logicalDpiY());
    plate =
        QSizeF(line->advance() + 2.0 * kReadoutInsetX, QFontMetricsF(font()).height() + 2.0 * kReadoutInsetY);
    return line;
}

QRectF KECanvasReadoutView::plateRect() const {
    if (text_.empty()) {
        return {};
    }
    if (text_ == shownText_) {
        return QRectF(mouseLocation_, shownPlate_.size());
    }
    if (measuredText_ != text_) {
        shape(text_, measuredSize_);
        measuredText_ = text_;
    }
    return QRectF(mouseLocation_, measuredSize_);
}

// A hold asked for while one runs keeps its end: moves that come faster than the wait, with no frame
// between them, are still drawn every `longest`.
void KECanvasReadoutView::holdChanges(int longest) {
    if (!holding_) {
        holding_ = true;
        holdTimer_.start(longest);
    }
}

void KECanvasReadoutView::changed() {
    if (!holding_) {
        showHeld();
    }
}

// The view covers the whole window: repainting all of it would repaint everything below, so only the
// plate's old and new places are.
void KECanvasReadoutView::showHeld() {
    holding_ = false;
    holdTimer_.stop();
    const bool newText = text_ != shownText_;
    QSizeF size = shownPlate_.size();
    if (newText) {
        shownLine_ = shape(text_, size);
        shownText_ = text_;
        measuredText_.clear();
    }
    const QRectF plate = text_.empty() ? QRectF() : QRectF(mouseLocation_, size);
    if (plate == shownPlate_ && !newText) {
        return;
    }
    if (!shownPlate_.isEmpty()) {
        update(shownPlate_.toAlignedRect().adjusted(-1, -1, 1, 1));
    }
    shownPlate_ = plate;
    if (!shownPlate_.isEmpty()) {
        update(shownPlate_.toAlignedRect().adjusted(-1, -1, 1, 1));
    }
}

void KECanvasReadoutView::paintEvent(QPaintEvent* event) {
    const QRectF plate = shownPlate_;
    // Below a window-wide view, most repaints are elsewhere.
    if (plate.isEmpty() || !event->region().intersects(plate.toAlignedRect().adjusted(-1, -1, 1, 1))) {
        return;
    }
    // The plate's rounded corners, drawn once per size: the readout stands on whole device pixels, where
    // its picture falls as the plate itself would.
    const double ratio = devicePixelRatioF();
    const QColor fill = KEColors::oveCanvasOverlayBackgroundColor().qColor();
    if (plateImage_.isNull() || plateImageSize_ != plate.size() || plateImage_.devicePixelRatio() != ratio ||
        plateImageColor_ != fill) {
        plateImage_ = QImage(QSize(static_cast<int>(std::ceil(plate.width() * ratio)),
                                   static_cast<int>(std::ceil(plate.height() * ratio))),
                             QImage::Format_ARGB32_Premultiplied);
        plateImage_.setDevicePixelRatio(ratio);
        plateImage_.fill(Qt::transparent);
        QPainter plating(&plateImage_);
        plating.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(), plate.size()), kReadoutCornerRadius, kReadoutCornerRadius);
        plating.fillPath(path, fill);
        plateImageSize_ = plate.size();
        plateImageColor_ = fill;
    }
    QPainter painter(this);
    painter.drawImage(plate.topLeft(), plateImage_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(KEColors::oveCanvasOverlayTextColor().qColor());
    if (shownLine_) {
        shownLine_->draw(painter, plate.topLeft() + QPointF(kReadoutInsetX, kReadoutInsetY));
    }
}
