#include "Viewforge/image.h"

#include <png.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace kelvo::viewforge {

namespace {

bool sizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= static_cast<std::uint64_t>(kKRMaxImageSide) &&
           height <= static_cast<std::uint64_t>(kKRMaxImageSide) &&
           width * height <= static_cast<std::uint64_t>(kKRMaxImagePixels);
}

std::uint8_t premultiply(std::uint8_t component, std::uint8_t alpha) {
    return static_cast<std::uint8_t>((component * alpha + 127) / 255);
}

// Straight BGRA bytes (the order of an ARGB word in memory on this little-endian machine) to
// premultiplied ones, in place.
void premultiplyBGRA(std::uint8_t* bytes, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, bytes += 4) {
        const std::uint8_t alpha = bytes[3];
        if (alpha != 255) {
            bytes[0] = premultiply(bytes[0], alpha);
            bytes[1] = premultiply(bytes[1], alpha);
            bytes[2] = premultiply(bytes[2], alpha);
        }
    }
}

std::optional<std::int64_t> pixelsOf(std::uint64_t width, std::uint64_t height) {
    return sizeAllowed(width, height) ? std::optional<std::int64_t>(static_cast<std::int64_t>(width * height))
                                      : std::nullopt;
}

bool isPNG(std::span<const std::uint8_t> bytes) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= 8 && std::memcmp(bytes.data(), signature, 8) == 0;
}

