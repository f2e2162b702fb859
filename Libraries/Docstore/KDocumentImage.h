// KDocumentImage: the preview image of a document, kept as the PNG bytes it was read from or made with so
// that a document written back holds the very same bytes. Only bytes that decode whole as a PNG make an
// image. Immutable and shared: two images are the same image only when they are the same object.

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class KDocumentImage;
using KDocumentImageRef = std::shared_ptr<const KDocumentImage>;

class KDocumentImage final {
  public:
    // Images wider or taller than this are not decoded (nor accepted).
    static constexpr std::uint32_t kMaxDimension = 16384;

    // The image the bytes encode, or none when they are not a PNG that decodes whole within kMaxDimension.
    static KDocumentImageRef imageWithPNGData(std::vector<std::uint8_t> pngData);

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
