#include "Systems/KESystemMakerIconImage.h"

#include "Resources/KEDecodedImage+Qt.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <charconv>

double KESystemMakerIconScaleForKey(std::string_view scaleKey) {
    const std::size_t at = scaleKey.rfind('@');
    if (at == std::string_view::npos || scaleKey.size() < at + 3 || scaleKey.back() != 'x') {
        return 1.0;
    }
    const char* first = scaleKey.data() + at + 1;
    const char* last = scaleKey.data() + scaleKey.size() - 1;
    double scale = 1.0;
    const auto result = std::from_chars(first, last, scale, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == last && scale > 0 ? scale : 1.0;
}

KEImageRef KESystemMakerIconFromData(const QByteArray& data, std::string_view scaleKey) {
    if (data.isEmpty() || static_cast<std::size_t>(data.size()) > kKESystemMakerIconMaxBytes) {
        return nullptr;
    }
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header's dimensions are checked before any pixel is decoded; the allocation limit (in MiB)
    // catches a header that lies.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.width() > kKESystemMakerIconMaxSide ||
        declared.height() > kKESystemMakerIconMaxSide) {
        return nullptr;
    }
    reader.setAllocationLimit(4 * kKESystemMakerIconMaxSide * kKESystemMakerIconMaxSide / (1 << 20) + 1);
    const QImage image = reader.read();
    if (image.isNull() || image.width() > kKESystemMakerIconMaxSide || image.height() > kKESystemMakerIconMaxSide) {
        return nullptr;
    }
    KEData png = KEPNGDataOfImage(image);
    if (png.empty()) {
        return nullptr;
    }
    const double scale = KESystemMakerIconScaleForKey(scaleKey);
    return KEImage::imageWithEncodedData(std::make_shared<const KEData>(std::move(png)), image.width() / scale,
                                         image.height() / scale, scale);
}

KEImageRef KESystemMakerIconFromFile(const std::filesystem::path& file, std::string_view scaleKey) {
    QFile input(QString::fromStdString(file.string()));
    if (!input.open(QIODevice::ReadOnly) || input.size() > static_cast<qint64>(kKESystemMakerIconMaxBytes)) {
        return nullptr;
    }
    return KESystemMakerIconFromData(input.read(static_cast<qint64>(kKESystemMakerIconMaxBytes)), scaleKey);
}
