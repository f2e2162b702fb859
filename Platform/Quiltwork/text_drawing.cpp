#include "Quiltwork/text_drawing.h"

#include "Letterset/text_builder.h"

#include <QImage>
#include <QPainter>
#include <QString>

#include <cairo.h>

#include <cmath>
#include <memory>

namespace kelvo::quiltwork::detail {

namespace {

letterset::KTTextBuilder* builder() {
    thread_local std::shared_ptr<letterset::KTTextBuilder> shared = letterset::KTTextBuilder::create();
    return shared.get();
}

bool wraps(QWLineBreakMode mode) {
    return mode == QWLineBreakMode::WordWrapping || mode == QWLineBreakMode::CharWrapping;
}

double measuredWidth(letterset::KTTextBuilder& text, const QString& candidate) {
    text.setText(candidate.toStdString());
    return text.boundingRectWithSize({0.0, 0.0}).width;
}

// The longest form of `text` cut by `mode` with an ellipsis that fits in `width`.
QString truncated(letterset::KTTextBuilder& text, const QString& whole, QWLineBreakMode mode, double width) {
    const QList<uint> characters = whole.toUcs4();
    const auto candidate = [&](qsizetype kept) {
        const QString ellipsis = QStringLiteral("\u2026");
        const auto part = [&](qsizetype from, qsizetype count) {
            return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()) + from, count);
        };
        const qsizetype length = characters.size();
        switch (mode) {
        case QWLineBreakMode::TruncatingHead:
            return ellipsis + part(length - kept, kept);
        case QWLineBreakMode::TruncatingMiddle:
            return part(0, kept - kept / 2) + ellipsis + part(length - kept / 2, kept / 2);
        default:
            return part(0, kept) + ellipsis;
        }
    };
    qsizetype low = 0;
    qsizetype high = characters.size() - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (measuredWidth(text, candidate(middle)) <= width) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return candidate(low);
}

} // namespace

void drawLabelText(QPainter& painter, const QRectF& rect, const std::string& text, const QWFont& font,
                   const QColor& color, QWTextAlignment alignment, QWLineBreakMode lineBreakMode) {
    letterset::KTTextBuilder* layout = builder();
    if (text.empty() || layout == nullptr || rect.width() <= 0.0 || rect.height() <= 0.0) {
        return;
    }
    layout->setFontName(font.name);
    layout->setFontWeight(font.weight);
    layout->setFontSize(font.pointSize);
    layout->setText(text);

    const double wrapWidth = wraps(lineBreakMode) ? rect.width() : 0.0;
    letterset::KTRect measured = layout->boundingRectWithSize({wrapWidth, 0.0});
    const bool truncates = lineBreakMode == QWLineBreakMode::TruncatingHead ||
                           lineBreakMode == QWLineBreakMode::TruncatingMiddle ||
                           lineBreakMode == QWLineBreakMode::TruncatingTail;
    if (truncates && measured.width > rect.width()) {
        layout->setText(truncated(*layout, QString::fromStdString(text), lineBreakMode, rect.width()).toStdString());
        measured = layout->boundingRectWithSize({0.0, 0.0});
    }

    double x = 0.0;
    if (alignment == QWTextAlignment::Center) {
        x = std::floor((rect.width() - measured.width) / 2.0);
    } else if (alignment == QWTextAlignment::Right) {
        x = rect.width() - measured.width;
    }

    const double scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixelWidth = static_cast<int>(std::ceil(rect.width() * scale));
    const int pixelHeight = static_cast<int>(std::ceil(rect.height() * scale));
    QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, pixelWidth,
                                                                   pixelHeight, static_cast<int>(image.bytesPerLine()));
    cairo_t* context = cairo_create(surface);
    cairo_scale(context, scale, scale);
    cairo_translate(context, x, 0.0);
    cairo_set_source_rgba(context, color.redF(), color.greenF(), color.blueF(), color.alphaF());
    layout->drawInContext(context, {wrapWidth, 0.0});
    cairo_destroy(context);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);

    image.setDevicePixelRatio(scale);
    painter.drawImage(rect.topLeft(), image);
}

} // namespace kelvo::quiltwork::detail