bool isJPEG(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::optional<KRImage> decodePNG(std::span<const std::uint8_t> bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    if (!sizeAllowed(png.width, png.height)) {
        png_image_free(&png);
        return std::nullopt;
    }
    KRImage image(static_cast<int>(png.width), static_cast<int>(png.height));
    png.format = PNG_FORMAT_BGRA;
    if (image.empty() || !png_image_finish_read(&png, nullptr, image.data(), image.stride(), nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    premultiplyBGRA(image.data(), static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()));
    return image;
}

// libjpeg reports errors by calling error_exit, which must not return: it jumps back into decodeJPEG.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void jpegIgnoreMessage(j_common_ptr, int) {}
void jpegNoOutput(j_common_ptr) {}

// The pixels of a JPEG file by its header. Only plain C objects of this frame are touched after the jump.
std::optional<std::int64_t> jpegPixels(std::span<const std::uint8_t> bytes) {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.emit_message = jpegIgnoreMessage;
    errors.manager.output_message = jpegNoOutput;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    const std::optional<std::int64_t> pixels = pixelsOf(info.image_width, info.image_height);
    jpeg_destroy_decompress(&info);
    return pixels;
}

// Decodes into `image`. Only plain C objects of this frame are touched after the jump.
bool decodeJPEG(std::span<const std::uint8_t> bytes, KRImage& image) {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.emit_message = jpegIgnoreMessage;
    errors.manager.output_message = jpegNoOutput;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (!sizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    if (static_cast<int>(info.output_width) != image.width() || static_cast<int>(info.output_height) != image.height()) {
        image = KRImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    }
    if (image.empty()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.data() + static_cast<std::size_t>(info.output_scanline) * static_cast<std::size_t>(image.stride());
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

KRImage::KRImage(int width, int height) {
    if (width <= 0 || height <= 0 || !sizeAllowed(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
        return;
    }
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
}

std::uint32_t KRImage::pixel(int x, int y) const {
    std::uint32_t value = 0;
    std::memcpy(&value, pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride()) + static_cast<std::size_t>(x) * 4, 4);
    return value;
}

void KRImage::setPixel(int x, int y, std::uint32_t argb) {
    std::memcpy(pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride()) + static_cast<std::size_t>(x) * 4, &argb, 4);
}

void KRImage::fill(std::uint32_t argb) {
    for (std::size_t at = 0; at < pixels_.size(); at += 4) {
        std::memcpy(pixels_.data() + at, &argb, 4);
    }
}

namespace {

// Sums each block's channels into per-column counters, then divides. `Factor` is the block's side when
// known at compile time (3x pictures), 0 to read `factor`. Up to 256 pixels a block, channels are summed
// two to a word in 16-bit lanes, which hold such sums; larger blocks sum each channel on its own.
template <int Factor> void downsampleBlocks(const KRImage& image, int factor, KRImage& smaller) {
    const int side = Factor != 0 ? Factor : factor;
    const std::uint64_t count = static_cast<std::uint64_t>(side) * static_cast<std::uint64_t>(side);
    // Division by the block's size as a multiplication, exact while 256 * count^2 stays within 2^48.
    const std::uint64_t reciprocal = ((std::uint64_t{1} << 48) + count - 1) / count;
    const auto average = [&](std::uint64_t sum) {
        return static_cast<std::uint32_t>(((sum + count / 2) * reciprocal) >> 48);
    };
    const bool lanes = count <= 256;
    constexpr std::uint32_t kLanes = 0x00ff00ffu;
    const std::size_t width = static_cast<std::size_t>(smaller.width());
    const std::size_t stride = static_cast<std::size_t>(image.stride());
    std::vector<std::uint64_t> sums(width * 4);
    std::vector<std::uint32_t> even(width), odd(width);
    for (int y = 0; y < smaller.height(); ++y) {
        const std::uint8_t* rows =
            image.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(side) * stride;
        std::uint8_t* out =
            smaller.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(smaller.stride());
        if (lanes) {
            std::fill(even.begin(), even.end(), 0u);
            std::fill(odd.begin(), odd.end(), 0u);
            for (int by = 0; by < side; ++by) {
                const std::uint8_t* row = rows + static_cast<std::size_t>(by) * stride;
                for (std::size_t x = 0; x < width; ++x) {
                    std::uint32_t e = 0, o = 0;
                    for (int bx = 0; bx < side; ++bx) {
                        std::uint32_t p = 0;
                        std::memcpy(
                            &p, row + (x * static_cast<std::size_t>(side) + static_cast<std::size_t>(bx)) * 4,
                            4);
                        e += p & kLanes;
                        o += (p >> 8) & kLanes;
                    }
                    even[x] += e;
                    odd[x] += o;
                }
            }
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint32_t averaged = average(even[x] & 0xffffu) | average(odd[x] & 0xffffu) << 8 |
                                               average(even[x] >> 16) << 16 | average(odd[x] >> 16) << 24;
                std::memcpy(out + x * 4, &averaged, 4);
            }
            continue;
        }
        std::fill(sums.begin(), sums.end(), 0);
        for (int by = 0; by < side; ++by) {
            const std::uint8_t* row = rows + static_cast<std::size_t>(by) * stride;
            for (std::size_t x = 0; x < width; ++x) {
                std::uint64_t* sum = &sums[x * 4];
                for (int bx = 0; bx < side; ++bx) {
                    std::uint32_t p = 0;
                    std::memcpy(
                        &p, row + (x * static_cast<std::size_t>(side) + static_cast<std::size_t>(bx)) * 4, 4);
                    sum[0] += p & 0xffu;
                    sum[1] += (p >> 8) & 0xffu;
                    sum[2] += (p >> 16) & 0xffu;
                    sum[3] += p >> 24;
                }
            }
        }
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint64_t* sum = &sums[x * 4];
            const std::uint32_t averaged =
                average(sum[0]) | average(sum[1]) << 8 | average(sum[2]) << 16 | average(sum[3]) << 24;
            std::memcpy(out + x * 4, &averaged, 4);
        }
    }
}

// The 2x2 blocks of a 2x picture, the most common case: both rows at once, rounding added to the lanes.
void downsampleHalves(const KRImage& image, KRImage& smaller) {
    constexpr std::uint32_t kLanes = 0x00ff00ffu;
    constexpr std::uint32_t kHalf = 0x00020002u;
    const std::size_t width = static_cast<std::size_t>(smaller.width());
    const std::size_t stride = static_cast<std::size_t>(image.stride());
    std::vector<std::uint32_t> top(width * 2), bottom(width * 2), out(width);
    for (int y = 0; y < smaller.height(); ++y) {
        const std::uint8_t* rows = image.data() + static_cast<std::size_t>(y) * 2 * stride;
        std::memcpy(top.data(), rows, width * 8);
        std::memcpy(bottom.data(), rows + stride, width * 8);
        std::size_t x = 0;
#if defined(__SSE2__)
        // Four pixels out at a time: channels widened to 16 bits, the two rows added, then each pixel's
        // right neighbour, the rounding, and back to bytes.
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(2);
        for (; x + 4 <= width; x += 4) {
            const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top.data() + 2 * x));
            const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top.data() + 2 * x + 4));
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom.data() + 2 * x));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom.data() + 2 * x + 4));
            // Each register: two source pixels side by side, the rows summed.
            const __m128i s0 = _mm_add_epi16(_mm_unpacklo_epi8(t0, zero), _mm_unpacklo_epi8(b0, zero));
            const __m128i s1 = _mm_add_epi16(_mm_unpackhi_epi8(t0, zero), _mm_unpackhi_epi8(b0, zero));
            const __m128i s2 = _mm_add_epi16(_mm_unpacklo_epi8(t1, zero), _mm_unpacklo_epi8(b1, zero));
            const __m128i s3 = _mm_add_epi16(_mm_unpackhi_epi8(t1, zero), _mm_unpackhi_epi8(b1, zero));
            // The pairs' halves added: one output pixel in the low half of each.
            const __m128i p0 = _mm_add_epi16(s0, _mm_srli_si128(s0, 8));
            const __m128i p1 = _mm_add_epi16(s1, _mm_srli_si128(s1, 8));
            const __m128i p2 = _mm_add_epi16(s2, _mm_srli_si128(s2, 8));
            const __m128i p3 = _mm_add_epi16(s3, _mm_srli_si128(s3, 8));
            const __m128i first = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(p0, p1), half), 2);
            const __m128i second = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(p2, p3), half), 2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data() + x), _mm_packus_epi16(first, second));
        }
