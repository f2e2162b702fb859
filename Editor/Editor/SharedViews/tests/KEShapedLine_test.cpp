// A line shaped once answers what the font's metrics answer and draws what QStaticText draws, for texts of
// every kind; the lines used last are kept.

#include "SharedViews/KEShapedLine.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QStaticText>
#include <QString>
#include <QtMath>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Look {
    const char* name;
    int pointSize;
    bool bold;
    bool italic;
    qreal letterSpacing; // percent
    const char* family = nullptr; // the default one
    bool decorated = false;       // underlined and struck out
};

QFont fontFor(const Look& look) {
    QFont font;
    if (look.family != nullptr) {
        font.setFamily(QString::fromLatin1(look.family));
    }
    font.setUnderline(look.decorated);
    font.setStrikeOut(look.decorated);
    font.setPointSize(look.pointSize);
    font.setBold(look.bold);
    font.setItalic(look.italic);
    font.setLetterSpacing(QFont::PercentageSpacing, look.letterSpacing);
    return font;
}

const Look kLooks[] = {{"plain", 10, false, false, 100},
                       {"large bold", 17, true, false, 100},
                       {"italic", 12, false, true, 100},
                       {"spaced", 10, false, false, 140},
                       // A face that kerns digits and signs beside each other.
                       {"kerned", 12, false, false, 100, "C059"}};

const struct {
    const char* kind;
    QString text;
} kTexts[] = {
    {"a digit", "0"},
    {"a value", "16"},
    {"a negative value", "-12345.678"},
    {"a small negative value", "-0.000001"},
    {"an exponent", "1e+06"},
    {"a grouped value", "+1\u00a0234,5 -6"},
    {"a readout's number", "\u200226 "},
    {"an angle", "-90.0\u00b0"},
    {"plain characters side by side",
     "00112233445566778899..,,--++  \u00a0\u00a0\u2002\u2002\u00b0\u00b00.1,2-3+4 5\u00a06\u20027\u00b08"},
    {"a position", "X\u200226 Y\u200216.5"},
    {"spaces around a value", " 12.5  "},
    {"words", "W:320 H:240 D:Auto"},
    {"narrow glyphs", "iiiiil|"},
    {"wide glyphs", "WWWMMM@"},
    {"elided at the end", "A value far" + QString(QChar(0x2026))},
    {"elided at the start", QString(QChar(0x2026)) + "12.5"},
    {"leading spaces", "  leading spaces"},
    {"trailing spaces", "trailing spaces  "},
    {"a trailing no-break space", "12\u00a0"},
    {"glyphs past the line", "|[({_})]|"},
    {"accented capitals", "\u00c5\u00c9g|\u00d1"},
    {"only below the baseline", "_"},
    {"only above the baseline", "'\"^"},
    {"ligatures", "ffi fl"},
    {"glyphs reaching past their advance", "jf/fj"},
    {"Greek", "\u0394\u03b8 \u03c9"},
    {"Cyrillic", "\u0416\u0443\u043a"},
    {"Japanese", "\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8"},
    {"Hebrew and digits", "\u05e9\u05dc\u05d5\u05dd 12"},
    {"Arabic", "\u0645\u0631\u062d\u0628\u0627"},
    {"combining marks", "e\u0301a\u0300"},
    {"a soft hyphen", "soft\u00adhyphen"},
    {"a zero width space", "zero\u200bwidth"},
    {"an emoji", "emoji \U0001F600"},
    {"a next line control", "next\u0085line"},
    {"nothing", ""},
};

// The text drawn as a label drew it before: a static text in the painter's font, from its top left.
QImage drawnAsStaticText(const QString& text, const QFont& font, QPointF at, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    QStaticText laidOut;
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.setText(text);
    painter.drawStaticText(at, laidOut);
    return image;
}

QImage drawnShaped(const KEShapedLine& line, QPointF at, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(30, 30, 30));
    line.draw(painter, at);
    return image;
}

TEST(ShapedLine, MeasuresAndPixelsAreThoseOfTheFontMetricsAndAStaticText) {
    for (const Look& look : kLooks) {
        const QFont font = fontFor(look);
        const QFontMetrics metrics(font);
        const QFontMetricsF metricsF(font);
        for (const auto& [kind, text] : kTexts) {
            SCOPED_TRACE(std::string(kind) + " in " + look.name);
            const KEShapedLine line(text, font);
            EXPECT_EQ(line.advance(), metricsF.horizontalAdvance(text));
            EXPECT_EQ(line.lineHeight(), std::max(metrics.height(), metrics.boundingRect(text).height()));
            // Whole and fractional places, as a label places a line by its font's ascent.
            for (const QPointF at : {QPointF(4, 3), QPointF(7, 2.75)}) {
                const QSize size(int(metricsF.horizontalAdvance(text)) + 24, metrics.height() * 2 + 8);
                EXPECT_EQ(drawnShaped(line, at, size), drawnAsStaticText(text, font, at, size));
            }
        }
    }
}

