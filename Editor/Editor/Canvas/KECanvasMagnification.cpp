#include "Canvas/KECanvasMagnification.h"

#include <algorithm>
#include <cmath>

namespace KECanvasMagnification {

double constrainMagnificationLevel(double level, double minimum, double maximum) {
    // log2 of 0 is minus infinity, which raises to 0 and so reaches the minimum; a negative level or NaN
    // has no logarithm at all and is taken the same way.
    if (!(level > 0)) {
        return minimum;
    }
    const double snapped = std::exp2(std::round(std::log2(level)));
    return std::max(minimum, std::min(snapped, maximum));
}

} // namespace KECanvasMagnification
