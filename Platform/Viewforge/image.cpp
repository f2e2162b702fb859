#include "Viewforge/image.h"

#include <png.h>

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

// A progressive file may repeat its scans without end, each one a pass over every coefficient of the
// image: past kKRMaxJPEGScans the file is taken as damaged.
void jpegBoundScans(j_common_ptr info) {
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kKRMaxJPEGScans) {
        info->err->error_exit(info);
    }
}

struct JpegHeader {
    std::int64_t pixels = 0;
    // What a progressive file's coefficients take while it decodes: 64 two-byte coefficients a block, for
    // every block of every component (in whole sampling units).
    std::size_t coefficientBytes = 0;
};

// A JPEG file's header; none when it is damaged or has too many pixels. Only plain C objects of this frame
// are touched after the jump.
std::optional<JpegHeader> jpegHeader(std::span<const std::uint8_t> bytes) {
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
    std::optional<JpegHeader> header;
    if (const std::optional<std::int64_t> pixels = pixelsOf(info.image_width, info.image_height)) {
        header = JpegHeader{*pixels, 0};
        if (info.progressive_mode) {
            for (int index = 0; index < info.num_components; ++index) {
                const jpeg_component_info& component = info.comp_info[index];
                const auto roundUp = [](std::size_t blocks, int unit) {
                    return unit > 0 ? (blocks + static_cast<std::size_t>(unit) - 1) / static_cast<std::size_t>(unit) *
                                          static_cast<std::size_t>(unit)
                                    : blocks;
                };
                header->coefficientBytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
                                            roundUp(component.height_in_blocks, component.v_samp_factor) *
                                            DCTSIZE2 * sizeof(JCOEF);
            }
        }
    }
    jpeg_destroy_decompress(&info);
    return header;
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
    jpeg_progress_mgr progress{};
    progress.progress_monitor = jpegBoundScans;
    info.progress = &progress;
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

std::optional<KRImage> KRDecodeImage(std::span<const std::uint8_t> bytes) {
    if (isPNG(bytes)) {
        return decodePNG(bytes);
    }
    // Counting the scans by their markers refuses a file of too many at once; the decoder's own bound
    // stands behind it.
    if (isJPEG(bytes) && KRJPEGScanCount(bytes) <= kKRMaxJPEGScans) {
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
    if (!isJPEG(bytes)) {
        return std::nullopt;
    }
    const std::optional<JpegHeader> header = jpegHeader(bytes);
    return header ? std::optional<std::int64_t>(header->pixels) : std::nullopt;
}

std::size_t KRImageDecodeScratchBytes(std::span<const std::uint8_t> bytes) {
    if (!isJPEG(bytes)) {
        return 0;
    }
    const std::optional<JpegHeader> header = jpegHeader(bytes);
    return header ? header->coefficientBytes : 0;
}

int KRJPEGScanCount(std::span<const std::uint8_t> bytes) {
    if (!isJPEG(bytes)) {
        return 0;
    }
    const std::size_t size = bytes.size();
    const auto isRestart = [](std::uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; };
    int scans = 0;
    std::size_t at = 2;
    while (at + 1 < size) {
        if (bytes[at] != 0xFF || bytes[at + 1] == 0xFF) {
            ++at; // a stray byte or a fill byte before a marker
            continue;
        }
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xD9) {
            break;
        }
        if (marker == 0x00 || marker == 0x01 || isRestart(marker)) {
            at += 2;
            continue;
        }
        if (at + 3 >= size) {
            break;
        }
        at += 2 + (static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3]);
        if (marker == 0xDA) {
            ++scans;
            // The scan's coded data runs to the next marker that is neither a stuffed zero nor a restart.
            while (at + 1 < size && !(bytes[at] == 0xFF && bytes[at + 1] != 0x00 && !isRestart(bytes[at + 1]))) {
                ++at;
            }
        }
    }
    return scans;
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
