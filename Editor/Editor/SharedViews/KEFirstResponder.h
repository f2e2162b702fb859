// ke_isFirstResponder: whether a view holds the keyboard focus of its window, so that a controller that
// wants its field focused after a rebuild asks for the focus only when the field does not have it already
// (asking again would restart editing).
//
// A window's first responder is the widget that has, or last had, the focus within it. A plain view holds
// the focus when it is that widget itself. A text field (line edits, spin boxes, combo boxes, text edits)
// holds it when that widget is the field or lies inside it, as the editor widget inside an editable combo
// box or a text edit's viewport does. A view whose window was never made (never shown) holds nothing.
//
// Main thread only.

#pragma once

class QWidget;

bool ke_isFirstResponder(const QWidget* view);
