#include "Letterset/text_builder.h"

#include "Letterset/font_names.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::letterset {

// The value the text layer's "Character Spacing" port stores for automatic spacing, so that the renderer
// can hand a layer's setting over unchanged.
const double kKTTextAutoCharacterSpacingSentinalValue = -10000.0;

namespace {

// Bounds that keep every length below 2^31 layout units (1/1024 of a point).
constexpr double kMaxCharacterSpacing = 10000.0;
constexpr double kMaxLineHeight = 1000000.0;
constexpr double kMaxBoxWidth = 1000000.0;

int layoutUnits(double points) {
    return static_cast<int>(std::lround(points * PANGO_SCALE));
}

double points(int units) {
    return static_cast<double>(units) / PANGO_SCALE;
}

PangoWeight pangoWeight(int weight) {
    return static_cast<PangoWeight>(std::clamp(weight, 100, 1000));
}

PangoStretch pangoStretch(int stretch) {
    if (stretch <= 56) {
        return PANGO_STRETCH_ULTRA_CONDENSED;
    }
    if (stretch <= 68) {
        return PANGO_STRETCH_EXTRA_CONDENSED;
    }
    if (stretch <= 81) {
        return PANGO_STRETCH_CONDENSED;
    }
    if (stretch <= 93) {
        return PANGO_STRETCH_SEMI_CONDENSED;
    }
    if (stretch <= 106) {
        return PANGO_STRETCH_NORMAL;
    }
    if (stretch <= 118) {
        return PANGO_STRETCH_SEMI_EXPANDED;
    }
    if (stretch <= 137) {
        return PANGO_STRETCH_EXPANDED;
    }
    if (stretch <= 175) {
        return PANGO_STRETCH_EXTRA_EXPANDED;
    }
    return PANGO_STRETCH_ULTRA_EXPANDED;
}

// The text as valid UTF-8 without NUL bytes, which the layout engine requires.
std::string validText(const std::string& text) {
    const char* end = nullptr;
    if (g_utf8_validate_len(text.data(), text.size(), &end)) {
        return text;
    }
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

// Paragraphs end at "\r\n", "\n", "\r" and U+2029, as the layout engine breaks them.
std::vector<std::string_view> paragraphs(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t separator = 0;
        if (text[at] == '\r') {
            separator = at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
        } else if (text[at] == '\n') {
            separator = 1;
        } else if (text.compare(at, 3, "\xE2\x80\xA9") == 0) {
            separator = 3;
        }
        if (separator == 0) {
            ++at;
            continue;
        }
        parts.push_back(text.substr(start, at - start));
        at += separator;
        start = at;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The most of a text that is laid out, in bytes: far more than any box shows, little enough that laying it
// out never stalls a frame for long. The rest is neither measured nor drawn.
constexpr std::size_t kMaxLaidOutBytes = 100'000;

// The longest run of characters without a break opportunity that is wrapped as it stands; see
// withBoundedRuns.
constexpr std::size_t kMaxUnbrokenRun = 200;
constexpr char kZeroWidthSpace[] = "\xE2\x80\x8B";

// To wrap a line the layout engine looks ahead through the run of text that offers no break (a long word)
// once per line, so a run that wraps over many lines lays out in time quadratic in its length: a 100,000
// character text without spaces takes half a minute. Each run longer than kMaxUnbrokenRun characters gets
// an invisible break opportunity (U+200B) after every kMaxUnbrokenRun characters, which keeps the look-ahead
// short; such a run then wraps inside each stretch as before, starting a line where a stretch begins.
// Runs of ordinary length, and so ordinary words, lay out unchanged.
std::string withBoundedRuns(std::string_view paragraph) {
    std::string result;
    std::size_t run = 0;      // characters since the last break opportunity
    std::size_t copiedTo = 0; // bytes of `paragraph` already in `result`
    for (std::size_t at = 0; at < paragraph.size(); ++at) {
        const auto byte = static_cast<unsigned char>(paragraph[at]);
        if (byte == ' ' || byte == '\t' || paragraph.compare(at, 3, kZeroWidthSpace) == 0) {
            run = 0;
            continue;
        }
        if ((byte & 0xC0) == 0x80) {
            continue; // inside a character
        }
        if (run == kMaxUnbrokenRun) {
            result.append(paragraph.substr(copiedTo, at - copiedTo));
            result.append(kZeroWidthSpace);
            copiedTo = at;
            run = 0;
        }
        ++run;
    }
    if (copiedTo == 0) {
        return std::string(paragraph);
    }
    result.append(paragraph.substr(copiedTo));
    return result;
}

// The most combining marks that follow one another as they stand; see withBoundedMarks.
constexpr std::size_t kMaxMarksInARow = 30;

// The shaper takes a base character and all the marks after it as one cluster, in time that grows faster
// than the cluster: "a" and 49,999 acute accents take a quarter of a minute to lay out. Marks past
// kMaxMarksInARow in a row are left out (the bound of Unicode's stream-safe text, far more than any script
// stacks on one character); text of ordinary marks lays out unchanged. The text must be valid UTF-8.
std::string withBoundedMarks(std::string_view paragraph) {
    std::string result;
    std::size_t marks = 0;    // marks in a row so far
    std::size_t copiedTo = 0; // bytes of `paragraph` already in `result`
    bool dropped = false;
    const char* const begin = paragraph.data();
    const char* const end = begin + paragraph.size();
    for (const char* at = begin; at < end;) {
        const char* next = g_utf8_next_char(at);
        if (!g_unichar_ismark(g_utf8_get_char(at))) {
            marks = 0;
        } else if (++marks > kMaxMarksInARow) {
            result.append(begin + copiedTo, at);
            copiedTo = static_cast<std::size_t>(next - begin);
            dropped = true;
        }
        at = next;
    }
    if (!dropped) {
        return std::string(paragraph);
    }
    result.append(begin + copiedTo, end);
    return result;
}

} // namespace

struct KTTextBuilder::Impl {
    explicit Impl(PangoContext* context) : context(context) {}
    ~Impl() {
        clearLayouts();
        g_object_unref(context);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Drops the laid-out text after a setting changed.
    void clearLayouts() {
        for (PangoLayout* layout : layouts) {
            g_object_unref(layout);
        }
        layouts.clear();
        stale = true;
    }

    // The text laid out for the box width: one layout per paragraph, each line box of the layouts in
    // points from the paragraph's top. Reused until a setting or the wrapping width changes.
    const std::vector<PangoLayout*>& layOut(double boxWidth);

    // Whether `field` differs from `value`; stores it and drops the layouts when it does.
    template <class T> void update(T& field, T value) {
        if (!(field == value)) {
            field = std::move(value);
            clearLayouts();
        }
    }

    PangoContext* context; // owned
    std::string text;
    std::optional<std::string> fontName;
    std::optional<int> fontWeight; // replaces the weight the font name gives
    double fontSize = kKTTextDefaultFontSize;
    std::string platformName;
    double characterSpacing = kKTTextAutoCharacterSpacingSentinalValue;
    double lineHeight = 0.0;
    double paragraphSpacing = 0.0;

    std::vector<PangoLayout*> layouts; // owned
    double laidOutWidth = 0.0;         // the wrapping width of `layouts`, 0 for none
    bool stale = true;
};

const std::vector<PangoLayout*>& KTTextBuilder::Impl::layOut(double boxWidth) {
    const double width = boxWidth > 0.0 && std::isfinite(boxWidth) ? std::min(boxWidth, kMaxBoxWidth) : 0.0;
    if (!stale && width == laidOutWidth) {
        return layouts;
    }
    clearLayouts();
    stale = false;
    laidOutWidth = width;
    if (text.empty()) {
        return layouts;
    }

    double size = fontSize;
    if (!(size > 0.0)) {
        size = kKTTextDefaultFontSize;
    }
    size = std::min(size, kKTTextMaxFontSize);

    KTFontFace face = KTResolveFontName(fontName ? std::optional<std::string_view>(*fontName) : std::nullopt);
    if (fontWeight) {
        face.weight = *fontWeight;
    }
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, face.families.c_str());
    pango_font_description_set_weight(description, pangoWeight(face.weight));
    pango_font_description_set_style(description, face.slant == KTFontSlant::Italic ? PANGO_STYLE_ITALIC
                                                                                    : PANGO_STYLE_NORMAL);
    pango_font_description_set_stretch(description, pangoStretch(face.stretch));
    pango_font_description_set_absolute_size(description, size * PANGO_SCALE);

    PangoAttrList* attributes = pango_attr_list_new();
    const double spacing = characterSpacing;
    if (spacing != kKTTextAutoCharacterSpacingSentinalValue && std::isfinite(spacing) && spacing != 0.0) {
        pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(layoutUnits(std::clamp(
                                               spacing, -kMaxCharacterSpacing, kMaxCharacterSpacing))));
    }
    if (lineHeight > 0.0 && std::isfinite(lineHeight)) {
        pango_attr_list_insert(attributes,
                               pango_attr_line_height_new_absolute(layoutUnits(std::min(lineHeight, kMaxLineHeight))));
    }

    std::string valid = validText(text);
    if (valid.size() > kMaxLaidOutBytes) {
        // Cut before the character that would reach past the limit.
        const char* end = g_utf8_find_prev_char(valid.data(), valid.data() + kMaxLaidOutBytes + 1);
        valid.resize(end != nullptr ? static_cast<std::size_t>(end - valid.data()) : 0);
    }
    for (std::string_view part : paragraphs(valid)) {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, description);
        pango_layout_set_attributes(layout, attributes);
        if (width > 0.0) {
            pango_layout_set_width(layout, layoutUnits(width));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        }
        // Only wrapping looks ahead through unbroken runs. The text is far shorter than the layout
        // engine's int byte counts.
        const std::string marked = withBoundedMarks(part);
        const std::string laidOut = width > 0.0 ? withBoundedRuns(marked) : marked;
        pango_layout_set_text(layout, laidOut.data(), static_cast<int>(laidOut.size()));
        layouts.push_back(layout);
    }
    pango_attr_list_unref(attributes);
    pango_font_description_free(description);
    return layouts;
}

