// KRImage: the pixels the renderer draws into and the media it draws from: 32-bit premultiplied ARGB
// words in the machine's byte order (cairo's ARGB32 format, which a QImage of format
// ARGB32_Premultiplied reads as it is), rows `stride` bytes apart.
//
// Decoding and encoding live here too. Image files come from documents, so they are outside input: a
// file that does not decode, or whose pixels would exceed kKRMaxImagePixels, gives no image.

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelvo::viewforge {

// The largest image the renderer decodes or makes: 8192 by 8192 pixels, and no side above 16384.
inline constexpr std::int64_t kKRMaxImagePixels = 8192LL * 8192LL;
inline constexpr int kKRMaxImageSide = 16384;
// The most scans a JPEG file may have. Each scan of a progressive file is a pass over the whole image, and
// a file may repeat one cheaply; ordinary files have about ten.
inline constexpr int kKRMaxJPEGScans = 100;

// A rectangle of an image's pixels, from its top-left pixel (x, y).
struct KRPixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const KRPixelRect&) const = default;
};

class KRImage {
  public:
    // No pixels.
    KRImage() = default;
    // Transparent pixels. Sides that are not positive, or too large, give the empty image.
    KRImage(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return width_ * 4; }
    bool empty() const { return pixels_.empty(); }

    std::uint8_t* data() { return pixels_.data(); }
    const std::uint8_t* data() const { return pixels_.data(); }
    // The premultiplied ARGB word of one pixel, which must lie inside the image.
    std::uint32_t pixel(int x, int y) const;
    void setPixel(int x, int y, std::uint32_t argb);
    void fill(std::uint32_t argb);

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// The image in a PNG or JPEG file (told apart by their first bytes, whatever the file's name says); none
// when the bytes are neither, are damaged, hold too many pixels or (JPEG) too many scans.
[[nodiscard]] std::optional<KRImage> KRDecodeImage(std::span<const std::uint8_t> bytes);

// The pixels KRDecodeImage would make of the bytes, read from the file's header alone; none when it would
// make none for a reason the header shows (not PNG or JPEG, damaged header, too many pixels).
[[nodiscard]] std::optional<std::int64_t> KRImageFilePixels(std::span<const std::uint8_t> bytes);

// The memory KRDecodeImage takes beside the image's pixels while it decodes, from the file's header: a
// progressive JPEG file's coefficients, held until its last scan. 0 for other files.
[[nodiscard]] std::size_t KRImageDecodeScratchBytes(std::span<const std::uint8_t> bytes);

// The scans of a JPEG file, counted by its markers without decoding; 0 for bytes that are no JPEG file.
// KRDecodeImage refuses a file of more than kKRMaxJPEGScans; other JPEG readers check this first.
[[nodiscard]] int KRJPEGScanCount(std::span<const std::uint8_t> bytes);

// Writes the image as an 8-bit RGBA PNG file. The error text, or none when the file was written.
[[nodiscard]] std::optional<std::string> KRWritePNG(const KRImage& image, const std::string& path);

} // namespace kelvo::viewforge
