// KESizeMultiplier: the editor's interface scale, 1 for the normal size. Sizes in points that scale are
// their base value times it, read at each use, so a change reaches whatever is measured or built next.
// Any thread.

#pragma once

namespace kelvo::preferences {

double KESizeMultiplier();

// A multiplier that is not a positive finite number is a programming error.
void KESetSizeMultiplier(double multiplier);

} // namespace kelvo::preferences
