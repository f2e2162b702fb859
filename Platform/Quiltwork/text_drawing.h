// Inside the library: text drawn the way labels are measured, through the text stack that measures them,
// so that a label laid out at its measured size shows all of its text.

#pragma once

#include "Quiltwork/drawing_values.h"

#include <QColor>
#include <QRectF>

#include <string>

class QPainter;

namespace kelvo::quiltwork::detail {

// Draws `text` (UTF-8) from the top of `rect`: wrapped at the rectangle's width when the mode wraps,
// otherwise on one line per paragraph, cut short with an ellipsis at the head, middle or tail when the
// mode truncates and the line is too wide; placed left, right or centred by the alignment (a wrapped text
// is placed as one block).
void drawLabelText(QPainter& painter, const QRectF& rect, const std::string& text, const QWFont& font,
                   const QColor& color, QWTextAlignment alignment, QWLineBreakMode lineBreakMode);

} // namespace kelvo::quiltwork::detail
