// The Qt side of decoded images, for the resource code that converts and scales images.

#pragma once

#include "Resources/KEDecodedImage.h"

#include <QImage>

#include <cstdint>
#include <optional>

// The PNG or JPEG data decoded by the decoder of `type` (any other type gives none), as a bitmap of
// KEDecodedBitmap's form; `outSize`, when given, receives the pixel size.
std::optional<QImage> KEDecodeImageWithData(const KEData& data, std::string_view type, KESize* outSize);

// The same, scaled down as it is read to at most `maxPixels` pixels; `outSize` receives the decoded size.
std::optional<QImage> KEDecodeImageWithData(const KEData& data, std::string_view type, KESize* outSize,
                                            std::int64_t maxPixels);

// The image drawn into a plain bitmap: premultiplied ARGB when it has alpha, RGB with an unused alpha byte
// otherwise.
QImage KEDecodedBitmap(const QImage& image);

// The first page of a PDF rendered at its natural size (one pixel per point), or scaled down to at most
// `maxPixels` pixels; null when it does not load.
QImage KERenderPDFWithData(const KEData& data, std::int64_t maxPixels = INT64_MAX);

// Any image data Qt's readers (and the PDF reader) understand, for the conversion of TIFF, Photoshop and
// PDF data; null when it does not decode.
QImage KEReadAnyImageData(const KEData& data, std::string_view type);

// A model image over a decoded bitmap (one point per pixel, scale 1).
KEImageRef KEImageFromBitmap(const QImage& decoded, KEDataRef encodedData);

// A model image for the screen: its decoded pixels when it has them, else its encoded data decoded by Qt's
// readers (PNG, JPEG and the other formats Qt reads), at the image's scale. Null when neither gives pixels;
// encoded data that did not decode is not tried again while it lives.
QImage KEQImageOfImage(const KEImage& image);

// PNG bytes of an image; empty when it cannot be encoded.
KEData KEPNGDataOfImage(const QImage& image);
