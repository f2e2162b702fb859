#include "SharedViews/KEShownPicture.h"

#include "Viewforge/image.h"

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
    const QSize over = QSize(source->width(), source->height()) - pixels;
    const bool shownSize = over.width() >= 0 && over.width() <= 1 && over.height() >= 0 && over.height() <= 1;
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

void KEShownPicture::reset() {
    image_ = QImage();
    held_.reset();
    number_ = kNoPicture;
}
