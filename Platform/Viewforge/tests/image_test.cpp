#include "Viewforge/image.h"
#include "Viewforge/pixel_effects.h"

#include "hostile_media.h"
#include "render_test_support.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace kelvo::viewforge {
namespace {

using testing::argb;
using testing::pixelNear;

KRImage testPicture() {
    KRImage picture(5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            picture.setPixel(x, y, argb(static_cast<std::uint8_t>(50 * x), static_cast<std::uint8_t>(100 * y), 200));
        }
    }
    // Half-transparent red, premultiplied.
    picture.setPixel(4, 2, 0x80800000u);
    return picture;
}

void appendBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A PNG file that announces a picture of that size and then ends.
std::vector<std::uint8_t> pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    appendBigEndian(bytes, 13);
    const std::size_t chunk = bytes.size();
    for (const char c : {'I', 'H', 'D', 'R'}) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    appendBigEndian(bytes, width);
    appendBigEndian(bytes, height);
    for (const std::uint8_t b : {8, 6, 0, 0, 0}) {
        bytes.push_back(b);
    }
    appendBigEndian(bytes, static_cast<std::uint32_t>(crc32(0, bytes.data() + chunk, 17)));
    return bytes;
}

TEST(KRDecodeImage, ReadsBackTheWrittenPNGPixelForPixel) {
    const KRImage picture = testPicture();
    const std::optional<KRImage> decoded = KRDecodeImage(testing::pngBytes(picture));
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->width(), 5);
    ASSERT_EQ(decoded->height(), 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_TRUE(pixelNear(*decoded, x, y, picture.pixel(x, y), 1));
        }
    }
}

TEST(KRDecodeImage, ReadsJPEGWhateverTheNameSays) {
    KRImage picture(16, 16);
    picture.fill(argb(200, 40, 90));
    const std::optional<KRImage> decoded = KRDecodeImage(testing::jpegBytes(picture));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width(), 16);
    EXPECT_TRUE(pixelNear(*decoded, 8, 8, argb(200, 40, 90), 6));
}

TEST(KRDecodeImage, RefusesWhatIsNotAWholeAllowedImage) {
    std::vector<std::uint8_t> png = testing::pngBytes(testPicture());
    std::vector<std::uint8_t> jpeg = testing::jpegBytes(testPicture());
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Row rows[] = {
        {"nothing", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"a cut PNG", std::vector<std::uint8_t>(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2))},
        {"a cut JPEG", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 20)},
        {"a PNG too wide", pngHeaderOnly(100000, 10)},
        {"a PNG of too many pixels", pngHeaderOnly(10000, 10000)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(KRDecodeImage(row.bytes).has_value());
    }
}

// The pixels an image will take are known from its header, before anything is decoded; what the header
// already refuses has none.
// A progressive file may repeat a scan without end, each copy another pass over the whole image: past
// kKRMaxJPEGScans it is refused as damaged, and each scan is counted without decoding.
TEST(KRDecodeImage, RefusesAJPEGOfTooManyScans) {
    const KRImage picture = testPicture();
    const std::vector<std::uint8_t> progressive = testing::jpegBytes(picture, true);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int scans;
        bool decodes;
    };
    const Case cases[] = {
        {"a baseline file", testing::jpegBytes(picture), 1, true},
        {"a progressive file", progressive, 10, true},
        {"its first AC scan repeated up to the bound", testing::withJPEGScanRepeated(progressive, 1, 91),
         kKRMaxJPEGScans, true},
        {"its first AC scan repeated past the bound", testing::withJPEGScanRepeated(progressive, 1, 92),
         kKRMaxJPEGScans + 1, false},
        {"its first AC scan repeated 5000 times", testing::withJPEGScanRepeated(progressive, 1, 5000), 5009, false},
    };
    const std::optional<KRImage> reference = KRDecodeImage(progressive);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(KRJPEGScanCount(each.bytes), each.scans);
        const std::optional<KRImage> decoded = KRDecodeImage(each.bytes);
        EXPECT_EQ(decoded.has_value(), each.decodes);
        if (decoded && each.scans > 1) {
            // A repeated first AC scan sets the same coefficients again: the same picture.
            ASSERT_TRUE(reference);
            EXPECT_TRUE(std::equal(decoded->data(), decoded->data() + decoded->stride() * decoded->height(),
                                   reference->data(), reference->data() + reference->stride() * reference->height()));
        }
    }
    EXPECT_EQ(KRJPEGScanCount(testing::pngBytes(picture)), 0);
}

