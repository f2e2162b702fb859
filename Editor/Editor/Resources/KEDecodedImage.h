// Decoded images: image file data turned into an image whose pixels are already decoded into a plain 8-bit
// bitmap (KEImageBitmap), so that showing it decodes nothing. The resource manager makes the images of new
// image resources and the previews of image and video resources this way.

#pragma once

#include "Model/KEGeometry.h"
#include "Model/KEImage.h"

#include <cstdint>
#include <string_view>

// PDF data (type KEContentTypePDF) gives its first page at its natural size; PNG and JPEG data, passed with
// their own type, give an image one point per pixel; anything else, and data that does not decode, gives
// null. The image keeps `data` as its encoded data.
KEImageRef KEImageWithData(const KEDataRef& data, std::string_view type);

// Whether PNG or JPEG data of that type gives, in its header, a size whose decoded pixels pass the image
// reader's allocation limit: an image that is too large to be read rather than one that is broken.
bool KEImageDataIsTooLargeToDecode(const KEData& data, std::string_view type);

// The most pixels a preview holds. Previews are shown in wells, popovers and layer rows, never at full
// size, and every image a document's ports show has one: decoded whole, a few large images would take
// gigabytes.
inline constexpr std::int64_t kKEPreviewMaxPixels = std::int64_t{1024} * 1024;

// As KEImageWithData, for a preview: an image of more than `maxPixels` pixels is scaled down as it is read
// to fit that many (keeping its proportions).
KEImageRef KEPreviewImageWithData(const KEDataRef& data, std::string_view type,
                                  std::int64_t maxPixels = kKEPreviewMaxPixels);
