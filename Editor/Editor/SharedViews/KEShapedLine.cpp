#include "KEShapedLine.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The characters of a number as a value field shows it: no letters, so no ligature or contextual form can
// give one of them another glyph beside its neighbours, and kerning moves glyphs only sideways.
constexpr char16_t kNumberCharacters[] = u"0123456789.,-+ \u00a0";

bool isNumber(const QString& text) {
    return std::ranges::all_of(text, [](QChar c) {
        return std::u16string_view(kNumberCharacters).find(c.unicode()) != std::u16string_view::npos;
    });
}

// Whether the ink of all the number characters together stays within the font's height. The ink of a
// line is the union of its glyphs' boxes: a number's reaches no further than all of them together, so
// then no number needs the metrics to shape it again for its ink. Kept per font (a live value shows a
// new number every frame, in one font).
bool numbersFitTheFontsHeight(const QFont& font, const QFontMetrics& metrics) {
    static std::vector<std::pair<QFont, bool>> known;
    static const bool clearedAtExit = [] {
        qAddPostRoutine([] { known.clear(); });
        return true;
    }();
    Q_UNUSED(clearedAtExit);
    for (const auto& [kept, fits] : known) {
        if (kept == font) {
            return fits;
        }
    }
    const bool fits =
        metrics.boundingRect(QString::fromUtf16(kNumberCharacters)).height() <= metrics.height();
    if (known.size() < 32) {
        known.emplace_back(font, fits);
    }
    return fits;
}

} // namespace

KEShapedLine::KEShapedLine(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    lineHeight_ = metrics.height();
    if (text.isEmpty()) {
        return;
    }
    // As QStaticText lays out plain text: its lines stacked, each unbounded and with its leading.
    QTextLayout layout(text, font);
    layout.setTextOption(QTextOption());
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(std::numeric_limits<qreal>::max());
        line.setPosition(QPointF(0, height));
        height += line.height();
        if (line.leading() < 0) {
            height += std::ceil(line.leading());
        }
    }
    layout.endLayout();
    glyphs_ = layout.glyphRuns();

    // The line's advance sums the advances of the glyphs it prints, as the metrics' does; where a line
    // breaks it leaves out the spaces it ends in. The ink is the metrics' own: font engines differ in
    // what they count in it (FreeType's the font's ascent and descent), which the glyphs do not tell.
    advance_ = layout.lineCount() == 1 && !text.back().isSpace()
                   ? layout.lineAt(0).horizontalAdvance()
                   : QFontMetricsF(font).horizontalAdvance(text);
    if (!isNumber(text) || !numbersFitTheFontsHeight(font, metrics)) {
        lineHeight_ = std::max(lineHeight_, metrics.boundingRect(text).height());
    }
}

std::shared_ptr<const KEShapedLine> KEShapedLine::cached(const QString& text, const QFont& font, int dpi) {
    struct Entry {
        QString text;
        QFont font;
        int dpi = 0;
        std::uint64_t used = 0; // 0: an empty entry
        std::shared_ptr<const KEShapedLine> line;
    };
    static std::array<Entry, 16> entries;
    static std::uint64_t clock = 0;
    static const bool clearedAtExit = [] {
        // Fonts and glyphs are let go while the application still stands.
        qAddPostRoutine([] { entries.fill(Entry{}); });
        return true;
    }();
    Q_UNUSED(clearedAtExit);
    Entry* leastRecent = &entries.front();
    for (Entry& entry : entries) {
        if (entry.used != 0 && entry.dpi == dpi && entry.text == text && entry.font == font) {
            entry.used = ++clock;
            return entry.line;
        }
        if (entry.used < leastRecent->used) {
            leastRecent = &entry;
        }
    }
    *leastRecent = Entry{text, font, dpi, ++clock, std::make_shared<const KEShapedLine>(text, font)};
    return leastRecent->line;
}

void KEShapedLine::draw(QPainter& painter, const QPointF& topLeft) const {
    for (const QGlyphRun& run : glyphs_) {
        painter.drawGlyphRun(topLeft, run);
    }
}

// A glyph's box is its font engine's: what its rasteriser covers for the glyph at a whole pen position,
// hinting and synthetic bold or slant included. A glyph at a fractional position is shifted by less than a
// pixel, which flooring and ceiling there cover. A subpixel (LCD) filter or a smoothing rasteriser spreads
// an edge by at most one more column.
KEShapedLine::InkColumns KEShapedLine::inkColumns() const {
    if (inkColumns_) {
        return *inkColumns_;
    }
    constexpr int kSpread = 1;
    qreal left = 0;
    qreal right = 0;
    bool known = true;
    for (const QGlyphRun& run : glyphs_) {
        const QRawFont font = run.rawFont();
        if (!font.isValid()) {
            known = false;
            break;
        }
        // Underlines and strike-outs run along the advance.
        if (run.underline() || run.overline() || run.strikeOut()) {
            right = std::max(right, advance_);
        }
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < std::min(indexes.size(), positions.size()); ++i) {
            const QRectF box = font.boundingRect(indexes[i]);
            left = std::min(left, positions[i].x() + box.left());
            right = std::max(right, positions[i].x() + box.right());
        }
    }
    // Past any label's width: everywhere.
    constexpr int kEverywhere = 1 << 20;
    const auto column = [](qreal x) {
        return static_cast<int>(std::clamp<qreal>(x, -kEverywhere, kEverywhere));
    };
    inkColumns_ = known ? InkColumns{column(std::floor(left)) - kSpread, column(std::ceil(right)) + kSpread}
                        : InkColumns{-kEverywhere, kEverywhere};
    return *inkColumns_;
}
