#include "Viewforge/pixel_effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KELVO_BLEND_X86 1
#endif

namespace kelvo::viewforge {

namespace {

// One pixel over another: each channel of the destination times the source's transparency, rounded as
// cairo rounds it, plus the source's, saturated.
std::uint32_t over(std::uint32_t source, std::uint32_t destination) {
    const std::uint32_t transparency = 255 - (source >> 24);
    const auto scaledPlusSource = [transparency](std::uint32_t two, std::uint32_t add) {
        std::uint32_t value = two * transparency + 0x800080u;
        value = ((value + ((value >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
        value += add;
        value |= 0x1000100u - ((value >> 8) & 0xFF00FFu);
        return value & 0xFF00FFu;
    };
    return scaledPlusSource(destination & 0xFF00FFu, source & 0xFF00FFu) |
           scaledPlusSource((destination >> 8) & 0xFF00FFu, (source >> 8) & 0xFF00FFu) << 8;
}

#ifdef KELVO_BLEND_X86
// Destination channels (16-bit lanes) times the transparency of the source's, rounded as over() does.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i timesTransparency(__m256i channels,
                                                                             __m256i sourceChannels) {
    const __m256i alphas = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sourceChannels, 0xFF), 0xFF);
    const __m256i product =
        _mm256_adds_epu16(_mm256_mullo_epi16(channels, _mm256_xor_si256(alphas, _mm256_set1_epi16(0xFF))),
                          _mm256_set1_epi16(0x80));
    return _mm256_mulhi_epu16(product, _mm256_set1_epi16(0x0101));
}

// The same arithmetic on 16-bit lanes, eight pixels at a time: transparent sources are skipped and opaque
// ones copied. Returns how many pixels it did (a multiple of eight).
[[gnu::target("avx2")]] int blendOverEight(const std::uint32_t* source, std::uint32_t* destination,
                                           int count) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        if (_mm256_testz_si256(s, s)) {
            continue;
        }
        auto* to = reinterpret_cast<__m256i*>(destination + i);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, opaque), opaque)) == -1) {
            _mm256_storeu_si256(to, s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(to);
        const __m256i low = timesTransparency(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero));
        const __m256i high = timesTransparency(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero));
        _mm256_storeu_si256(to, _mm256_adds_epu8(_mm256_packus_epi16(low, high), s));
    }
    return i;
}

// Four at a time with SSE2, which every x86-64 has.
int blendOverFour(const std::uint32_t* source, std::uint32_t* destination, int count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i spread = _mm_set1_epi16(0x0101);
    const __m128i full = _mm_set1_epi16(0xFF);
    const auto times = [&](__m128i channels, __m128i sourceChannels) {
        const __m128i alphas = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sourceChannels, 0xFF), 0xFF);
        const __m128i product = _mm_adds_epu16(_mm_mullo_epi16(channels, _mm_xor_si128(alphas, full)), half);
        return _mm_mulhi_epu16(product, spread);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) {
            continue;
        }
        auto* to = reinterpret_cast<__m128i*>(destination + i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, opaque), opaque)) == 0xFFFF) {
            _mm_storeu_si128(to, s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(to);
        const __m128i low = times(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero));
        const __m128i high = times(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero));
        _mm_storeu_si128(to, _mm_adds_epu8(_mm_packus_epi16(low, high), s));
    }
    return i;
}

bool hasAvx2() {
    // Asked once, on first use: a static initializer may run before the processor's features are read.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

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

void KRBlendOver(const std::uint32_t* source, std::uint32_t* destination, int count) {
    int done = 0;
#ifdef KELVO_BLEND_X86
    if (hasAvx2()) {
        done = blendOverEight(source, destination, count);
    }
    done += blendOverFour(source + done, destination + done, count - done);
#endif
    for (int i = done; i < count; ++i) {
        // Copied in and out: the pixels may be bytes of an image.
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, source + i, 4);
        if (pixel != 0) {
            std::uint32_t under = 0;
            std::memcpy(&under, destination + i, 4);
            const std::uint32_t result = pixel >= 0xFF000000u ? pixel : over(pixel, under);
            std::memcpy(destination + i, &result, 4);
        }
    }
}

} // namespace kelvo::viewforge
