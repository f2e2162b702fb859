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

void KECanvasReadoutView::setText(const std::string& text) {
    if (text != text_) {
        text_ = text;
        update();
    }
}

void KECanvasReadoutView::setMouseLocation(QPointF location) {
    if (location != mouseLocation_) {
        mouseLocation_ = location;
        update();
    }
}

void KECanvasReadoutView::paintEvent(QPaintEvent*) {
    if (text_.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString text = QString::fromStdString(text_);
    const QFontMetricsF metrics(font());
    const QRectF plate(mouseLocation_, QSizeF(metrics.horizontalAdvance(text) + 2.0 * kReadoutPadding,
                                              metrics.height() + 2.0 * kReadoutPadding));
    QPainterPath path;
    path.addRoundedRect(plate, kReadoutCornerRadius, kReadoutCornerRadius);
    painter.fillPath(path, QColor(0, 0, 0, 102));
    painter.setPen(Qt::white);
    painter.drawText(plate, Qt::AlignCenter, text);
}