#endif
        for (; x < width; ++x) {
            const std::uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
            const std::uint32_t even = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + kHalf;
            const std::uint32_t odd =
                ((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) + ((d >> 8) & kLanes) + kHalf;
            out[x] = ((even >> 2) & kLanes) | (((odd >> 2) & kLanes) << 8);
        }
        std::memcpy(smaller.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(smaller.stride()),
                    out.data(), width * 4);
    }
}

} // namespace

KRImage KRDownsampleImage(const KRImage& image, int factor) {
    if (factor < 1 || factor > kKRMaxDownsampleFactor || image.empty()) {
        return {};
    }
    KRImage smaller(image.width() / factor, image.height() / factor);
    if (smaller.empty()) {
        return {};
    }
    switch (factor) {
    case 2:
        downsampleHalves(image, smaller);
        break;
    case 3:
        downsampleBlocks<3>(image, factor, smaller);
        break;
    default:
        downsampleBlocks<0>(image, factor, smaller);
        break;
    }
    return smaller;
}

std::optional<KRImage> KRDecodeImage(std::span<const std::uint8_t> bytes) {
    if (isPNG(bytes)) {
        return decodePNG(bytes);
    }
    if (isJPEG(bytes)) {
        KRImage image;
        if (decodeJPEG(bytes, image)) {
            return image;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> KRImageFilePixels(std::span<const std::uint8_t> bytes) {
    if (isPNG(bytes)) {
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
            return std::nullopt;
        }
        const std::optional<std::int64_t> pixels = pixelsOf(png.width, png.height);
        png_image_free(&png);
        return pixels;
    }
    return isJPEG(bytes) ? jpegPixels(bytes) : std::nullopt;
}

std::optional<std::string> KRWritePNG(const KRImage& image, const std::string& path) {
    if (image.empty()) {
        return "the image has no pixels";
    }
    // PNG keeps colours straight, not premultiplied.
    std::vector<std::uint8_t> straight(image.data(), image.data() + static_cast<std::size_t>(image.stride()) * static_cast<std::size_t>(image.height()));
    for (std::size_t at = 0; at < straight.size(); at += 4) {
        const std::uint8_t alpha = straight[at + 3];
        if (alpha != 0 && alpha != 255) {
            for (int c = 0; c < 3; ++c) {
                straight[at + c] = static_cast<std::uint8_t>(std::min(255, (straight[at + c] * 255 + alpha / 2) / alpha));
            }
        }
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width());
    png.height = static_cast<png_uint_32>(image.height());
    png.format = PNG_FORMAT_BGRA;
    if (!png_image_write_to_file(&png, path.c_str(), 0, straight.data(), image.stride(), nullptr)) {
        std::string message = png.message;
        png_image_free(&png);
        return "could not write " + path + ": " + message;
    }
    return std::nullopt;
}

} // namespace kelvo::viewforge
