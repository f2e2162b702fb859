// The font metrics the text layers of a layer import are placed with: the default line height and the
// baseline offset (the ascent) of a font named as the design tool names it, at a size in points (one unit
// per pixel at density 1). Fonts resolve as the renderer resolves them (pango over fontconfig), so an
// unknown name measures with the face the renderer would draw with.
//
// Any thread: one process-wide layout context, made once, serves every measurement under a lock.

#pragma once

#include <optional>
#include <string>

struct KESignaraFontMetrics {
    double lineHeight = 0.0;
    double baselineOffset = 0.0;
};

KESignaraFontMetrics KESignaraFontMetricsFor(const std::optional<std::string>& postscriptName, double size);
