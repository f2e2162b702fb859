// make-device-artwork: draws the frame images of the built-in devices and the shared hand images, with
// plain shapes and gradients, into a resource folder (Viewer/Resources by default):
//
//   make-device-artwork [RESOURCE_FOLDER]
//
// Frame images are drawn at one pixel per point for the phone and the tablet and at 1.5 for the tall
// phone, as their "info.json" files say (screenScale × deviceImageScale); hands at one pixel per point.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

struct Face {
    QColor body;
    QColor bodyEdge;
    QColor face;
    QColor detail;
};

// A phone or tablet body around a screen of `screen` points with the given insets, at `scale` pixels per
// point: a rounded body with a lit edge, the face, a speaker slot, a camera and (optionally) a home button.
QImage drawDevice(QSizeF screen, double top, double side, double bottom, double radius, double scale,
                  const Face& colours, bool homeButton) {
    const QSizeF body(screen.width() + 2 * side, screen.height() + top + bottom);
    QImage image(static_cast<int>(std::ceil(body.width() * scale)),
                 static_cast<int>(std::ceil(body.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);

    const QRectF outer(0.5, 0.5, body.width() - 1, body.height() - 1);
    QLinearGradient edge(outer.topLeft(), outer.bottomRight());
    edge.setColorAt(0.0, colours.bodyEdge.lighter(115));
    edge.setColorAt(0.5, colours.body);
    edge.setColorAt(1.0, colours.bodyEdge);
    painter.setPen(QPen(colours.bodyEdge.darker(140), 1.0));
    painter.setBrush(edge);
    painter.drawRoundedRect(outer, radius, radius);

    const QRectF face = outer.adjusted(3, 3, -3, -3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.face);
    painter.drawRoundedRect(face, radius - 3, radius - 3);

    // Where the screen goes: the viewer draws the screen and its black rim over it.
    painter.setBrush(QColor(20, 20, 22));
    painter.drawRect(QRectF(side - 1, top - 1, screen.width() + 2, screen.height() + 2));

    const double middle = body.width() / 2.0;
    painter.setBrush(colours.detail);
    painter.drawRoundedRect(QRectF(middle - 24, top / 2.0 - 3, 48, 6), 3, 3);
    painter.drawEllipse(QPointF(middle - 44, top / 2.0), 5, 5);
    painter.drawEllipse(QPointF(middle, top / 2.0 - 22), 3, 3);
    if (homeButton) {
        const QPointF centre(middle, top + screen.height() + bottom / 2.0);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colours.detail, 2.5));
        painter.drawEllipse(centre, 26, 26);
    }
    // Side buttons on the body's edges.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.bodyEdge.darker(120));
    painter.drawRect(QRectF(body.width() - 2.5, top + 40, 2.5, 60));
    painter.drawRect(QRectF(0, top + 20, 2.5, 36));
    painter.drawRect(QRectF(0, top + 70, 2.5, 36));
    return image;
}

// A hand holding a phone of about 420 × 890 points from below, drawn behind it: the palm under the lower
// half, the thumb coming up on the left, four fingertips showing on the right. `curl` bends the fingers.
QImage drawHand(double curl, QColor skin) {
    const QSize size(760, 1240);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);

    QRadialGradient shade(centre + QPointF(-80, 420), 520);
    shade.setColorAt(0.0, skin.lighter(112));
    shade.setColorAt(1.0, skin.darker(118));
    painter.setPen(QPen(skin.darker(135), 2.0));
    painter.setBrush(shade);

    // The wrist and palm.
    QPainterPath palm;
    palm.moveTo(centre + QPointF(-150, 620));
    palm.cubicTo(centre + QPointF(-330, 420), centre + QPointF(-300, 150), centre + QPointF(-215, 60));
    palm.lineTo(centre + QPointF(230, 90));
    palm.cubicTo(centre + QPointF(300, 250), centre + QPointF(240, 480), centre + QPointF(150, 620));
    palm.closeSubpath();
    painter.drawPath(palm);

    // The thumb along the left edge.
    QPainterPath thumb;
    thumb.moveTo(centre + QPointF(-230, 200));
    thumb.cubicTo(centre + QPointF(-290, 60), centre + QPointF(-275, -60), centre + QPointF(-238, -150));
    thumb.cubicTo(centre + QPointF(-220, -190), centre + QPointF(-185, -180), centre + QPointF(-190, -130));
    thumb.cubicTo(centre + QPointF(-200, -40), centre + QPointF(-180, 80), centre + QPointF(-160, 180));
    thumb.closeSubpath();
    painter.drawPath(thumb);

    // Four fingertips past the right edge.
    for (int i = 0; i < 4; ++i) {
        const double y = -120 + i * 95 + curl * i * 12;
        const double reach = 265 - i * 6 - curl * 20;
        painter.drawRoundedRect(QRectF(centre.x() + 150, centre.y() + y, reach - 150 + 40, 62), 31, 31);
    }
    return image;
}

bool save(const QImage& image, const QString& path) {
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "make-device-artwork: could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QString root =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Editor/Editor/Viewer/Resources");
    const QDir folder(root);
    const Face white{QColor(226, 226, 230), QColor(180, 180, 186), QColor(246, 246, 248),
                     QColor(150, 150, 156)};
    const Face black{QColor(60, 60, 64), QColor(34, 34, 38), QColor(22, 22, 24), QColor(70, 70, 76)};
    const Face silver{QColor(210, 212, 216), QColor(150, 152, 158), QColor(236, 237, 240),
                      QColor(130, 132, 138)};
    const Face graphite{QColor(92, 94, 100), QColor(58, 60, 66), QColor(30, 30, 34), QColor(90, 92, 98)};
    const QColor skin(224, 172, 138);

    bool ok = true;
    const QSizeF phone(375, 667);
    for (const auto& [name, colours] : {std::pair{"White", white}, {"Black", black}, {"Silver", silver}}) {
        ok = save(drawDevice(phone, 110, 22, 110, 56, 1.0, colours, true),
                  folder.filePath(QStringLiteral("Devices/Phone.lattixdevice/frame-%1.png").arg(name))) &&
             ok;
    }
    const QSizeF tall(360, 640);
    for (const auto& [name, colours] : {std::pair{"Black", graphite}, {"White", white}}) {
        ok = save(drawDevice(tall, 80, 18, 90, 44, 1.5, colours, false),
                  folder.filePath(QStringLiteral("Devices/TallPhone.lattixdevice/frame-%1.png").arg(name))) &&
             ok;
    }
    ok = save(drawDevice(QSizeF(768, 1024), 80, 50, 80, 48, 1.0, silver, true),
              folder.filePath(QStringLiteral("Devices/Tablet.lattixdevice/frame-Silver.png"))) &&
         ok;
    ok = save(drawHand(0.0, skin), folder.filePath(QStringLiteral("SharedDeviceImages/hand-open.png"))) && ok;
    ok = save(drawHand(1.0, skin.darker(108)),
              folder.filePath(QStringLiteral("SharedDeviceImages/hand-curled.png"))) &&
         ok;
    return ok ? 0 : 1;
}
