// KDocumentImage: the preview image of a document, kept as the PNG bytes it was read from or made with so
// that a document written back holds the very same bytes. Only bytes that decode whole as a PNG make an
// image. Immutable and shared: two images are the same image only when they are the same object.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class KDocumentImage;
using KDocumentImageRef = std::shared_ptr<const KDocumentImage>;

class KDocumentImage final {
  public:
    // Images wider or taller than this are not decoded (nor accepted).
    static constexpr std::uint32_t kMaxDimension = 16384;

    // The image the bytes encode, or none when they are not a PNG that decodes whole within kMaxDimension.
    static KDocumentImageRef imageWithPNGData(std::vector<std::uint8_t> pngData);

    // The pixel size a PNG's header gives, read without inflating any pixel data; none when the bytes do not
    // begin as a PNG or the size is 0 or beyond kMaxDimension. The rest of the file is not checked.
    struct Dimensions {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    static std::optional<Dimensions> dimensionsOfPNGData(const std::vector<std::uint8_t>& pngData);

    // The PNG decoded to fit within `maxWidth` by `maxHeight` pixels, keeping its proportions and never
    // enlarged: premultiplied RGBA, 8 bits a channel, rows packed. Rows are averaged in as they are read, so
    // memory stays within the result and one source row whatever the file's size. An interlaced image
    // needs all of its pixels at once and is decoded only up to kMaxInterlacedPixels. None when the bytes
    // do not decode whole.
    struct Pixels {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::uint8_t> rgba;
    };
    static constexpr std::uint64_t kMaxInterlacedPixels = std::uint64_t{2048} * 2048;
    static std::optional<Pixels> decodePNGDataToFit(const std::vector<std::uint8_t>& pngData,
                                                    std::uint32_t maxWidth, std::uint32_t maxHeight);

    const std::vector<std::uint8_t>& pngData() const { return pngData_; }
    // In pixels.
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

  private:
    KDocumentImage(std::vector<std::uint8_t> pngData, std::uint32_t width, std::uint32_t height)
        : pngData_(std::move(pngData)), width_(width), height_(height) {}

    std::vector<std::uint8_t> pngData_;
    std::uint32_t width_;
    std::uint32_t height_;
};
