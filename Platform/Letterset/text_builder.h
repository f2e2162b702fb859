// KTTextBuilder: measures how much room a text takes when it is laid out with a font, a size, character
// spacing, line height and paragraph spacing, wrapped to a box width. It is the text stack that the
// renderer draws with (pango over fontconfig, see font_names.h for how font names resolve), so a size
// measured here is the size the text is drawn at.
//
// A builder keeps its settings until they are set again, so a caller that measures the same text every
// frame only passes what changed. Measurement uses no hinting of metrics and no device resolution: sizes
// are in the same units as the font size (points, one per pixel at scale 1), independent of any screen.
//
// How the settings are read:
// - a font weight outside 100 to 1000 measures at the nearest of the two;
// - a font size that is not a positive number measures at kKTTextDefaultFontSize; sizes above
//   kKTTextMaxFontSize measure at that size (the layout engine counts in 32-bit units);
// - character spacing equal to kKTTextAutoCharacterSpacingSentinalValue, or not finite, is the font's own
//   spacing; any other value is added between characters;
// - a line height of 0 (or below, or not finite) is the font's own line height; a positive one is the
//   height of every line;
// - paragraph spacing above 0 is added between paragraphs (not after the last one);
// - a box width above 0 wraps lines at that width (between words, inside a word only when one word is
//   wider than the box); 0, below 0 or not finite does not wrap. The box height never cuts the text: the
//   measured height is that of every line.
//
// Long texts are bounded so that no layout takes long: only the first 100,000 bytes of a text are laid out,
// and a run of more than 200 characters without a break opportunity (no space) may start a new line after
// every 200 characters, where it would otherwise wrap at the box's edge only.
//
// Drawing lays the text out exactly as it is measured, so drawn text fills the measured rectangle. The
// laid-out text is kept until a setting that changes it or the box width changes, so drawing or
// measuring an unchanged text again costs no new layout.
//
// A builder belongs to one thread at a time.

#pragma once

#include <memory>
#include <optional>
#include <string>

typedef struct _cairo cairo_t;

namespace kelvo::letterset {

// Character spacing that stands for "the font's own spacing" in documents and ports: -10000, the value
// text layers store for automatic spacing.
extern const double kKTTextAutoCharacterSpacingSentinalValue;

inline constexpr double kKTTextDefaultFontSize = 12.0;
inline constexpr double kKTTextMaxFontSize = 2048.0;

struct KTSize {
    double width = 0.0;
    double height = 0.0;
};

struct KTRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

class KTTextBuilder {
  public:
    // A builder with the default settings: no text, the system font at kKTTextDefaultFontSize, automatic
    // spacing and line height, no paragraph spacing, no platform name. Null when the text stack cannot be
    // set up (no font configuration).
    static std::shared_ptr<KTTextBuilder> create();

    ~KTTextBuilder();
    KTTextBuilder(const KTTextBuilder&) = delete;
    KTTextBuilder& operator=(const KTTextBuilder&) = delete;

    // UTF-8; invalid bytes are measured as replacement characters.
    void setText(std::string text);
    // Absent: the system font.
    void setFontName(std::optional<std::string> name);
    // A weight on the OpenType scale (100 thin to 900 black, 400 regular) that replaces the one the font
    // name gives; absent keeps the name's own. This is how the system font is asked for at a weight.
    void setFontWeight(std::optional<int> weight);
    void setFontSize(double size);
    // Which platform the text is meant for; stored, it does not change how this stack measures.
    void setPlatformName(std::string name);
    void setCharacterSpacing(double spacing);
    void setLineHeight(double height);
    void setParagraphSpacing(double spacing);

    const std::string& text() const;
    const std::optional<std::string>& fontName() const;
    std::optional<int> fontWeight() const;
    double fontSize() const;
    const std::string& platformName() const;
    double characterSpacing() const;
    double lineHeight() const;
    double paragraphSpacing() const;

    // The rectangle the text occupies when laid out with the stored settings within `size`. Its origin is
    // (0, 0); an empty text occupies nothing (0 by 0).
    KTRect boundingRectWithSize(KTSize size) const;

    // Draws the text laid out within `size` with the context's current source, its top-left corner at
    // the origin of the context's user space (one unit per point).
    void drawInContext(cairo_t* context, KTSize size) const;

    // Where a text cursor after the last character stands when the text is laid out within `size`: a
    // zero-width rectangle one line high. An empty text has it at the origin.
    KTRect caretRectWithSize(KTSize size) const;

  private:
    // The paragraph spacing that is applied: positive finite settings only.
    double spaceAfterParagraph() const;

    struct Impl;
    explicit KTTextBuilder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace kelvo::letterset
