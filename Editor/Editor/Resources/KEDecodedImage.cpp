#include "Resources/KEDecodedImage+Qt.h"

#include "Resources/KEContentTypes.h"

#include "Viewforge/image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>
#include <QPdfDocument>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace {

// Encoded data that did not decode, by identity: an image without a bitmap is shown on every update, and
// each try decodes its data again and logs the same failure. A resource that changes brings new data,
// which is tried again. The newest few failures are enough: few images are shown at once.
class FailedDecodes {
  public:
    bool contains(const KEDataRef& data) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return std::ranges::any_of(failed_, [&data](const std::weak_ptr<const KEData>& each) {
            return !each.owner_before(data) && !data.owner_before(each);
        });
    }
    void add(const KEDataRef& data) {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::erase_if(failed_, [](const std::weak_ptr<const KEData>& each) { return each.expired(); });
        if (failed_.size() >= kKept) {
            failed_.erase(failed_.begin());
        }
        failed_.push_back(data);
    }

  private:
    static constexpr std::size_t kKept = 64;
    std::mutex mutex_;
    std::vector<std::weak_ptr<const KEData>> failed_;
};

FailedDecodes& failedDecodes() {
    static FailedDecodes failed;
    return failed;
}

// A size of at most `maxPixels` pixels in the proportions of `size`; none when `size` fits already or is not
// known.
std::optional<QSize> scaledToFit(const QSize& size, std::int64_t maxPixels) {
    const std::int64_t pixels = std::int64_t{size.width()} * size.height();
    if (!size.isValid() || size.isEmpty() || pixels <= maxPixels) {
        return std::nullopt;
    }
    const double factor = std::sqrt(static_cast<double>(maxPixels) / static_cast<double>(pixels));
    return QSize(std::max(1, static_cast<int>(size.width() * factor)), std::max(1, static_cast<int>(size.height() * factor)));
}

QByteArray bytesOf(const KEData& data) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

// A JPEG file the renderer would not decode, refused before Qt's reader sees it as the renderer refuses it:
// more scans than it takes (each scan of a progressive file is a pass over the whole image, and Qt's reader
// takes them all, so a few kilobytes that repeat one could keep it busy for a minute), or more pixels than
// it decodes (a progressive file's coefficients for the whole image are held until its last scan, whatever
// size it is read at, so a header of a hundred bytes could ask for gigabytes).
bool isRefusedJPEG(const KEData& data) {
    const std::span<const std::uint8_t> bytes(data.data(), data.size());
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        return false;
    }
    return kelvo::viewforge::KRJPEGScanCount(bytes) > kelvo::viewforge::kKRMaxJPEGScans ||
           !kelvo::viewforge::KRImageFilePixels(bytes);
}

} // namespace

QImage KEDecodedBitmap(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

std::optional<QImage> KEDecodeImageWithData(const KEData& data, std::string_view type, KESize* outSize) {
    return KEDecodeImageWithData(data, type, outSize, INT64_MAX);
}

std::optional<QImage> KEDecodeImageWithData(const KEData& data, std::string_view type, KESize* outSize,
                                            std::int64_t maxPixels) {
    const char* format = nullptr;
    if (type == KEContentTypeJPEG) {
        format = "jpeg";
    } else if (type == KEContentTypePNG) {
        format = "png";
    } else {
        return std::nullopt;
    }
    if (isRefusedJPEG(data)) {
        return std::nullopt;
    }
    QByteArray bytes = bytesOf(data);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    if (const std::optional<QSize> scaled = scaledToFit(reader.size(), maxPixels)) {
        reader.setScaledSize(*scaled);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return std::nullopt;
    }
    if (outSize) {
        *outSize = {static_cast<double>(image.width()), static_cast<double>(image.height())};
    }
    return KEDecodedBitmap(image);
}

bool KEImageDataIsTooLargeToDecode(const KEData& data, std::string_view type) {
    if (type != KEContentTypeJPEG && type != KEContentTypePNG) {
        return false;
    }
    QByteArray bytes = bytesOf(data);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, type == KEContentTypePNG ? "png" : "jpeg");
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    const int limitMegabytes = QImageReader::allocationLimit();
    if (!size.isValid() || size.isEmpty() || limitMegabytes <= 0) {
        return false;
    }
    // Four bytes a pixel, as the reader decodes both.
    const std::int64_t decodedBytes = std::int64_t{size.width()} * size.height() * 4;
    return decodedBytes > std::int64_t{limitMegabytes} * 1024 * 1024;
}

