#include "Resources/KEDecodedImage.h"

#include "Resources/KEContentTypes.h"
#include "Resources/KEDecodedImage+Qt.h"

#include "KEResourceTestMedia.h"
#include "hostile_media.h"

#include "Viewforge/image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSize>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

KEDataRef shared(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const KEData>(std::move(bytes));
}

TEST(KEDecodedImage, PNGAndJPEGDecodeOnePointPerPixelWithTheirOwnType) {
    const KEImageRef png = KEImageWithData(shared(kelvo::testing::makeImageData(30, 20, "png")), KEContentTypePNG);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->width(), 30);
    EXPECT_EQ(png->height(), 20);
    EXPECT_EQ(png->scale(), 1);
    ASSERT_NE(png->bitmap(), nullptr);
    EXPECT_EQ(png->bitmap()->pixels.size(), 600u);
    EXPECT_FALSE(png->bitmap()->hasAlpha);

    const KEImageRef jpeg = KEImageWithData(shared(kelvo::testing::makeImageData(8, 9, "jpeg")), KEContentTypeJPEG);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->width(), 8);
    EXPECT_EQ(jpeg->height(), 9);
}

// A JPEG file of more scans than the renderer decodes is refused by every path that decodes data, before
// Qt's reader takes its scans one by one; a progressive file within the bound decodes.
// The JPEG with its frame header (SOF0 or SOF2) declaring another size; the scans are left as they are.
std::vector<std::uint8_t> withFrameDeclared(std::vector<std::uint8_t> jpeg, std::uint16_t width,
                                            std::uint16_t height) {
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) {
            jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<std::uint8_t>(height);
            jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    }
    return jpeg;
}

TEST(KEDecodedImage, AJPEGOfTooManyScansIsRefused) {
    namespace vf = kelvo::viewforge;
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(picture));
    const std::vector<std::uint8_t> progressive(written.begin(), written.end());
    const int scans = vf::KRJPEGScanCount(progressive);
    ASSERT_GT(scans, 1);
    const int copiesToTheBound = vf::kKRMaxJPEGScans - scans + 1;
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool decodes;
    } cases[] = {
        {"a progressive file", progressive, true},
        {"its first AC scan repeated up to the bound", vf::testing::withJPEGScanRepeated(progressive, 1, copiesToTheBound), true},
        {"its first AC scan repeated past the bound", vf::testing::withJPEGScanRepeated(progressive, 1, copiesToTheBound + 1), false},
        {"its first AC scan repeated 5000 times", vf::testing::withJPEGScanRepeated(progressive, 1, 5000), false},
        // Its coefficients for the whole frame would be held while it decodes, whatever size it is read at.
        {"its frame declared 65535 by 65535", withFrameDeclared(progressive, 65535, 65535), false},
        {"its frame declared 8200 by 8200, past the renderer's bound", withFrameDeclared(progressive, 8200, 8200),
         false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const KEDataRef data = shared(each.bytes);
        EXPECT_EQ(KEImageWithData(data, KEContentTypeJPEG) != nullptr, each.decodes);
        EXPECT_EQ(KEPreviewImageWithData(data, KEContentTypeJPEG) != nullptr, each.decodes);
        EXPECT_EQ(!KEReadAnyImageData(*data, KEContentTypeJPEG).isNull(), each.decodes);
        EXPECT_EQ(!KEQImageOfImage(*KEImage::imageWithBitmap(nullptr, data, 24, 16, 1.0)).isNull(), each.decodes);
    }
}

// Data the reader refuses for the size its header gives is told apart from data that is no image.
TEST(KEDecodedImage, DataPastTheReadersAllocationLimitIsTooLargeToDecode) {
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1); // megabytes
    const struct {
        const char* name;
        KEDataRef data;
        std::string_view type;
        bool tooLarge;
    } cases[] = {
        {"a small PNG", shared(kelvo::testing::makeImageData(100, 100, "png")), KEContentTypePNG, false},
        {"a PNG past the limit", shared(kelvo::testing::makeImageData(1024, 512, "png")), KEContentTypePNG,
         true},
        {"a JPEG past the limit", shared(kelvo::testing::makeImageData(1024, 512, "jpeg")), KEContentTypeJPEG,
         true},
        {"a PNG read as another type", shared(kelvo::testing::makeImageData(1024, 512, "png")),
         KEContentTypePDF, false},
        {"broken data", shared({0x89, 'P', 'N', 'G', 1, 2, 3}), KEContentTypePNG, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(KEImageDataIsTooLargeToDecode(*each.data, each.type), each.tooLarge);
        if (each.tooLarge) {
            EXPECT_EQ(KEImageWithData(each.data, each.type), nullptr) << "the reader refuses it";
        }
    }
    QImageReader::setAllocationLimit(limit);
}

TEST(KEDecodedImage, DataDecodesOnlyWithTheDecoderOfItsType) {
    const KEDataRef png = shared(kelvo::testing::makeImageData(4, 4, "png"));
    EXPECT_EQ(KEImageWithData(png, KEContentTypeJPEG), nullptr);
    EXPECT_EQ(KEImageWithData(png, KEContentTypeGIF), nullptr);
    EXPECT_EQ(KEImageWithData(shared(kelvo::testing::makeImageData(4, 4, "tiff")), KEContentTypeTIFF), nullptr);
    EXPECT_EQ(KEImageWithData(shared({0x89, 'P', 'N', 'G'}), KEContentTypePNG), nullptr);
    EXPECT_EQ(KEImageWithData(nullptr, KEContentTypePNG), nullptr);
}

