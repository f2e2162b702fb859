// The renderer's image decoding on arbitrary files: the header readers must agree with the decoder, and a
// decoded image must have the pixels its header promised, within the limits.
#include "fuzz_support.h"

#include "Viewforge/image.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

using namespace kelvo::viewforge;

namespace {

// Larger images decode correctly too, only slowly: the limits themselves are what the decoder enforces.
constexpr std::int64_t kFuzzMaxPixels = std::int64_t{1} << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<std::int64_t> pixels = KRImageFilePixels(bytes);
    (void)KRImageDecodeScratchBytes(bytes);
    const int scans = KRJPEGScanCount(bytes);
    kelvo::fuzz::check(scans >= 0, "a negative count of scans");
    if (pixels) {
        kelvo::fuzz::check(*pixels > 0 && *pixels <= kKRMaxImagePixels, "the header promised pixels beyond the limits");
    }
    if (pixels && *pixels > kFuzzMaxPixels) {
        return 0;
    }
    const std::optional<KRImage> image = KRDecodeImage(bytes);
    if (image) {
        kelvo::fuzz::check(pixels.has_value(), "an image decoded from a file whose header reads as none");
        kelvo::fuzz::check(!image->empty(), "a decoded image without pixels");
        kelvo::fuzz::check(std::int64_t{image->width()} * image->height() == *pixels,
                           "the decoded image has other pixels than its header said");
        kelvo::fuzz::check(scans <= kKRMaxJPEGScans, "a JPEG file of too many scans decoded");
    }
    return 0;
}
