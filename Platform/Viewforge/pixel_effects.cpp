#include "Viewforge/pixel_effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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

// The rounded mean of a window's sum, by a multiplication instead of a division: exact for windows below
// 65536 values of at most 255 (sums below 2^24), as blurs of images no larger than 16384 pixels have.
class WindowMean {
  public:
    explicit WindowMean(int r)
        : half_(static_cast<std::uint32_t>(r)),
          factor_(((std::uint64_t{1} << 40) + static_cast<std::uint64_t>(2 * r)) / static_cast<std::uint64_t>(2 * r + 1)) {}
    std::uint8_t operator()(std::uint32_t sum) const {
        return static_cast<std::uint8_t>((static_cast<std::uint64_t>(sum + half_) * factor_) >> 40);
    }

  private:
    std::uint32_t half_;
    std::uint64_t factor_;
};

// One box blur of radius r along a line of `count` values `step` bytes apart, through `scratch`.
void boxLine(std::uint8_t* line, int count, int step, int r, std::vector<std::uint32_t>& scratch) {
    scratch.assign(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        scratch[static_cast<std::size_t>(i)] = line[static_cast<std::ptrdiff_t>(i) * step];
    }
    const WindowMean mean(r);
    std::uint32_t sum = 0;
    for (int i = 0; i <= std::min(r, count - 1); ++i) {
        sum += scratch[static_cast<std::size_t>(i)];
    }
    for (int i = 0; i < count; ++i) {
        line[static_cast<std::ptrdiff_t>(i) * step] = mean(sum);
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

// The same box blur down every column at once, a row at a time, so that memory is read in order: `sums`
// holds each column's window while the rows pass.
void boxColumns(std::uint8_t* pixels, int rowBytes, int height, int stride, int r, std::vector<std::uint8_t>& rows,
                std::vector<std::uint32_t>& sums) {
    const auto bytes = static_cast<std::size_t>(rowBytes);
    rows.resize(bytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::memcpy(rows.data() + static_cast<std::size_t>(y) * bytes, pixels + static_cast<std::ptrdiff_t>(y) * stride,
                    bytes);
    }
    sums.assign(bytes, 0);
    const auto add = [&](int y, bool leaving) {
        const std::uint8_t* row = rows.data() + static_cast<std::size_t>(y) * bytes;
        for (std::size_t b = 0; b < bytes; ++b) {
            sums[b] = leaving ? sums[b] - row[b] : sums[b] + row[b];
        }
    };
    for (int y = 0; y <= std::min(r, height - 1); ++y) {
        add(y, false);
    }
    const WindowMean mean(r);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (std::size_t b = 0; b < bytes; ++b) {
            out[b] = mean(sums[b]);
        }
        if (y + r + 1 < height) {
            add(y + r + 1, false);
        }
        if (y - r >= 0) {
            add(y - r, true);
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
    std::vector<std::uint8_t> rows;
    for (const int r : boxRadii(sigma)) {
        if (r <= 0) {
            continue;
        }
        for (int y = 0; y < height; ++y) {
            for (int c = 0; c < channels; ++c) {
                boxLine(pixels + static_cast<std::ptrdiff_t>(y) * stride + c, width, channels, r, scratch);
            }
        }
        boxColumns(pixels, width * channels, height, stride, r, rows, scratch);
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
