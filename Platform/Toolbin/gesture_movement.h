// allowedMovementForValidGesture: how far, in points, the pointer may move between press and release for
// the press to count as a click: the platform's drag threshold, read at each call so a change of the
// platform's setting applies at once.

#pragma once

namespace kelvo::toolbin {

double allowedMovementForValidGesture();

} // namespace kelvo::toolbin
