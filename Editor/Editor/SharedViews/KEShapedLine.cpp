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
#include <bitset>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Characters of no script of their own, those of numbers as value fields and readouts show them: digits,
// signs and spaces. No letters, so no ligature or contextual form can give one of them another glyph
// beside its neighbours, and kerning moves glyphs only sideways. A line of them alone is one run of the
// same kind whatever its text, and fonts give most of them a glyph and an advance of their own whatever
// stands beside them: such a line is laid out glyph by glyph, without shaping it again.
constexpr char16_t kPlainCharacters[] = u"0123456789.,-+ \u00a0\u2002\u00b0";
constexpr std::size_t kPlainCount = std::size(kPlainCharacters) - 1;

std::optional<std::size_t> plainIndex(QChar c) {
    const std::size_t found = std::u16string_view(kPlainCharacters).find(c.unicode());
    return found == std::u16string_view::npos ? std::nullopt : std::optional(found);
}

bool isPlain(const QString& text) {
    return std::ranges::all_of(text, [](QChar c) { return plainIndex(c).has_value(); });
}

// As QStaticText lays out plain text: its lines stacked, each unbounded and with its leading.
void layOut(QTextLayout& layout) {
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
}

// How a font lays out the plain characters, read from one line holding every pair of them: the glyph, place
// and advance each one has, and the pairs that the font shapes together (kerns, or gives other glyphs),
// whose characters have another glyph, place or advance beside each other. Only a font that has them all
// is read: a line's height and baseline are those of the fonts its glyphs come from.
class GlyphByGlyph {
  public:
    explicit GlyphByGlyph(const QFont& font);
    // The glyphs of `text` and their advance as the font's layout gives them, or none where the text is not
    // plain or the font shapes two of its characters together.
    std::optional<QGlyphRun> glyphRun(const QString& text, qreal& advance) const;

  private:
    struct Glyph {
        quint32 index = 0;
        qreal y = 0;
        qreal advance = 0;
        bool operator==(const Glyph&) const = default;
    };
    QRawFont font_;
    std::array<Glyph, kPlainCount> glyphs_{};
    std::array<std::bitset<kPlainCount>, kPlainCount> shapedTogether_{};
};

GlyphByGlyph::GlyphByGlyph(const QFont& font) {
    // Decorations are drawn along a run as a whole, and changed capitals are other characters.
    if (font.underline() || font.overline() || font.strikeOut() ||
        font.capitalization() != QFont::MixedCase) {
        return;
    }
    // Every pair, and after the last one a character that gives it an advance.
    QString pairs;
    for (const char16_t first : std::u16string_view(kPlainCharacters)) {
        for (const char16_t second : std::u16string_view(kPlainCharacters)) {
            pairs += QChar(first);
            pairs += QChar(second);
        }
    }
    pairs += QChar(kPlainCharacters[0]);
    QTextLayout layout(pairs, font);
    layOut(layout);
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (layout.lineCount() != 1 || runs.size() != 1 || runs.front().flags() != QGlyphRun::GlyphRunFlags()) {
        return;
    }
    const QList<quint32> indexes = runs.front().glyphIndexes();
    const QList<QPointF> positions = runs.front().positions();
    // A glyph a character, each one right of the one before, from the line's start.
    if (indexes.size() != pairs.size() || positions.size() != pairs.size() || positions.front().x() != 0) {
        return;
    }
    std::vector<Glyph> placed;
    for (qsizetype i = 0; i + 1 < pairs.size(); ++i) {
        const qreal advance = positions[i + 1].x() - positions[i].x();
        if (advance <= 0) {
            return;
        }
        placed.push_back({indexes[i], positions[i].y(), advance});
    }
    // What a character has beside most others is its own; a pair where either has something else is one
    // the font shapes together.
    const auto character = [&](std::size_t i) { return *plainIndex(pairs[static_cast<qsizetype>(i)]); };
    std::array<std::vector<Glyph>, kPlainCount> seen;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        seen[character(i)].push_back(placed[i]);
    }
    for (std::size_t c = 0; c < kPlainCount; ++c) {
        std::size_t most = 0;
        for (const Glyph& glyph : seen[c]) {
            const auto count = static_cast<std::size_t>(std::count(seen[c].begin(), seen[c].end(), glyph));
            if (count > most) {
                most = count;
                glyphs_[c] = glyph;
            }
        }
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (placed[i] == glyphs_[character(i)]) {
            continue;
        }
        if (i > 0) {
            shapedTogether_[character(i - 1)].set(character(i));
        }
        shapedTogether_[character(i)].set(character(i + 1));
    }
    font_ = runs.front().rawFont();
}

