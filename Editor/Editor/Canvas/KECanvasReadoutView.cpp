#include "Canvas/KECanvasReadoutView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr double kReadoutCornerRadius = 5.0;
constexpr double kReadoutPadding = 4.0;
} // namespace

KECanvasReadoutView::KECanvasReadoutView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    QFont font = this->font();
    font.setPointSizeF(13.0);
    font.setWeight(QFont::Light);
    setFont(font);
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
                  QSizeF(metrics.horizontalAdvance(QString::fromStdString(text_)) + 2.0 * kReadoutPadding,
                         metrics.height() + 2.0 * kReadoutPadding));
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
    painter.fillPath(path, QColor(0, 0, 0, 102));
    painter.setPen(Qt::white);
    painter.drawText(plate, Qt::AlignCenter, text);
}
