// Images and data blobs as the editor model holds them: opaque, immutable and shared. The model never
// decodes an image; the areas that show images turn the encoded bytes into pixels.

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Bytes held by Sound and Model values and inside images.
using KEData = std::vector<std::uint8_t>;
using KEDataRef = std::shared_ptr<const KEData>;

class KEImage;
using KEImageRef = std::shared_ptr<const KEImage>;

class KEImage final {
    struct Passkey {};

  public:
    // `width` and `height` in points, `scale` in pixels per point; `encodedData` may be null.
    static KEImageRef imageWithEncodedData(KEDataRef encodedData, double width, double height, double scale);

    KEImage(Passkey, KEDataRef encodedData, double width, double height, double scale);

    const KEDataRef& encodedData() const { return encodedData_; }
    double width() const { return width_; }
    double height() const { return height_; }
    double scale() const { return scale_; }

    // "<KEImage 0x... {width, height} @scale, N bytes>".
    std::string description() const;

  private:
    KEDataRef encodedData_;
    double width_;
    double height_;
    double scale_;
};
