#include "Docstore/KDocumentImage.h"

#include <png.h>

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

} // namespace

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