std::shared_ptr<KTTextBuilder> KTTextBuilder::create() {
    // The per-thread font map of the current font configuration: the one the renderer draws with.
    PangoFontMap* fontMap = pango_cairo_font_map_get_default();
    if (fontMap == nullptr) {
        return nullptr;
    }
    PangoContext* context = pango_font_map_create_context(fontMap);
    if (context == nullptr) {
        return nullptr;
    }
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    return std::shared_ptr<KTTextBuilder>(new KTTextBuilder(std::make_unique<Impl>(context)));
}

KTTextBuilder::KTTextBuilder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

KTTextBuilder::~KTTextBuilder() = default;

void KTTextBuilder::setText(std::string text) {
    impl_->update(impl_->text, std::move(text));
}

void KTTextBuilder::setFontName(std::optional<std::string> name) {
    impl_->update(impl_->fontName, std::move(name));
}

void KTTextBuilder::setFontWeight(std::optional<int> weight) {
    impl_->update(impl_->fontWeight, weight);
}

void KTTextBuilder::setFontSize(double size) {
    impl_->update(impl_->fontSize, size);
}

void KTTextBuilder::setPlatformName(std::string name) {
    impl_->platformName = std::move(name);
}

void KTTextBuilder::setCharacterSpacing(double spacing) {
    impl_->update(impl_->characterSpacing, spacing);
}

