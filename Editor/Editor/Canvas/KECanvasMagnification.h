// The canvas's zoom steps: magnifications snap to powers of two within the scroll view's limits.

#pragma once

namespace KECanvasMagnification {

inline constexpr double kMinimumMagnification = 0.05;
inline constexpr double kMaximumMagnification = 16.0;

// 2 raised to the nearest integer to log2(level) (halves away from zero), then at most `maximum`, then at
// least `minimum` (so a minimum above the maximum wins). A level of 0 or below, or NaN, gives `minimum`.
double constrainMagnificationLevel(double level, double minimum, double maximum);

} // namespace KECanvasMagnification
