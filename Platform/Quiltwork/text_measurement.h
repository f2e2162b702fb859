// Text measurement for layouts: the room a text takes when it is drawn in a font. It goes through
// Letterset, the text stack that draws it, so a layout of text is exact without a window, and the same on
// every machine with the same fonts.
//
// Measurements are remembered per thread, so laying out the same texts again (a resize, a rebuild with
// unchanged labels) measures nothing anew.

#pragma once

#include "Quiltwork/drawing_values.h"
#include "Quiltwork/geometry.h"

#include <cstdint>
#include <string_view>

namespace kelvo::quiltwork {

enum QWStringDrawingOptions : std::uint32_t {
    // Lay the text out in lines within the box, wrapping at its width when the line-break mode wraps.
    // Without it the text is measured without wrapping.
    QWStringDrawingUsesLineFragmentOrigin = 1,
};

// The rectangle that `text` (UTF-8) occupies when laid out in `font` within `size`, from the origin. The
// box's width wraps lines (between words; inside a word only when one word is wider than the box) when the
// options ask for line fragments and the mode wraps; an unbounded or non-positive width does not wrap. The
// box's height never cuts lines off. An empty text occupies nothing, and so does any text when no text
// stack can be set up.
QWRect qwm_boundingRectWithSize(std::string_view text, QWSize size, std::uint32_t options, const QWFont& font,
                                QWLineBreakMode lineBreakMode);

} // namespace kelvo::quiltwork
