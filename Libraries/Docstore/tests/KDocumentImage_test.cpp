// KDocumentImage: only bytes that decode whole as a PNG within the size limit make an image, and the
// image keeps the very bytes it was made from.

#include "Docstore/KDocumentImage.h"

#include "docstore_test_support.h"

#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace docstore_testing;

// A PNG whose straight (not premultiplied) RGBA pixels `pixel` gives by position.
Bytes pngOf(std::uint32_t width, std::uint32_t height,
            const std::function<std::array<std::uint8_t, 4>(std::uint32_t x, std::uint32_t y)>& pixel) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::array<std::uint8_t, 4> value = pixel(x, y);
            std::copy(value.begin(), value.end(),
                      pixels.begin() + static_cast<std::ptrdiff_t>((std::size_t{y} * width + x) * 4));
        }
    }
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    Bytes png(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr));
    png.resize(size);
    return png;
}

std::array<std::uint8_t, 4> pixelAt(const KDocumentImage::Pixels& pixels, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * pixels.width + x) * 4;
    return {pixels.rgba[at], pixels.rgba[at + 1], pixels.rgba[at + 2], pixels.rgba[at + 3]};
}

TEST(KDocumentImage, KeepsTheBytesAndTheSize) {
    const Bytes png = makePNG(5, 3);
    const KDocumentImageRef image = KDocumentImage::imageWithPNGData(png);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pngData(), png);
    EXPECT_EQ(image->width(), 5u);
    EXPECT_EQ(image->height(), 3u);
}

TEST(KDocumentImage, RefusesWhatDoesNotDecodeWhole) {
    const Bytes png = makePNG(8, 8);
    Bytes truncated(png.begin(), png.end() - 20);
    Bytes badChecksum = png;
    badChecksum[png.size() - 20] ^= 0xff; // inside the image data, whose chunk checksum no longer matches
    const Bytes signatureOnly(png.begin(), png.begin() + 8);
    const std::pair<const char*, Bytes> rows[] = {
        {"empty", {}},
        {"not a PNG", bytesOf("GIF89a.........")},
        {"signature only", signatureOnly},
        {"truncated", truncated},
        {"damaged", badChecksum},
        {"too wide", makePNG(KDocumentImage::kMaxDimension + 1, 1)},
    };
    for (const auto& [label, bytes] : rows) {
        EXPECT_EQ(KDocumentImage::imageWithPNGData(bytes), nullptr) << label;
    }
    EXPECT_NE(KDocumentImage::imageWithPNGData(makePNG(KDocumentImage::kMaxDimension, 1)), nullptr);
}

// The size comes from the header alone: damaged image data still has one, a damaged header has none.
TEST(KDocumentImage, DimensionsComeFromTheHeader) {
    Bytes damagedData = makePNG(8, 8);
    damagedData[damagedData.size() - 20] ^= 0xff;
    const Bytes png = makePNG(7, 3);
    Bytes notHeaderFirst = png;
    notHeaderFirst[12] = 'X'; // the first chunk is no longer IHDR
    const struct {
        const char* label;
        Bytes bytes;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    } rows[] = {
        {"plain", png, std::pair{7u, 3u}},
        {"damaged image data", damagedData, std::pair{8u, 8u}},
        {"widest", makePNG(KDocumentImage::kMaxDimension, 1), std::pair{KDocumentImage::kMaxDimension, 1u}},
        {"too wide", makePNG(KDocumentImage::kMaxDimension + 1, 1), std::nullopt},
        {"header cut short", Bytes(png.begin(), png.begin() + 20), std::nullopt},
        {"first chunk not the header", notHeaderFirst, std::nullopt},
        {"not a PNG", bytesOf("GIF89a........................"), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto dimensions = KDocumentImage::dimensionsOfPNGData(row.bytes);
        ASSERT_EQ(dimensions.has_value(), row.size.has_value());
        if (dimensions) {
            EXPECT_EQ(dimensions->width, row.size->first);
            EXPECT_EQ(dimensions->height, row.size->second);
        }
    }
}

TEST(KDocumentImage, DecodesToFitTheSizeShownAveragingWhatItDropsAndNeverEnlarges) {
    // Left half opaque red, right half clear; each 2x2 block of the left half alternates black and white.
    const Bytes png = pngOf(64, 32, [](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
        if (x >= 32) {
            return {0, 0, 255, 0};
        }
        if (y >= 16) {
            return {255, 0, 0, 255};
        }
        const std::uint8_t shade = (x + y) % 2 == 0 ? 255 : 0;
        return {shade, shade, shade, 255};
    });
    const std::optional<KDocumentImage::Pixels> fitted = KDocumentImage::decodePNGDataToFit(png, 16, 16);
    ASSERT_TRUE(fitted.has_value());
    EXPECT_EQ(fitted->width, 16u);
    EXPECT_EQ(fitted->height, 8u);
    ASSERT_EQ(fitted->rgba.size(), 16u * 8u * 4u);
    const std::array<std::uint8_t, 4> grey = pixelAt(*fitted, 0, 0);
    EXPECT_NEAR(grey[0], 128, 1);
    EXPECT_EQ(grey[3], 255);
    EXPECT_EQ(pixelAt(*fitted, 3, 7), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    // Clear pixels are premultiplied: nothing of their colour remains.
    EXPECT_EQ(pixelAt(*fitted, 15, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

    const std::optional<KDocumentImage::Pixels> whole = KDocumentImage::decodePNGDataToFit(png, 1000, 1000);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->width, 64u);
    EXPECT_EQ(whole->height, 32u);
    EXPECT_EQ(pixelAt(*whole, 1, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));

    const std::optional<KDocumentImage::Pixels> sliver =
        KDocumentImage::decodePNGDataToFit(pngOf(1000, 1,
                                                 [](auto, auto) {
                                                     return std::array<std::uint8_t, 4>{10, 20, 30, 255};
                                                 }),
                                           10, 10);
    ASSERT_TRUE(sliver.has_value());
    EXPECT_EQ(sliver->width, 10u);
    EXPECT_EQ(sliver->height, 1u);
}

TEST(KDocumentImage, DecodingToFitRefusesWhatDoesNotDecodeWhole) {
    const Bytes png = makePNG(8, 8);
    Bytes damaged = png;
    damaged[png.size() - 20] ^= 0xff;
    const std::pair<const char*, Bytes> rows[] = {
        {"empty", {}},
        {"truncated", Bytes(png.begin(), png.end() - 20)},
        {"damaged", damaged},
        {"too wide", makePNG(KDocumentImage::kMaxDimension + 1, 1)},
    };
    for (const auto& [label, bytes] : rows) {
        EXPECT_FALSE(KDocumentImage::decodePNGDataToFit(bytes, 4, 4).has_value()) << label;
    }
    EXPECT_FALSE(KDocumentImage::decodePNGDataToFit(png, 0, 4).has_value()) << "no room";
}

} // namespace
