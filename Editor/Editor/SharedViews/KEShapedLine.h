// KEShapedLine: a line of plain text shaped once, for a label that measures a text and then draws it. It is
// laid out as QStaticText lays out a line; that one layout gives its advance (what QFontMetricsF answers
// after shaping the text again; a text that ends in a space asks the metrics, as a line may leave out the
// spaces it ends in) and its glyphs, which draw the pixels QPainter::drawStaticText draws. The height of
// the line a line edit gives it (the font's height, or the text's ink when that reaches further) is the
// font metrics' own; a number's ink is asked of them once per font, for all number characters together.
// A number's glyphs are not shaped again either: how the font lays out digits, signs and spaces beside
// each other is read once per font, and a line of them that the font does not kern or shape together is
// laid out glyph by glyph from it, to the same glyphs and places.
//
// A live value shows a new text every frame, and several labels often show the same one (an output and
// the inputs it feeds, the field and its caption): the texts shaped last are kept for every label, the
// ones used least recently giving way. Main thread only.
//
// The columns a line's ink can touch are bounded from its glyphs' boxes as their fonts give them (the
// fallback fonts' own included), found when first asked: a label beside another view asks whether its
// text reaches into it.

#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QPointF;

class KEShapedLine {
  public:
    // Shapes `text` (one line: no line breaks) in `font`.
    explicit KEShapedLine(const QString& text, const QFont& font);
    // The shaped line of `text` in `font` at `dpi` (the resolution the font measures at), kept or made.
    static std::shared_ptr<const KEShapedLine> cached(const QString& text, const QFont& font, int dpi);
    // The same for a text of words and the numbers beside them (a readout's "X 26 Y 16.5"), laid out in
    // parts, each kept: the words apart from the digits, signs and spaces, one after the other. The words
    // come again at every frame, and the numbers beside them are laid out glyph by glyph; nothing is kerned
    // across the part's ends.
    static std::shared_ptr<const KEShapedLine> cachedInParts(const QString& text, const QFont& font, int dpi);

    // QFontMetricsF(font).horizontalAdvance(text).
    qreal advance() const { return advance_; }
    // The larger of QFontMetrics(font).height() and QFontMetrics(font).boundingRect(text).height().
    int lineHeight() const { return lineHeight_; }
    // Draws the line in the painter's pen with its layout's top left (its leading included) at `topLeft`.
    void draw(QPainter& painter, const QPointF& topLeft) const;

    // The columns of pixels that draw() may touch when `topLeft` has a whole x (on a device of a whole
    // pixel ratio): from `left` to before `right`, counted from that x. Never narrower than what is drawn.
    struct InkColumns {
        int left = 0;
        int right = 0;
    };
    InkColumns inkColumns() const;

  private:
    KEShapedLine() = default;

    QList<QGlyphRun> glyphs_;
    mutable std::optional<InkColumns> inkColumns_;
    qreal advance_ = 0;
    int lineHeight_ = 0;
};
