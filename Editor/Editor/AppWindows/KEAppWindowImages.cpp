#include "AppWindows/KEAppWindowImages.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr QColor kInk(27, 33, 39);
constexpr QColor kAccent(52, 120, 246);

QPixmap canvas(int points) {
    const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(points, points) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A rounded device outline with a screen, `aspect` its height over its width.
void drawDevice(QPainter& painter, qreal s, qreal aspect, bool withNotch) {
    const qreal w = aspect >= 1 ? s * 0.5 : s * 0.8;
    const qreal h = aspect >= 1 ? w * aspect : w * aspect;
    const QRectF body((s - w) / 2, (s - h) / 2, w, h);
    painter.setPen(QPen(kInk, s / 14));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body, s / 10, s / 10);
    if (withNotch) {
        painter.drawLine(QPointF(s / 2 - s / 12, body.top() + s / 9), QPointF(s / 2 + s / 12, body.top() + s / 9));
    }
}

} // namespace

namespace KEAppWindowImages {

QPixmap applicationIcon(int points) {
    QPixmap pixmap = canvas(points);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = points;
    QLinearGradient background(0, 0, 0, s);
    background.setColorAt(0, QColor(88, 156, 255));
    background.setColorAt(1, QColor(40, 92, 214));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88), s * 0.2, s * 0.2);
    // A lattice of three patches joined by links: the patch graph the program edits.
    painter.setPen(QPen(QColor(255, 255, 255, 200), s * 0.04, Qt::SolidLine, Qt::RoundCap));
    const QPointF a(s * 0.3, s * 0.34), b(s * 0.7, s * 0.5), c(s * 0.34, s * 0.7);
    painter.drawLine(a, b);
    painter.drawLine(c, b);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (const QPointF& p : {a, b, c}) {
        painter.drawRoundedRect(QRectF(p.x() - s * 0.1, p.y() - s * 0.07, s * 0.2, s * 0.14), s * 0.03, s * 0.03);
    }
    return pixmap;
}

QIcon applicationIconSet() {
    QIcon icon;
    for (int size : {16, 32, 64, 128, 256}) {
        icon.addPixmap(applicationIcon(size));
    }
    return icon;
}

QPixmap imageNamed(const QString& name, int points) {
    QPixmap pixmap = canvas(points);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = points;
    const QPen ink(kInk, s / 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(ink);
    if (name == QLatin1String("new_android")) {
        drawDevice(painter, s, 1.75, false);
        painter.drawLine(QPointF(s * 0.44, s * 0.8), QPointF(s * 0.56, s * 0.8));
    } else if (name == QLatin1String("new_ios")) {
        drawDevice(painter, s, 1.9, true);
    } else if (name == QLatin1String("new_desktop")) {
        drawDevice(painter, s, 0.68, false);
        painter.drawLine(QPointF(s * 0.1, s * 0.36), QPointF(s * 0.9, s * 0.36));
    } else if (name == QLatin1String("open_examples")) {
        painter.drawRoundedRect(QRectF(s * 0.14, s * 0.18, s * 0.72, s * 0.64), s * 0.08, s * 0.08);
        painter.setBrush(kInk);
        QPainterPath play;
        play.moveTo(s * 0.42, s * 0.36);
        play.lineTo(s * 0.64, s * 0.5);
        play.lineTo(s * 0.42, s * 0.64);
        play.closeSubpath();
        painter.drawPath(play);
    } else if (name == QLatin1String("open_docs")) {
        painter.drawRoundedRect(QRectF(s * 0.2, s * 0.12, s * 0.6, s * 0.76), s * 0.06, s * 0.06);
        for (qreal y : {0.34, 0.5, 0.66}) {
            painter.drawLine(QPointF(s * 0.32, s * y), QPointF(s * 0.68, s * y));
        }
    } else if (name == QLatin1String("open_group")) {
        painter.drawEllipse(QPointF(s * 0.36, s * 0.38), s * 0.13, s * 0.13);
        painter.drawEllipse(QPointF(s * 0.66, s * 0.42), s * 0.1, s * 0.1);
        painter.drawArc(QRectF(s * 0.14, s * 0.58, s * 0.44, s * 0.4), 0, 180 * 16);
        painter.drawArc(QRectF(s * 0.5, s * 0.6, s * 0.32, s * 0.3), 0, 180 * 16);
    } else if (name == QLatin1String("Preferences-General")) {
        painter.drawEllipse(QPointF(s / 2, s / 2), s * 0.3, s * 0.3);
        painter.drawEllipse(QPointF(s / 2, s / 2), s * 0.1, s * 0.1);
        for (int i = 0; i < 8; ++i) {
            painter.save();
            painter.translate(s / 2, s / 2);
            painter.rotate(i * 45.0);
            painter.drawLine(QPointF(0, -s * 0.3), QPointF(0, -s * 0.42));
            painter.restore();
        }
    } else if (name == QLatin1String("Preferences-Graph")) {
        painter.setPen(QPen(kAccent, s / 14, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(s * 0.34, s * 0.32), QPointF(s * 0.66, s * 0.68));
        painter.setPen(ink);
        painter.drawRoundedRect(QRectF(s * 0.1, s * 0.2, s * 0.34, s * 0.24), s * 0.05, s * 0.05);
        painter.drawRoundedRect(QRectF(s * 0.56, s * 0.56, s * 0.34, s * 0.24), s * 0.05, s * 0.05);
    } else if (name == QLatin1String("Preferences-Viewer")) {
        drawDevice(painter, s, 1.75, true);
    } else if (name == QLatin1String("Preferences-Systems")) {
        for (int i = 0; i < 3; ++i) {
            painter.drawRoundedRect(QRectF(s * (0.16 + 0.08 * i), s * (0.52 - 0.16 * i), s * 0.52, s * 0.3),
                                    s * 0.05, s * 0.05);
        }
    } else if (name == QLatin1String("Preferences-Tests")) {
        QPainterPath flask;
        flask.moveTo(s * 0.4, s * 0.14);
        flask.lineTo(s * 0.4, s * 0.42);
        flask.lineTo(s * 0.18, s * 0.84);
        flask.lineTo(s * 0.82, s * 0.84);
        flask.lineTo(s * 0.6, s * 0.42);
        flask.lineTo(s * 0.6, s * 0.14);
        painter.drawPath(flask);
    } else {
        return {};
    }
    return pixmap;
}

} // namespace KEAppWindowImages
