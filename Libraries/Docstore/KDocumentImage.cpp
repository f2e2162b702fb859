#include "Docstore/KDocumentImage.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace {

struct PngInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (length > input->size - input->offset) {
        png_error(png, "truncated");
    }
    std::memcpy(out, input->data + input->offset, length);
    input->offset += length;
}

// Errors end the decoding without a word: the caller only needs to know that the bytes are no image.
[[noreturn]] void quietError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Decodes every row (checking every chunk's CRC and the compressed data) into one reused row buffer.
// libpng reports errors by longjmp to the setjmp below: nothing in this function may need a destructor.
bool decodes(PngInput* input, png_structp png, png_infop info, std::uint32_t* width, std::uint32_t* height) {
    // Volatile: its value must survive the jump back to setjmp.
    png_bytep volatile row = nullptr;
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_free(png, row);
        return false;
    }
    png_set_read_fn(png, input, readFromMemory);
    png_set_user_limits(png, KDocumentImage::kMaxDimension, KDocumentImage::kMaxDimension);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 rows = png_get_image_height(png, info);
    row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < rows; ++y) {
            png_read_row(png, row, nullptr);
        }
    }
    png_read_end(png, nullptr);
    png_free(png, row);
    row = nullptr;
    *width = png_get_image_width(png, info);
    *height = rows;
    return true;
}

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// Sums of premultiplied source pixels for each column of one output row, and how many went into each.
struct RowAccumulator {
    std::vector<std::uint64_t> sums; // 4 a column
    std::vector<std::uint32_t> counts;
};

// Reads every row of a non-interlaced image (or of every pass of an interlaced one into `whole`), averaging
// them into `out`. State that must survive the jump back to setjmp lives in the caller's objects, whose
// storage is set up before this runs. Nothing here may need a destructor.
bool decodesToFit(PngInput* input, png_structp png, png_infop info, std::uint32_t maxWidth,
                  std::uint32_t maxHeight, KDocumentImage::Pixels* out, RowAccumulator* accumulator,
                  std::vector<std::uint8_t>* rowBuffer) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_read_fn(png, input, readFromMemory);
    png_set_user_limits(png, KDocumentImage::kMaxDimension, KDocumentImage::kMaxDimension);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::uint32_t width = png_get_image_width(png, info);
    const std::uint32_t height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || png_get_rowbytes(png, info) != std::size_t{width} * 4) {
        return false;
    }
    if (passes > 1 && std::uint64_t{width} * height > KDocumentImage::kMaxInterlacedPixels) {
        return false;
    }
    // The largest size within the bounds in the image's proportions, at least one pixel each way.
    const double factor =
        std::min({1.0, static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height});
    out->width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(width * factor));
    out->height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(height * factor));
    out->rgba.assign(std::size_t{out->width} * out->height * 4, 0);
    accumulator->sums.assign(std::size_t{out->width} * 4, 0);
    accumulator->counts.assign(out->width, 0);
    const std::size_t rowBytes = std::size_t{width} * 4;
    // An interlaced image's passes fill the whole image before its rows can be averaged.
    rowBuffer->assign(passes > 1 ? rowBytes * height : rowBytes, 0);
    if (passes > 1) {
        for (int pass = 0; pass < passes; ++pass) {
            for (std::uint32_t y = 0; y < height; ++y) {
                png_read_row(png, rowBuffer->data() + rowBytes * y, nullptr);
            }
        }
    }
    std::uint32_t target = 0;
    const auto flush = [out, accumulator](std::uint32_t row) {
        std::uint8_t* pixels = out->rgba.data() + std::size_t{row} * out->width * 4;
        for (std::uint32_t x = 0; x < out->width; ++x) {
            const std::uint32_t count = accumulator->counts[x];
            for (int channel = 0; channel < 4 && count > 0; ++channel) {
                pixels[std::size_t{x} * 4 + channel] = static_cast<std::uint8_t>(
                    (accumulator->sums[std::size_t{x} * 4 + channel] + count / 2) / count);
            }
        }
        std::fill(accumulator->sums.begin(), accumulator->sums.end(), 0);
        std::fill(accumulator->counts.begin(), accumulator->counts.end(), 0);
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* source = rowBuffer->data() + (passes > 1 ? rowBytes * y : 0);
        if (passes == 1) {
            png_read_row(png, rowBuffer->data(), nullptr);
        }
        const auto row = static_cast<std::uint32_t>(std::uint64_t{y} * out->height / height);
        if (row != target) {
            flush(target);
            target = row;
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* pixel = source + std::size_t{x} * 4;
            const std::size_t column = std::uint64_t{x} * out->width / width;
            const std::uint32_t alpha = pixel[3];
            std::uint64_t* sum = accumulator->sums.data() + column * 4;
            sum[0] += (pixel[0] * alpha + 127) / 255;
            sum[1] += (pixel[1] * alpha + 127) / 255;
            sum[2] += (pixel[2] * alpha + 127) / 255;
            sum[3] += alpha;
            ++accumulator->counts[column];
        }
    }
    flush(target);
    png_read_end(png, nullptr);
    return true;
}

} // namespace

std::optional<KDocumentImage::Dimensions>
KDocumentImage::dimensionsOfPNGData(const std::vector<std::uint8_t>& pngData) {
    // The signature, then the first chunk, which must be IHDR: its length (13), type, width and height.
    constexpr std::size_t kHeaderBytes = 8 + 4 + 4 + 8;
    if (pngData.size() < kHeaderBytes || png_sig_cmp(pngData.data(), 0, 8) != 0 ||
        bigEndian32(pngData.data() + 8) != 13 || std::memcmp(pngData.data() + 12, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    const Dimensions dimensions{bigEndian32(pngData.data() + 16), bigEndian32(pngData.data() + 20)};
    if (dimensions.width == 0 || dimensions.height == 0 || dimensions.width > kMaxDimension ||
        dimensions.height > kMaxDimension) {
        return std::nullopt;
    }
    return dimensions;
}

std::optional<KDocumentImage::Pixels>
KDocumentImage::decodePNGDataToFit(const std::vector<std::uint8_t>& pngData, std::uint32_t maxWidth,
                                   std::uint32_t maxHeight) {
    if (maxWidth == 0 || maxHeight == 0 || pngData.size() < 8 || png_sig_cmp(pngData.data(), 0, 8) != 0) {
        return std::nullopt;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, ignoreWarning);
    if (png == nullptr) {
        return std::nullopt;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::nullopt;
    }
    PngInput input{pngData.data(), pngData.size(), 0};
    Pixels pixels;
    RowAccumulator accumulator;
    std::vector<std::uint8_t> rows;
    const bool ok = decodesToFit(&input, png, info, maxWidth, maxHeight, &pixels, &accumulator, &rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        return std::nullopt;
    }
    return pixels;
}

KDocumentImageRef KDocumentImage::imageWithPNGData(std::vector<std::uint8_t> pngData) {
    if (pngData.size() < 8 || png_sig_cmp(pngData.data(), 0, 8) != 0) {
        return nullptr;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, ignoreWarning);
    if (png == nullptr) {
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    PngInput input{pngData.data(), pngData.size(), 0};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const bool ok = decodes(&input, png, info, &width, &height);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        return nullptr;
    }
    return KDocumentImageRef(new KDocumentImage(std::move(pngData), width, height));
}