// What a progressive file's coefficients take while it decodes, 128 bytes a block of each component.
TEST(KRImageDecodeScratchBytes, CountsAProgressiveJPEGsCoefficients) {
    const KRImage picture(64, 48);
    EXPECT_EQ(KRImageDecodeScratchBytes(testing::jpegBytes(picture)), 0u);
    EXPECT_EQ(KRImageDecodeScratchBytes(testing::pngBytes(picture)), 0u);
    // 2 by 2 sampled luma of 8 by 6 blocks, and two chroma components of 4 by 3.
    EXPECT_EQ(KRImageDecodeScratchBytes(testing::jpegBytes(picture, true)), (48u + 12u + 12u) * 128u);
}

TEST(KRImageFilePixels, ReadsTheHeaderOfWhatDecodes) {
    EXPECT_EQ(KRImageFilePixels(testing::pngBytes(testPicture())), 15);
    EXPECT_EQ(KRImageFilePixels(testing::jpegBytes(KRImage(16, 8))), 128);
    // The header is read up to the first data chunk, which is not decoded.
    const auto withData = [](std::uint32_t width, std::uint32_t height) {
        std::vector<std::uint8_t> bytes = pngHeaderOnly(width, height);
        appendBigEndian(bytes, 0);
        const std::size_t chunk = bytes.size();
        for (const char c : {'I', 'D', 'A', 'T'}) {
            bytes.push_back(static_cast<std::uint8_t>(c));
        }
        appendBigEndian(bytes, static_cast<std::uint32_t>(crc32(0, bytes.data() + chunk, 4)));
        return bytes;
    };
    EXPECT_EQ(KRImageFilePixels(withData(8192, 8192)), kKRMaxImagePixels);
    const std::vector<std::uint8_t> jpeg = testing::jpegBytes(testPicture());
    const std::vector<std::uint8_t> refused[] = {
        {},
        {'h', 'e', 'l', 'l', 'o'},
        std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 20),
        pngHeaderOnly(100, 100),
        withData(100000, 10),
        withData(10000, 10000),
    };
    for (const std::vector<std::uint8_t>& bytes : refused) {
        EXPECT_EQ(KRImageFilePixels(bytes), std::nullopt);
    }
}

TEST(KRWritePNG, ReportsWhatCouldNotBeWritten) {
    EXPECT_NE(KRWritePNG(testPicture(), "/nonexistent-folder/x.png"), std::nullopt);
    EXPECT_NE(KRWritePNG(KRImage(), "/tmp/never-written.png"), std::nullopt);
}

TEST(KRImage, RefusesSizesBeyondTheLimits) {
    EXPECT_TRUE(KRImage(0, 10).empty());
    EXPECT_TRUE(KRImage(-3, 10).empty());
    EXPECT_TRUE(KRImage(kKRMaxImageSide + 1, 1).empty());
    EXPECT_TRUE(KRImage(10000, 10000).empty());
    EXPECT_FALSE(KRImage(kKRMaxImageSide, 1).empty());
}

// Source pixels of every sort in runs of uneven lengths, so that whole blocks of empty, opaque and mixed
// pixels and the odd ones after them all occur: premultiplied, every channel at most the alpha.
std::vector<std::uint32_t> blendSources(int count) {
    std::vector<std::uint32_t> pixels;
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    while (static_cast<int>(pixels.size()) < count) {
        const std::uint32_t sort = next() % 4;
        const std::uint32_t length = 1 + next() % 19;
        for (std::uint32_t i = 0; i < length && static_cast<int>(pixels.size()) < count; ++i) {
            const std::uint32_t alpha = sort == 0 ? 0 : sort == 1 ? 255 : next() % 256;
            std::uint32_t pixel = alpha << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                pixel |= (alpha == 0 ? 0 : next() % (alpha + 1)) << shift;
            }
            pixels.push_back(pixel);
        }
    }
    return pixels;
}

TEST(KRBlendOver, GivesWhatCairosOverGivesPixelForPixel) {
    constexpr int kLength = 600;
    const std::vector<std::uint32_t> sources = blendSources(kLength);
    std::vector<std::uint32_t> destinations = blendSources(kLength + 7);
    std::rotate(destinations.begin(), destinations.begin() + 7,
                destinations.end()); // unrelated to the sources
    for (const int count : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, kLength - 1}) {
        for (const int start : {0, 1, 2, 5}) {
            SCOPED_TRACE(::testing::Message() << count << " pixels from " << start);
            std::vector<std::uint32_t> expected(destinations.begin(), destinations.begin() + count + start);
            std::vector<std::uint32_t> source(sources.begin(), sources.begin() + count + start);
            if (count > 0) {
                cairo_surface_t* to = cairo_image_surface_create_for_data(
                    reinterpret_cast<unsigned char*>(expected.data() + start), CAIRO_FORMAT_ARGB32, count, 1,
                    count * 4);
                cairo_surface_t* from = cairo_image_surface_create_for_data(
                    reinterpret_cast<unsigned char*>(source.data() + start), CAIRO_FORMAT_ARGB32, count, 1,
                    count * 4);
                cairo_t* cr = cairo_create(to);
                cairo_set_source_surface(cr, from, 0.0, 0.0);
                cairo_paint(cr);
                cairo_destroy(cr);
                cairo_surface_destroy(from);
                cairo_surface_destroy(to);
            }
            std::vector<std::uint32_t> actual(destinations.begin(), destinations.begin() + count + start);
            KRBlendOver(source.data() + start, actual.data() + start, count);
            ASSERT_EQ(actual, expected);
        }
    }
}

