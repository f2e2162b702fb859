#include "Letterset/text_builder.h"

#include "Letterset/font_names.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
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

} // namespace

struct KTTextBuilder::Impl {
    explicit Impl(PangoContext* context) : context(context) {}
    ~Impl() { g_object_unref(context); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    PangoContext* context; // owned
    std::string text;
    std::optional<std::string> fontName;
    std::optional<int> fontWeight;
    double fontSize = kKTTextDefaultFontSize;
    std::string platformName;
    double characterSpacing = kKTTextAutoCharacterSpacingSentinalValue;
    double lineHeight = 0.0;
    double paragraphSpacing = 0.0;
};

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
    impl_->text = std::move(text);
}

void KTTextBuilder::setFontName(std::optional<std::string> name) {
    impl_->fontName = std::move(name);
}

void KTTextBuilder::setFontWeight(std::optional<int> weight) {
    impl_->fontWeight = weight;
}

void KTTextBuilder::setFontSize(double size) {
    impl_->fontSize = size;
}

void KTTextBuilder::setPlatformName(std::string name) {
    impl_->platformName = std::move(name);
}

void KTTextBuilder::setCharacterSpacing(double spacing) {
    impl_->characterSpacing = spacing;
}

void KTTextBuilder::setLineHeight(double height) {
    impl_->lineHeight = height;
}

void KTTextBuilder::setParagraphSpacing(double spacing) {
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

KTRect KTTextBuilder::boundingRectWithSize(KTSize size) const {
    if (impl_->text.empty()) {
        return KTRect{};
    }

    double fontSize = impl_->fontSize;
    if (!(fontSize > 0.0)) {
        fontSize = kKTTextDefaultFontSize;
    }
    fontSize = std::min(fontSize, kKTTextMaxFontSize);

    KTFontFace face =
        KTResolveFontName(impl_->fontName ? std::optional<std::string_view>(*impl_->fontName) : std::nullopt);
    if (impl_->fontWeight) {
        face.weight = *impl_->fontWeight;
    }
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, face.families.c_str());
    pango_font_description_set_weight(description, pangoWeight(face.weight));
    pango_font_description_set_style(description, face.slant == KTFontSlant::Italic ? PANGO_STYLE_ITALIC
                                                                                    : PANGO_STYLE_NORMAL);
    pango_font_description_set_stretch(description, pangoStretch(face.stretch));
    pango_font_description_set_absolute_size(description, fontSize * PANGO_SCALE);

    PangoLayout* layout = pango_layout_new(impl_->context);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);

    PangoAttrList* attributes = pango_attr_list_new();
    const double spacing = impl_->characterSpacing;
    if (spacing != kKTTextAutoCharacterSpacingSentinalValue && std::isfinite(spacing) && spacing != 0.0) {
        pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(layoutUnits(std::clamp(
                                               spacing, -kMaxCharacterSpacing, kMaxCharacterSpacing))));
    }
    if (impl_->lineHeight > 0.0 && std::isfinite(impl_->lineHeight)) {
        pango_attr_list_insert(attributes, pango_attr_line_height_new_absolute(
                                               layoutUnits(std::min(impl_->lineHeight, kMaxLineHeight))));
    }
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);

    if (size.width > 0.0 && std::isfinite(size.width)) {
        pango_layout_set_width(layout, layoutUnits(std::min(size.width, kMaxBoxWidth)));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }

    const std::string text = validText(impl_->text);
    double width = 0.0;
    double height = 0.0;
    const std::vector<std::string_view> parts = paragraphs(text);
    for (std::string_view part : parts) {
        if (part.size() > static_cast<std::size_t>(G_MAXINT)) {
            // The layout engine counts bytes in an int: measure what fits, ending on a whole character.
            const char* end = g_utf8_find_prev_char(part.data(), part.data() + G_MAXINT);
            part = part.substr(0, end != nullptr ? static_cast<std::size_t>(end - part.data()) : 0);
        }
        pango_layout_set_text(layout, part.data(), static_cast<int>(part.size()));
        PangoRectangle logical{};
        pango_layout_get_extents(layout, nullptr, &logical);
        width = std::max(width, points(logical.x + logical.width));
        height += points(logical.height);
    }
    g_object_unref(layout);

    if (impl_->paragraphSpacing > 0.0 && std::isfinite(impl_->paragraphSpacing)) {
        height += impl_->paragraphSpacing * static_cast<double>(parts.size() - 1);
    }
    return KTRect{0.0, 0.0, width, height};
}

} // namespace kelvo::letterset
