#include "LayerImport/KESignaraFontMetrics.h"

#include "Letterset/font_names.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <mutex>

namespace {

struct LayoutContext {
    std::mutex mutex;
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
};

// Made once, kept for the process.
LayoutContext& layoutContext() {
    static LayoutContext* shared = [] {
        auto* made = new LayoutContext;
        made->fontMap = pango_cairo_font_map_new();
        made->context = made->fontMap ? pango_font_map_create_context(made->fontMap) : nullptr;
        if (made->context) {
            // One unit per point, unhinted metrics: the numbers do not depend on a screen.
            pango_cairo_context_set_resolution(made->context, 72.0);
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
            pango_cairo_context_set_font_options(made->context, options);
            cairo_font_options_destroy(options);
        }
        return made;
    }();
    return *shared;
}

} // namespace

KESignaraFontMetrics KESignaraFontMetricsFor(const std::optional<std::string>& postscriptName, double size) {
    if (!std::isfinite(size) || size <= 0.0) {
        return {};
    }
    size = std::min(size, 4096.0);
    const kelvo::letterset::KTFontFace face = kelvo::letterset::KTResolveFontName(
        postscriptName ? std::optional<std::string_view>(*postscriptName) : std::nullopt);
    LayoutContext& shared = layoutContext();
    const std::lock_guard lock(shared.mutex);
    if (!shared.context) {
        return {};
    }
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, face.families.c_str());
    pango_font_description_set_weight(description, static_cast<PangoWeight>(face.weight));
    pango_font_description_set_style(description, face.slant == kelvo::letterset::KTFontSlant::Italic
                                                      ? PANGO_STYLE_ITALIC
                                                      : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
    PangoFontMetrics* metrics = pango_context_get_metrics(shared.context, description, nullptr);
    pango_font_description_free(description);
    if (!metrics) {
        return {};
    }
    const double ascent = pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE);
    const double descent = pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE);
    const double height = pango_font_metrics_get_height(metrics) / double(PANGO_SCALE);
    pango_font_metrics_unref(metrics);
    return KESignaraFontMetrics{.lineHeight = height > 0.0 ? height : ascent + descent, .baselineOffset = ascent};
}
