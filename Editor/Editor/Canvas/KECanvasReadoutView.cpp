#include "Canvas/KECanvasReadoutView.h"

#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"

#include "Quiltwork/qt_values.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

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
}

// The view covers the whole window: repainting all of it would repaint everything below, so only the
// plate's old and new places are.
void KECanvasReadoutView::setText(const std::string& text) {
    if (text != text_) {
        update(plateRect().toAlignedRect().adjusted(-1, -1, 1, 1));
        text_ = text;
        update(plateRect().toAlignedRect().adjusted(-1, -1, 1, 1));
    }
}

void KECanvasReadoutView::setMouseLocation(QPointF location) {
    if (location != mouseLocation_) {
        update(plateRect().toAlignedRect().adjusted(-1, -1, 1, 1));
        mouseLocation_ = location;
        update(plateRect().toAlignedRect().adjusted(-1, -1, 1, 1));
    }
}

QRectF KECanvasReadoutView::plateRect() const {
    if (text_.empty()) {
        return {};
    }
    const QFontMetricsF metrics(font());
    return QRectF(mouseLocation_,
                  QSizeF(metrics.horizontalAdvance(QString::fromStdString(text_)) + 2.0 * kReadoutInsetX,
                         metrics.height() + 2.0 * kReadoutInsetY));
}

void KECanvasReadoutView::paintEvent(QPaintEvent*) {
    if (text_.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString text = QString::fromStdString(text_);
    const QRectF plate = plateRect();
    QPainterPath path;
    path.addRoundedRect(plate, kReadoutCornerRadius, kReadoutCornerRadius);
    painter.fillPath(path, KEColors::oveCanvasOverlayBackgroundColor().qColor());
    painter.setPen(KEColors::oveCanvasOverlayTextColor().qColor());
    painter.drawText(plate, Qt::AlignCenter, text);
}