// A readout's words and numbers laid out apart measure and draw what the whole line does, in a face that
// kerns nothing across their ends.
TEST(ShapedLine, ALineInPartsIsTheWholeLine) {
    for (const Look& look : kLooks) {
        if (look.family != nullptr) {
            continue;
        }
        const QFont font = fontFor(look);
        const QFontMetrics metrics(font);
        for (const QString& text : {QString("X\u200226 Y\u200216.5"), QString("W\u2002150 H\u200280"),
                                    QString("-12.5\u00b0"), QString("X")}) {
            SCOPED_TRACE(text.toStdString() + " in " + look.name);
            const std::shared_ptr<const KEShapedLine> parts = KEShapedLine::cachedInParts(text, font, 96);
            const KEShapedLine whole(text, font);
            EXPECT_EQ(parts->advance(), whole.advance());
            EXPECT_EQ(parts->lineHeight(), whole.lineHeight());
            const QSize size(int(whole.advance()) + 24, metrics.height() * 2 + 8);
            EXPECT_EQ(drawnShaped(*parts, QPointF(7, 2.75), size),
                      drawnShaped(whole, QPointF(7, 2.75), size));
        }
    }
}

// The columns holding a pixel other than `background`.
std::pair<int, int> inkedColumns(const QImage& image, QColor background) {
    int first = image.width();
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != background) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

// The columns a line says its ink may touch hold every pixel it draws: on a see-through image and on an
// opaque one (where a rasteriser may filter glyphs by subpixel), at whole and fractional heights.
TEST(ShapedLine, ItsInkStaysWithinTheColumnsItGives) {
    std::vector<Look> looks(std::begin(kLooks), std::end(kLooks));
    looks.push_back({"a script face reaching far past its advances", 16, false, false, 100, "Z003"});
    looks.push_back({"a face given bold and a slant", 14, true, true, 100, "DejaVu Math TeX Gyre"});
    looks.push_back({"tight", 12, false, true, 70});
    looks.push_back({"underlined and struck out", 12, false, false, 100, nullptr, true});
    for (const Look& look : looks) {
        const QFont font = fontFor(look);
        const QFontMetrics metrics(font);
        for (const auto& [kind, text] : kTexts) {
            SCOPED_TRACE(std::string(kind) + " in " + look.name);
            const KEShapedLine line(text, font);
            const KEShapedLine::InkColumns columns = line.inkColumns();
            const int x = metrics.height() * 2;
            const QSize size(qCeil(line.advance()) + 2 * x, metrics.height() * 2 + 8);
            for (const qreal y : {3.0, 2.75}) {
                for (const auto& [format, background] :
                     {std::pair{QImage::Format_ARGB32_Premultiplied, QColor(Qt::transparent)},
                      std::pair{QImage::Format_RGB32, QColor(Qt::white)}}) {
                    QImage image(size, format);
                    image.fill(background);
                    {
                        QPainter painter(&image);
                        painter.setPen(QColor(30, 30, 30));
                        line.draw(painter, QPointF(x, y));
                    }
                    const auto [first, last] = inkedColumns(image, background);
                    if (last >= 0) {
                        EXPECT_GE(first, x + columns.left);
                        EXPECT_LT(last, x + columns.right);
                    }
                }
            }
        }
    }
}

TEST(ShapedLine, TheLinesUsedLastAreKept) {
    const QFont font;
    const std::shared_ptr<const KEShapedLine> caption = KEShapedLine::cached("X", font, 96);
    EXPECT_EQ(KEShapedLine::cached("X", font, 96), caption);
    QFont bold = font;
    bold.setBold(true);
    EXPECT_NE(KEShapedLine::cached("X", bold, 96), caption) << "another font";
    EXPECT_NE(KEShapedLine::cached("X", font, 192), caption) << "another resolution";
    // A live value shows a new text every frame; the caption beside it is shown in every frame too.
    for (int frame = 0; frame < 100; ++frame) {
        KEShapedLine::cached(QString::number(frame * 0.5), font, 96);
        ASSERT_EQ(KEShapedLine::cached("X", font, 96), caption) << "frame " << frame;
    }
    // Texts not used since give way.
    const std::shared_ptr<const KEShapedLine> early = KEShapedLine::cached("early", font, 96);
    for (int frame = 0; frame < 16; ++frame) {
        KEShapedLine::cached(QString::number(frame), font, 96);
    }
    EXPECT_NE(KEShapedLine::cached("early", font, 96), early);
}

} // namespace
