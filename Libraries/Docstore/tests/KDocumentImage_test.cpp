// KDocumentImage: only bytes that decode whole as a PNG within the size limit make an image, and the
// image keeps the very bytes it was made from.

#include "Docstore/KDocumentImage.h"

#include "docstore_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace docstore_testing;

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

} // namespace