std::optional<QGlyphRun> GlyphByGlyph::glyphRun(const QString& text, qreal& advance) const {
    if (!font_.isValid()) {
        return std::nullopt;
    }
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(text.size());
    positions.reserve(text.size());
    std::optional<std::size_t> previous;
    qreal x = 0;
    for (const QChar c : text) {
        const std::optional<std::size_t> index = plainIndex(c);
        if (!index || (previous && shapedTogether_[*previous].test(*index))) {
            return std::nullopt;
        }
        previous = index;
        const Glyph& glyph = glyphs_[*index];
        indexes.append(glyph.index);
        positions.append(QPointF(x, glyph.y));
        x += glyph.advance;
    }
    QGlyphRun run;
    run.setRawFont(font_);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    advance = x;
    return run;
}

// What a font does with the plain characters: how it lays them out, and whether the ink of all of them
// together stays within the font's height (kept with it). The ink of a line is the union of its glyphs'
// boxes: a plain line's reaches no further than all of them together, so then no number needs the metrics to
// shape it again for its ink.
struct PlainCharacters {
    explicit PlainCharacters(const QFont& font) : layout(font) {
        const QFontMetrics metrics(font);
        fontsHeight = metrics.height();
        fitTheFontsHeight =
            metrics.boundingRect(QString::fromUtf16(kPlainCharacters)).height() <= fontsHeight;
    }
    GlyphByGlyph layout;
    int fontsHeight = 0;
    bool fitTheFontsHeight = false;
};

// Read once per font and kept, as a live value shows a new text every frame in one font.
const PlainCharacters& plainCharactersOf(const QFont& font) {
    static std::vector<std::pair<QFont, std::unique_ptr<const PlainCharacters>>> known;
    static const bool clearedAtExit = [] {
        qAddPostRoutine([] { known.clear(); });
        return true;
    }();
    Q_UNUSED(clearedAtExit);
    for (const auto& [kept, read] : known) {
        if (kept == font) {
            return *read;
        }
    }
    if (known.size() >= 32) {
        known.erase(known.begin());
    }
    known.emplace_back(font, std::make_unique<const PlainCharacters>(font));
    return *known.back().second;
}

} // namespace

KEShapedLine::KEShapedLine(const QString& text, const QFont& font) {
    const PlainCharacters& plain = plainCharactersOf(font);
    lineHeight_ = plain.fontsHeight;
    if (text.isEmpty()) {
        return;
    }
    if (std::optional<QGlyphRun> run = plain.layout.glyphRun(text, advance_)) {
        glyphs_ = {*run};
    } else {
        QTextLayout layout(text, font);
        layOut(layout);
        glyphs_ = layout.glyphRuns();
        // The line's advance sums the advances of the glyphs it prints, as the metrics' does; where a line
        // breaks it leaves out the spaces it ends in.
        advance_ = layout.lineCount() == 1 && !text.back().isSpace()
                       ? layout.lineAt(0).horizontalAdvance()
                       : QFontMetricsF(font).horizontalAdvance(text);
    }
    // The ink is the metrics' own: font engines differ in what they count in it (FreeType's the font's
    // ascent and descent), which the glyphs do not tell.
    if (!isPlain(text) || !plain.fitTheFontsHeight) {
        lineHeight_ = std::max(lineHeight_, QFontMetrics(font).boundingRect(text).height());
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

std::shared_ptr<const KEShapedLine> KEShapedLine::cachedInParts(const QString& text, const QFont& font,
                                                                int dpi) {
    std::vector<std::shared_ptr<const KEShapedLine>> parts;
    qsizetype start = 0;
    bool partIsPlain = !text.isEmpty() && plainIndex(text.front()).has_value();
    for (qsizetype i = 1; i <= text.size(); ++i) {
        const bool plain = i < text.size() && plainIndex(text[i]).has_value();
        if (i == text.size() || plain != partIsPlain) {
            parts.push_back(cached(text.mid(start, i - start), font, dpi));
            start = i;
            partIsPlain = plain;
        }
    }
    if (parts.size() < 2) {
        return parts.empty() ? cached(text, font, dpi) : parts.front();
    }
    const std::shared_ptr<KEShapedLine> line(new KEShapedLine());
    for (const std::shared_ptr<const KEShapedLine>& part : parts) {
        for (QGlyphRun run : part->glyphs_) {
            QList<QPointF> positions = run.positions();
            for (QPointF& position : positions) {
                position.rx() += line->advance_;
            }
            run.setPositions(positions);
            line->glyphs_.append(run);
        }
        line->advance_ += part->advance_;
        line->lineHeight_ = std::max(line->lineHeight_, part->lineHeight_);
    }
    return line;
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
