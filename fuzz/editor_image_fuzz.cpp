// The editor's own reading of images, as its previews, wells and layer rows read a stranger's file: a PNG
// or a JPEG read whole or scaled down as it is read, and TIFF or GIF data through Qt's other readers. The
// first byte picks the reader, the rest is the file. What decodes is no larger than asked for, and a JPEG of
// more scans than the renderer takes decodes here neither.
#include "fuzz_support.h"

#include "Resources/KEContentTypes.h"
#include "Resources/KEDecodedImage+Qt.h"

#include "Viewforge/image.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// The previews' bound; small, so that each input stays quick.
constexpr std::int64_t kFuzzMaxPixels = std::int64_t{512} * 512;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const KEData file(data + 1, data + size);
    const std::uint8_t pick = data[0] % 4;
    const std::string_view type = pick == 1 ? KEContentTypeJPEG : pick == 2 ? KEContentTypeTIFF
                                  : pick == 3                   ? KEContentTypeGIF
                                                                : KEContentTypePNG;
    if (pick <= 1) {
        KESize decodedSize{};
        const std::optional<QImage> scaled = KEDecodeImageWithData(file, type, &decodedSize, kFuzzMaxPixels);
        if (scaled) {
            kelvo::fuzz::check(std::int64_t{scaled->width()} * scaled->height() <= kFuzzMaxPixels,
                               "a preview decoded larger than it was asked to be");
            kelvo::fuzz::check(kelvo::viewforge::KRJPEGScanCount(file) <= kelvo::viewforge::kKRMaxJPEGScans,
                               "a JPEG of more scans than the bound decoded");
        }
    } else {
        const QImage any = KEReadAnyImageData(file, type);
        kelvo::fuzz::check(any.isNull() || (any.width() > 0 && any.height() > 0), "a read image has no pixels");
    }
    return 0;
}
