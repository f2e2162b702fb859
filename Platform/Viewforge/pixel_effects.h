// Pixel effects that cairo does not offer: a Gaussian blur (three box blurs, which come within a few
// percent of the true curve) and a saturation change, on premultiplied ARGB pixels or on alpha alone;
// and compositing one row of pixels over another without cairo's cost for each call.

#pragma once

#include <cstdint>

namespace kelvo::viewforge {

// Blurs every channel of `width` × `height` pixels of `channels` bytes each (4 for ARGB words, 1 for
// alpha), rows `stride` bytes apart, with standard deviation `sigma` in pixels. Pixels beyond the edges
// count as transparent. Nothing happens for a sigma below 0.5 or not finite.
void KRGaussianBlur(std::uint8_t* pixels, int width, int height, int stride, int channels, double sigma);

// Moves every premultiplied ARGB pixel away from (above 1) or towards (below 1) its grey of the same
// luminance; 1 changes nothing, 0 gives grey.
void KRSaturate(std::uint8_t* pixels, int width, int height, int stride, double saturation);

// Composites `count` premultiplied ARGB pixels over as many others, each result exactly what cairo's
// OVER gives.
void KRBlendOver(const std::uint32_t* source, std::uint32_t* destination, int count);

} // namespace kelvo::viewforge