void KTTextBuilder::setLineHeight(double height) {
    impl_->update(impl_->lineHeight, height);
}

void KTTextBuilder::setParagraphSpacing(double spacing) {
    // Paragraph spacing only moves the laid-out paragraphs apart.
    impl_->paragraphSpacing = spacing;
}

const std::string& KTTextBuilder::text() const {
    return impl_->text;
}

const std::optional<std::string>& KTTextBuilder::fontName() const {
    return impl_->fontName;
}

std::optional<int> KTTextBuilder::fontWeight() const {
    return impl_->fontWeight;
}

double KTTextBuilder::fontSize() const {
    return impl_->fontSize;
}

const std::string& KTTextBuilder::platformName() const {
    return impl_->platformName;
}

double KTTextBuilder::characterSpacing() const {
    return impl_->characterSpacing;
}

double KTTextBuilder::lineHeight() const {
    return impl_->lineHeight;
}

double KTTextBuilder::paragraphSpacing() const {
    return impl_->paragraphSpacing;
}

double KTTextBuilder::spaceAfterParagraph() const {
    const double spacing = impl_->paragraphSpacing;
    return spacing > 0.0 && std::isfinite(spacing) ? spacing : 0.0;
}

KTRect KTTextBuilder::boundingRectWithSize(KTSize size) const {
    const std::vector<PangoLayout*>& layouts = impl_->layOut(size.width);
    if (layouts.empty()) {
        return KTRect{};
    }
    double width = 0.0;
    double height = 0.0;
    for (PangoLayout* layout : layouts) {
        PangoRectangle logical{};
        pango_layout_get_extents(layout, nullptr, &logical);
        width = std::max(width, points(logical.x + logical.width));
        height += points(logical.height);
    }
    height += spaceAfterParagraph() * static_cast<double>(layouts.size() - 1);
    return KTRect{0.0, 0.0, width, height};
}

void KTTextBuilder::drawInContext(cairo_t* context, KTSize size) const {
    double top = 0.0;
    for (PangoLayout* layout : impl_->layOut(size.width)) {
        cairo_move_to(context, 0.0, top);
        pango_cairo_show_layout(context, layout);
        PangoRectangle logical{};
        pango_layout_get_extents(layout, nullptr, &logical);
        top += points(logical.height) + spaceAfterParagraph();
    }
}

KTRect KTTextBuilder::caretRectWithSize(KTSize size) const {
    const std::vector<PangoLayout*>& layouts = impl_->layOut(size.width);
    if (layouts.empty()) {
        // An empty field keeps its caret at the start, one line of the font high.
        const double fontSize = impl_->fontSize > 0.0 ? std::min(impl_->fontSize, kKTTextMaxFontSize)
                                                      : kKTTextDefaultFontSize;
        return KTRect{0.0, 0.0, 0.0, fontSize * 1.2};
    }
    double top = 0.0;
    for (std::size_t i = 0; i + 1 < layouts.size(); ++i) {
        PangoRectangle logical{};
        pango_layout_get_extents(layouts[i], nullptr, &logical);
        top += points(logical.height) + spaceAfterParagraph();
    }
    PangoLayout* last = layouts.back();
    PangoRectangle strong{};
    pango_layout_get_cursor_pos(last, static_cast<int>(std::strlen(pango_layout_get_text(last))), &strong, nullptr);
    return KTRect{points(strong.x), top + points(strong.y), 0.0, points(strong.height)};
}

} // namespace kelvo::letterset