TEST(KRGaussianBlur, SpreadsKeepingTheWeight) {
    constexpr int size = 41;
    std::vector<std::uint8_t> point(size * size, 0);
    point[20 * size + 20] = 255;
    KRGaussianBlur(point.data(), size, size, size, 1, 0.4); // too small to do anything
    EXPECT_EQ(point[20 * size + 20], 255);
    // A bright square blurred keeps roughly its total and becomes symmetric.
    std::vector<std::uint8_t> square(size * size, 0);
    for (int y = 15; y < 26; ++y) {
        for (int x = 15; x < 26; ++x) {
            square[static_cast<std::size_t>(y * size + x)] = 200;
        }
    }
    const int before = std::accumulate(square.begin(), square.end(), 0);
    KRGaussianBlur(square.data(), size, size, size, 1, 3.0);
    const int after = std::accumulate(square.begin(), square.end(), 0);
    EXPECT_NEAR(after, before, before * 0.03);
    EXPECT_LT(square[20 * size + 20], 200);
    EXPECT_GT(square[20 * size + 10], 0);
    EXPECT_NEAR(square[20 * size + 12], square[20 * size + 28], 1);
    EXPECT_NEAR(square[12 * size + 20], square[28 * size + 20], 1);
}

// A deviation of 2 is three box blurs of radii 1, 1 and 2, each along the rows and then down the columns,
// rounding to the nearest byte with nothing beyond the edges: summed out pixel by pixel here.
TEST(KRGaussianBlur, IsThreeBoxBlursAlongRowsThenColumns) {
    for (const int channels : {1, 4}) {
        constexpr int width = 23;
        constexpr int height = 17;
        const int stride = width * channels + 3; // padding that stays untouched
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride * height));
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<std::uint8_t>((i * 151 + i / 7 * 37) % 256);
        }
        std::vector<std::uint8_t> expected = pixels;
        const auto at = [&](int x, int y, int c) -> std::uint8_t& {
            return expected[static_cast<std::size_t>(y * stride + x * channels + c)];
        };
        for (const int r : {1, 1, 2}) {
            for (const bool rows : {true, false}) {
                const std::vector<std::uint8_t> source = expected;
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        for (int c = 0; c < channels; ++c) {
                            int sum = 0;
                            for (int d = -r; d <= r; ++d) {
                                const int sx = rows ? x + d : x;
                                const int sy = rows ? y : y + d;
                                if (sx >= 0 && sx < width && sy >= 0 && sy < height) {
                                    sum += source[static_cast<std::size_t>(sy * stride + sx * channels + c)];
                                }
                            }
                            at(x, y, c) = static_cast<std::uint8_t>((sum + r) / (2 * r + 1));
                        }
                    }
                }
            }
        }
        KRGaussianBlur(pixels.data(), width, height, stride, channels, 2.0);
        EXPECT_EQ(pixels, expected) << channels << " channels";
    }
}

TEST(KRSaturate, MovesColoursAwayFromOrTowardsTheirGrey) {
    KRImage picture(1, 1);
    picture.setPixel(0, 0, argb(200, 100, 50));
    KRImage grey = picture;
    KRSaturate(grey.data(), 1, 1, grey.stride(), 0.0);
    const std::uint32_t g = grey.pixel(0, 0);
    EXPECT_EQ((g >> 16) & 0xFF, g & 0xFF);
    EXPECT_EQ((g >> 8) & 0xFF, g & 0xFF);
    KRImage same = picture;
    KRSaturate(same.data(), 1, 1, same.stride(), 1.0);
    EXPECT_EQ(same.pixel(0, 0), picture.pixel(0, 0));
    KRImage vivid = picture;
    KRSaturate(vivid.data(), 1, 1, vivid.stride(), 2.0);
    EXPECT_GT((vivid.pixel(0, 0) >> 16) & 0xFF, 200u);
    EXPECT_LT(vivid.pixel(0, 0) & 0xFF, 50u);
    // Premultiplied colours never exceed their alpha.
    KRImage faint(1, 1);
    faint.setPixel(0, 0, 0x40400000u);
    KRSaturate(faint.data(), 1, 1, faint.stride(), 4.0);
    EXPECT_LE((faint.pixel(0, 0) >> 16) & 0xFF, 0x40u);
}

} // namespace
} // namespace kelvo::viewforge
