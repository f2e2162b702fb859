#include "EditorSurface/KEToolbarGlyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

constexpr int kSide = 32; // drawn at twice the 16-point size, for dense displays

QIcon drawn(const QColor& colour, const std::function<void(QPainter&)>& body) {
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    body(painter);
    painter.end();
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

// An arrow pointing up out of an open box: sending something away.
void arrowOutOfBox(QPainter& painter) {
    painter.drawLine(QPointF(16, 4), QPointF(16, 19));
    painter.drawPolyline(QPolygonF({QPointF(10, 10), QPointF(16, 4), QPointF(22, 10)}));
    painter.drawPolyline(QPolygonF({QPointF(11, 14), QPointF(7, 14), QPointF(7, 28), QPointF(25, 28),
                                    QPointF(25, 14), QPointF(21, 14)}));
}

} // namespace

QIcon KEToolbarGlyph(std::string_view name, const QColor& colour) {
    if (name == "toolbar_export" || name == "toolbar_share") {
        return drawn(colour, arrowOutOfBox);
    }
    if (name == "LayerPickerPlus") {
        return drawn(colour, [](QPainter& painter) {
            painter.drawLine(QPointF(16, 7), QPointF(16, 25));
            painter.drawLine(QPointF(7, 16), QPointF(25, 16));
        });
    }
    if (name == "toolbar_help") {
        return drawn(colour, [](QPainter& painter) {
            painter.drawEllipse(QPointF(16, 16), 12, 12);
            QPainterPath hook;
            hook.moveTo(12, 13);
            hook.cubicTo(12, 8, 20, 8, 20, 13);
            hook.cubicTo(20, 16, 16, 16, 16, 20);
            painter.drawPath(hook);
            painter.drawPoint(QPointF(16, 24));
        });
    }
    if (name == "toolbar_reload") {
        return drawn(colour, [](QPainter& painter) {
            painter.drawArc(QRectF(6, 6, 20, 20), 100 * 16, 290 * 16);
            painter.drawPolyline(QPolygonF({QPointF(13, 2), QPointF(18, 6), QPointF(13, 10)}));
        });
    }
    if (name == "toolbar_record") {
        return drawn(colour, [](QPainter& painter) {
            painter.drawEllipse(QPointF(16, 16), 11, 11);
            painter.setBrush(painter.pen().color());
            painter.drawEllipse(QPointF(16, 16), 5.5, 5.5);
        });
    }
    if (name == "toolbar_options") {
        return drawn(colour, [](QPainter& painter) {
            painter.setBrush(painter.pen().color());
            for (const double x : {8.0, 16.0, 24.0}) {
                painter.drawEllipse(QPointF(x, 16), 2, 2);
            }
        });
    }
    return {};
}
