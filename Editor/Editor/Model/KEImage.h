// Images and data blobs as the editor model holds them: opaque, immutable and shared. The model never
// decodes an image; the areas that show images turn the encoded bytes into pixels, or make the image with
// its pixels already decoded (a bitmap) so that drawing it decodes nothing.

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Bytes held by Sound and Model values and inside images.
using KEData = std::vector<std::uint8_t>;
using KEDataRef = std::shared_ptr<const KEData>;

// Decoded pixels: rows of `width` 32-bit words (0xAARRGGBB in native byte order), top row first. With
// alpha, the colours are premultiplied by it; without, the alpha byte carries nothing (read it as opaque).
struct KEImageBitmap {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::vector<std::uint32_t> pixels;
};
using KEImageBitmapRef = std::shared_ptr<const KEImageBitmap>;

class KEImage;
using KEImageRef = std::shared_ptr<const KEImage>;

class KEImage final {
    struct Passkey {};

  public:
    // `width` and `height` in points, `scale` in pixels per point; `encodedData` may be null.
    static KEImageRef imageWithEncodedData(KEDataRef encodedData, double width, double height, double scale);
    // An image whose pixels are decoded already; `encodedData` (the file it came from) may be null.
    static KEImageRef imageWithBitmap(KEImageBitmapRef bitmap, KEDataRef encodedData, double width,
                                      double height, double scale);

    KEImage(Passkey, KEDataRef encodedData, KEImageBitmapRef bitmap, double width, double height,
            double scale);

    const KEDataRef& encodedData() const { return encodedData_; }
    // Null unless the image was made from decoded pixels.
    const KEImageBitmapRef& bitmap() const { return bitmap_; }
    double width() const { return width_; }
    double height() const { return height_; }
    double scale() const { return scale_; }

    // "<KEImage 0x... {width, height} @scale, N bytes>".
    std::string description() const;

  private:
    KEDataRef encodedData_;
    KEImageBitmapRef bitmap_;
    double width_;
    double height_;
    double scale_;
};
