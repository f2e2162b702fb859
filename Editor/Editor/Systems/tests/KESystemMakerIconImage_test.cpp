// Icons taken from dropped files and pasted data: decoded within bounds, kept as PNG, sized for their key.

#include "Systems/KESystemMakerIconImage.h"

#include "EditorCommands/tests/KEPngTestData.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>

#include <string>

namespace {

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray jpegBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return encoded(image, "JPEG");
}

bool isPNG(const KEDataRef& data) {
    static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G'};
    return data && data->size() > 4 && std::equal(std::begin(signature), std::end(signature), data->begin());
}

TEST(SystemMakerIconImage, ScaleKeysNameTheirScale) {
    const struct {
        const char* key;
        double scale;
    } cases[] = {{"@1x", 1}, {"@2x", 2}, {"-large@1x", 1}, {"-large@2x", 2}, {"-large@1.5x", 1.5},
                 {"", 1},    {"@x", 1},  {"@0x", 1},       {"@-2x", 1},      {"@2", 1}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(KESystemMakerIconScaleForKey(c.key), c.scale) << c.key;
    }
}

TEST(SystemMakerIconImage, DataDecodesToAPNGIconSizedForTheKeyOrToNothing) {
    QByteArray oversized = KEPngTestBytes(kKESystemMakerIconMaxSide + 1, 1);
    QByteArray truncated = KEPngTestBytes(16, 16);
    truncated.truncate(truncated.size() / 2);
    const struct {
        const char* what;
        QByteArray data;
        const char* key;
        bool decodes;
        double width;
        double height;
    } cases[] = {
        {"png at 1x", KEPngTestBytes(40, 20), "-large@1x", true, 40, 20},
        {"png at 2x", KEPngTestBytes(40, 20), "@2x", true, 20, 10},
        {"jpeg", jpegBytes(8, 8), "@2x", true, 4, 4},
        {"largest side", KEPngTestBytes(kKESystemMakerIconMaxSide, 1), "@1x", true, kKESystemMakerIconMaxSide, 1},
        {"side too long", oversized, "@1x", false, 0, 0},
        {"empty", QByteArray(), "@1x", false, 0, 0},
        {"text", QByteArray("definitely not pixels"), "@1x", false, 0, 0},
        {"truncated png", truncated, "@1x", false, 0, 0},
        {"too many bytes", QByteArray(static_cast<qsizetype>(kKESystemMakerIconMaxBytes) + 1, 'x'), "@1x", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KEImageRef icon = KESystemMakerIconFromData(c.data, c.key);
        ASSERT_EQ(icon != nullptr, c.decodes);
        if (icon) {
            EXPECT_DOUBLE_EQ(icon->width(), c.width);
            EXPECT_DOUBLE_EQ(icon->height(), c.height);
            EXPECT_DOUBLE_EQ(icon->scale(), KESystemMakerIconScaleForKey(c.key));
            EXPECT_TRUE(isPNG(icon->encodedData()));
        }
    }
}

TEST(SystemMakerIconImage, FilesAreReadWithinTheByteBound) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto write = [&](const QString& name, const QByteArray& bytes, qint64 size = -1) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        if (size >= 0) {
            EXPECT_TRUE(file.resize(size));
        }
        return folder.filePath(name).toStdString();
    };
    const struct {
        const char* what;
        std::string path;
        bool decodes;
    } cases[] = {
        {"png file", write("icon.png", KEPngTestBytes(4, 4)), true},
        {"png with a large tail", write("padded.png", KEPngTestBytes(4, 4), kKESystemMakerIconMaxBytes + 1), false},
        {"missing file", folder.filePath("missing.png").toStdString(), false},
        {"a folder", folder.path().toStdString(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KESystemMakerIconFromFile(c.path, "@2x") != nullptr, c.decodes) << c.what;
    }
}

} // namespace
