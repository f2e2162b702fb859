#include "Viewforge/pixel_effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kelvo::viewforge {

namespace {

// The radii of three box blurs whose succession comes closest to a Gaussian of that deviation.
std::array<int, 3> boxRadii(double sigma) {
    constexpr int passes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double m = (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
                     (-4.0 * lower - 4.0);
    const int lowerCount = static_cast<int>(std::lround(m));
    std::array<int, 3> radii{};
    for (int i = 0; i < passes; ++i) {
        radii[static_cast<std::size_t>(i)] = ((i < lowerCount ? lower : upper) - 1) / 2;
    }
    return radii;
}

// One box blur of radius r along a line of `count` values `step` bytes apart, through `scratch`.
void boxLine(std::uint8_t* line, int count, int step, int r, std::vector<std::uint32_t>& scratch) {
    scratch.assign(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        scratch[static_cast<std::size_t>(i)] = line[static_cast<std::ptrdiff_t>(i) * step];
    }
    const int window = 2 * r + 1;
    std::uint32_t sum = 0;
    for (int i = 0; i <= std::min(r, count - 1); ++i) {
        sum += scratch[static_cast<std::size_t>(i)];
    }
    for (int i = 0; i < count; ++i) {
        line[static_cast<std::ptrdiff_t>(i) * step] = static_cast<std::uint8_t>((sum + static_cast<std::uint32_t>(window) / 2) / static_cast<std::uint32_t>(window));
        const int entering = i + r + 1;
        const int leaving = i - r;
        if (entering < count) {
            sum += scratch[static_cast<std::size_t>(entering)];
        }
        if (leaving >= 0) {
            sum -= scratch[static_cast<std::size_t>(leaving)];
        }
    }
}

} // namespace

void KRGaussianBlur(std::uint8_t* pixels, int width, int height, int stride, int channels, double sigma) {
    if (!(sigma >= 0.5) || !std::isfinite(sigma) || width <= 0 || height <= 0) {
        return;
    }
    // Beyond a deviation as large as the image, the result no longer changes.
    sigma = std::min(sigma, static_cast<double>(std::max(width, height)));
    std::vector<std::uint32_t> scratch;
    for (const int r : boxRadii(sigma)) {
        if (r <= 0) {
            continue;
        }
        for (int y = 0; y < height; ++y) {
            for (int c = 0; c < channels; ++c) {
                boxLine(pixels + static_cast<std::ptrdiff_t>(y) * stride + c, width, channels, r, scratch);
            }
        }
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                boxLine(pixels + static_cast<std::ptrdiff_t>(x) * channels + c, height, stride, r, scratch);
            }
        }
    }
}

void KRSaturate(std::uint8_t* pixels, int width, int height, int stride, double saturation) {
    if (!std::isfinite(saturation) || saturation == 1.0) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* pixel = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x, pixel += 4) {
            // Bytes in memory: blue, green, red, alpha.
            const double alpha = pixel[3];
            const double grey = 0.2126 * pixel[2] + 0.7152 * pixel[1] + 0.0722 * pixel[0];
            for (int c = 0; c < 3; ++c) {
                const double value = grey + (pixel[c] - grey) * saturation;
                pixel[c] = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, alpha)));
            }
        }
    }
}

} // namespace kelvo::viewforge
