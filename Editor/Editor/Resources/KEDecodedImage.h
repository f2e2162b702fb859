// Decoded images: image file data turned into an image whose pixels are already decoded into a plain 8-bit
// bitmap (KEImageBitmap), so that showing it decodes nothing. The resource manager makes the images of new
// image resources and the previews of image and video resources this way.

#pragma once

#include "Model/KEGeometry.h"
#include "Model/KEImage.h"

#include <string_view>

// PDF data (type KEContentTypePDF) gives its first page at its natural size; PNG and JPEG data, passed with
// their own type, give an image one point per pixel; anything else, and data that does not decode, gives
// null. The image keeps `data` as its encoded data.
KEImageRef KEImageWithData(const KEDataRef& data, std::string_view type);
