#include "KEImageUtilities.h"

#include "Preferences/size_multiplier.h"

#include <QColor>

#include <cmath>

QImage KEImageCompositeWithColor(const QImage& image, QPainter::CompositionMode mode, const QColor& color) {
    if (image.isNull()) {
        return image;
    }
    // Premultiplied ARGB is the format the compositing modes work in; the copy never shares with `image`.
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    copy.detach();
    QPainter painter(&copy);
    painter.setCompositionMode(mode);
    painter.fillRect(QRectF(QPointF(0, 0), copy.deviceIndependentSize()), color);
    painter.end();
    return copy;
}

QImage KEImageTintWithColor(const QImage& image, const QColor& color) {
    return KEImageCompositeWithColor(image, QPainter::CompositionMode_SourceAtop, color);
}

QImage KEImageReplaceWithColor(const QImage& image, const QColor& color) {
    return KEImageCompositeWithColor(image, QPainter::CompositionMode_SourceIn, color);
}

QImage KEImageScaledForSizeMultiplier(const QImage& image) {
    const double multiplier = kelvo::preferences::KESizeMultiplier();
    if (multiplier == 1 || image.isNull()) {
        return image;
    }
    const QSize pixels(int(std::lround(image.width() * multiplier)), int(std::lround(image.height() * multiplier)));
    QImage scaled(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    scaled.setDevicePixelRatio(image.devicePixelRatio());
    scaled.fill(Qt::transparent);
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), scaled.deviceIndependentSize()), image);
    return scaled;
}

QImage KEMagnifierImage(const QColor& color, double scale) {
    const int side = static_cast<int>(28 * scale);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5 * scale));
    painter.drawEllipse(QPointF(13 * scale, 13 * scale), 4.5 * scale, 4.5 * scale);
    painter.drawLine(QPointF(16.5 * scale, 16.5 * scale), QPointF(20 * scale, 20 * scale));
    return image;
}
