// The layers panel's artwork.

#include "LayerHierarchy/Components/KELayerHierarchyArtwork.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kPixelsPerPoint = 2.0;

QImage canvas(double width, double height) {
    QImage image(QSize(static_cast<int>(width * kPixelsPerPoint), static_cast<int>(height * kPixelsPerPoint)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(kPixelsPerPoint);
    return image;
}

// An open eye, 13 by 8 points: the lids as two arcs meeting at the corners, and the iris.
QImage eye() {
    QImage image = canvas(13, 8);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath lids;
    lids.moveTo(0.7, 4);
    lids.quadTo(6.5, -2.2, 12.3, 4);
    lids.quadTo(6.5, 10.2, 0.7, 4);
    painter.setPen(QPen(Qt::black, 1.1));
    painter.drawPath(lids);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPointF(6.5, 4), 2.1, 2.1);
    return image;
}

// A bent arrow from the top left corner down and into the right edge, 16 by 16 points.
QImage maskArrow() {
    QImage image = canvas(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath stem;
    stem.moveTo(5, 2);
    stem.lineTo(5, 9);
    stem.quadTo(5, 11, 7, 11);
    stem.lineTo(13, 11);
    painter.drawPath(stem);
    QPainterPath head;
    head.moveTo(10.5, 8.5);
    head.lineTo(13, 11);
    head.lineTo(10.5, 13.5);
    painter.drawPath(head);
    return image;
}

// A small square with a round hole, 7 by 7 points: the shape of a stencil.
QImage maskMark() {
    QImage image = canvas(7, 7);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath mark;
    mark.setFillRule(Qt::OddEvenFill);
    mark.addRoundedRect(QRectF(0.5, 0.5, 6, 6), 1.2, 1.2);
    mark.addEllipse(QPointF(3.5, 3.5), 1.7, 1.7);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(mark);
    return image;
}

} // namespace

QImage KELayerHierarchyImageNamed(std::string_view name) {
    if (name == "eyecon") {
        return eye();
    }
    if (name == "LayerMaskToIcon") {
        return maskArrow();
    }
    if (name == "LayerIsMaskOnly") {
        return maskMark();
    }
    return {};
}
