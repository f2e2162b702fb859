// What the system window's components share: the platform's named system colours and font sizes (fixed
// values of a light appearance, like the editor's other system colours), the main screen's backing scale
// and a plain view filled with a colour. The system window uses no theme colours or fonts. Main thread only.

#pragma once

#include "Quiltwork/drawing_values.h"
#include "Quiltwork/view_configuration.h"

namespace KESystemWindowStyle {

inline constexpr double kSmallSystemFontSize = 11.0;
inline constexpr double kMiniControlFontSize = 9.0;

kelvo::quiltwork::QWColor controlShadowColor();
kelvo::quiltwork::QWColor controlTextColor();
kelvo::quiltwork::QWColor disabledControlTextColor();

// The device pixel ratio of the primary screen; 1 without one.
double mainScreenBackingScaleFactor();

// A plain KEView whose background is `color`.
kelvo::quiltwork::QWComponentViewConfiguration filledView(const kelvo::quiltwork::QWColor& color);

} // namespace KESystemWindowStyle