TEST(KEDecodedImage, AlphaIsPremultiplied) {
    const KEImageRef image =
        KEImageWithData(shared(kelvo::testing::makeImageData(2, 1, "png", true)), KEContentTypePNG);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->bitmap()->hasAlpha);
    // The second pixel is half transparent: no colour byte may exceed its alpha.
    const std::uint32_t pixel = image->bitmap()->pixels[1];
    const std::uint32_t alpha = pixel >> 24;
    EXPECT_EQ(alpha, 128u);
    EXPECT_LE((pixel >> 16) & 0xFF, alpha);
    EXPECT_LE((pixel >> 8) & 0xFF, alpha);
    EXPECT_LE(pixel & 0xFF, alpha);
}

TEST(KEDecodedImage, APDFGivesItsFirstPageAtItsNaturalSize) {
    // One page of 200 by 100 points with a filled square; the reader rebuilds the cross-reference table.
    const std::string pdf = "%PDF-1.4\n"
                            "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                            "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >> endobj\n"
                            "4 0 obj << /Length 25 >> stream\n1 0 0 rg 0 0 50 50 re f\nendstream endobj\n"
                            "trailer << /Root 1 0 R >>\n%%EOF\n";
    const KEImageRef page = KEImageWithData(shared({pdf.begin(), pdf.end()}), KEContentTypePDF);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width(), 200);
    EXPECT_EQ(page->height(), 100);
    EXPECT_EQ(KEImageWithData(shared({'%', 'P', 'D', 'F'}), KEContentTypePDF), nullptr);
}

// A preview is read at most at the size it may have, in the proportions of the image; smaller ones keep
// theirs.
TEST(KEDecodedImage, APreviewIsReadNoLargerThanAllowed) {
    const std::string pdf = "%PDF-1.4\n"
                            "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                            "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >> endobj\n"
                            "trailer << /Root 1 0 R >>\n%%EOF\n";
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string_view type;
        std::int64_t maxPixels;
        QSize expected;
    } rows[] = {
        {"a PNG too large", kelvo::testing::makeImageData(400, 100, "png"), KEContentTypePNG, 2500, QSize(100, 25)},
        {"a JPEG too large", kelvo::testing::makeImageData(90, 160, "jpeg"), KEContentTypeJPEG, 3600, QSize(45, 80)},
        {"a PDF too large", {pdf.begin(), pdf.end()}, KEContentTypePDF, 5000, QSize(100, 50)},
        {"a PNG that fits", kelvo::testing::makeImageData(40, 30, "png"), KEContentTypePNG, 1200, QSize(40, 30)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const KEImageRef preview = KEPreviewImageWithData(shared(row.bytes), row.type, row.maxPixels);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(QSize(static_cast<int>(preview->width()), static_cast<int>(preview->height())), row.expected);
        ASSERT_NE(preview->bitmap(), nullptr);
        EXPECT_EQ(preview->bitmap()->pixels.size(),
                  static_cast<std::size_t>(row.expected.width()) * static_cast<std::size_t>(row.expected.height()));
    }
}

// The header of a PNG of 60000 by 60000 pixels, without any pixels: the decoder fails on it, and says so.
std::vector<std::uint8_t> hugePNGHeader() {
    std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
    const std::vector<std::uint8_t> chunk{'I', 'H',  'D',  'R', 0, 0, 0xea, 0x60, 0,
                                          0,   0xea, 0x60, 8,   6, 0, 0,    0};
    std::uint32_t crc = 0xffffffffu;
    for (const std::uint8_t byte : chunk) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    crc ^= 0xffffffffu;
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(crc >> shift));
    }
    return bytes;
}

// Encoded data that does not decode is tried once while it lives: showing the image again (as every update
// does) neither decodes nor logs again, while new data (a changed resource) is tried. The decoders write
// their complaints to standard error themselves.
TEST(KEDecodedImage, DataThatDoesNotDecodeIsTriedOnce) {
    const std::vector<std::vector<std::uint8_t>> undecodable{
        hugePNGHeader(), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3}};
    for (const std::vector<std::uint8_t>& bytes : undecodable) {
        for (int resource = 0; resource < 2; ++resource) {
            const KEImageRef image = KEImage::imageWithEncodedData(shared(bytes), 100, 100, 1);
            ::testing::internal::CaptureStderr();
            EXPECT_TRUE(KEQImageOfImage(*image).isNull());
            const std::string firstTry = ::testing::internal::GetCapturedStderr();
            EXPECT_FALSE(firstTry.empty()) << "the failure is said once";
            ::testing::internal::CaptureStderr();
            for (int update = 0; update < 5; ++update) {
                EXPECT_TRUE(KEQImageOfImage(*image).isNull());
            }
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        }
    }
    const KEImageRef good =
        KEImage::imageWithEncodedData(shared(kelvo::testing::makeImageData(3, 2, "png")), 3, 2, 1);
    EXPECT_EQ(KEQImageOfImage(*good).size(), QSize(3, 2));
    EXPECT_EQ(KEQImageOfImage(*good).size(), QSize(3, 2));
}

} // namespace
