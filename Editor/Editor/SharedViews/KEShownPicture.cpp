#include "SharedViews/KEShownPicture.h"

#include "Viewforge/image.h"

namespace {

// A picture of the size shown, its sides rounded up, is shown as it is.
bool shownUnscaled(const kelvo::viewforge::KRImage& image, QSize pixels) {
    const QSize over = QSize(image.width(), image.height()) - pixels;
    return over.width() >= 0 && over.width() <= 1 && over.height() >= 0 && over.height() <= 1;
}

} // namespace

const QImage& KEShownPicture::show(const kelvo::viewforge::KRRendererPicture& picture, QSize pixels,
                                   double ratio) {
    if (picture.number == number_ && image_.size() == pixels) {
        return image_;
    }
    reset();
    number_ = picture.number;
    const std::shared_ptr<const kelvo::viewforge::KRImage>& source = picture.image;
    if (!source || source->empty() || pixels.isEmpty()) {
        return image_;
    }
    const bool shownSize = shownUnscaled(*source, pixels);
    const QSize taken = shownSize ? pixels : QSize(source->width(), source->height());
    // An opaque picture is copied where it is drawn rather than blended: the same pixels, with their
    // alpha bytes all 255.
    image_ = QImage(source->data(), taken.width(), taken.height(), source->stride(),
                    picture.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (shownSize) {
        held_ = source;
    } else {
        image_ = image_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    image_.setDevicePixelRatio(ratio);
    return image_;
}

std::optional<QRegion> KEShownPicture::changedRegion(const kelvo::viewforge::KRRendererPicture& from,
                                                     const kelvo::viewforge::KRRendererPicture& to,
                                                     QSize pixels, double ratio) {
    if (to.changedSince == 0 || to.changedSince != from.number || to.changed == nullptr ||
        from.image == nullptr || to.image == nullptr || !shownUnscaled(*from.image, pixels) ||
        !shownUnscaled(*to.image, pixels) || !(ratio > 0.0)) {
        return std::nullopt;
    }
    QRegion region;
    for (const kelvo::viewforge::KRPixelRect& rect : *to.changed) {
        const QRectF shown(rect.x / ratio, rect.y / ratio, rect.width / ratio, rect.height / ratio);
        region += shown.toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    return region;
}

void KEShownPicture::reset() {
    image_ = QImage();
    held_.reset();
    number_ = kNoPicture;
}