QImage KERenderPDFWithData(const KEData& data, std::int64_t maxPixels) {
    QByteArray bytes = bytesOf(data);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) {
        return {};
    }
    const QSizeF points = document.pagePointSize(0);
    const QSize pixels(qMax(1, qRound(points.width())), qMax(1, qRound(points.height())));
    return KEDecodedBitmap(document.render(0, scaledToFit(pixels, maxPixels).value_or(pixels)));
}

QImage KEReadAnyImageData(const KEData& data, std::string_view type) {
    if (type == KEContentTypePDF) {
        return KERenderPDFWithData(data);
    }
    if (isRefusedJPEG(data)) {
        return {};
    }
    QByteArray bytes = bytesOf(data);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image;
    if (!reader.read(&image)) {
        return {};
    }
    return image;
}

KEImageRef KEImageFromBitmap(const QImage& decoded, KEDataRef encodedData) {
    auto bitmap = std::make_shared<KEImageBitmap>();
    bitmap->width = decoded.width();
    bitmap->height = decoded.height();
    bitmap->hasAlpha = decoded.format() == QImage::Format_ARGB32_Premultiplied;
    bitmap->pixels.resize(static_cast<std::size_t>(bitmap->width) * static_cast<std::size_t>(bitmap->height));
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap->width) * 4;
    for (int y = 0; y < bitmap->height; ++y) {
        std::memcpy(bitmap->pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap->width),
                    decoded.constScanLine(y), rowBytes);
    }
    return KEImage::imageWithBitmap(std::move(bitmap), std::move(encodedData), decoded.width(), decoded.height(),
                                    1.0);
}

QImage KEQImageOfImage(const KEImage& image) {
    QImage shown;
    if (const KEImageBitmapRef& bitmap = image.bitmap();
        bitmap && bitmap->width > 0 && bitmap->height > 0 &&
        bitmap->pixels.size() == static_cast<std::size_t>(bitmap->width) * static_cast<std::size_t>(bitmap->height)) {
        // Shares the pixels (a frame's live value is shown without a copy); the image keeps the bitmap alive.
        auto* kept = new KEImageBitmapRef(bitmap);
        shown = QImage(reinterpret_cast<const uchar*>(bitmap->pixels.data()), bitmap->width, bitmap->height,
                       static_cast<qsizetype>(bitmap->width) * 4,
                       bitmap->hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32,
                       [](void* info) { delete static_cast<KEImageBitmapRef*>(info); }, kept);
    } else if (const KEDataRef& data = image.encodedData();
               data && !data->empty() && !failedDecodes().contains(data)) {
        shown = KEReadAnyImageData(*data, KEContentTypeForImageData(*data).value_or(""));
        if (shown.isNull()) {
            failedDecodes().add(data);
        }
    }
    if (!shown.isNull() && image.scale() > 0) {
        shown.setDevicePixelRatio(image.scale());
    }
    return shown;
}

KEData KEPNGDataOfImage(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        return {};
    }
    return KEData(bytes.begin(), bytes.end());
}

KEImageRef KEImageWithData(const KEDataRef& data, std::string_view type) {
    if (!data) {
        return nullptr;
    }
    if (type == KEContentTypePDF) {
        const QImage page = KERenderPDFWithData(*data);
        return page.isNull() ? nullptr : KEImageFromBitmap(page, data);
    }
    std::optional<QImage> decoded = KEDecodeImageWithData(*data, type, nullptr);
    return decoded ? KEImageFromBitmap(*decoded, data) : nullptr;
}

KEImageRef KEPreviewImageWithData(const KEDataRef& data, std::string_view type, std::int64_t maxPixels) {
    if (!data) {
        return nullptr;
    }
    if (type == KEContentTypePDF) {
        const QImage page = KERenderPDFWithData(*data, maxPixels);
        return page.isNull() ? nullptr : KEImageFromBitmap(page, data);
    }
    std::optional<QImage> decoded = KEDecodeImageWithData(*data, type, nullptr, maxPixels);
    return decoded ? KEImageFromBitmap(*decoded, data) : nullptr;
}
