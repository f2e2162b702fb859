#include "Quiltwork/component_size.h"

#include <algorithm>
#include <cmath>

namespace kelvo::quiltwork {

namespace {

struct Bounds {
    double min;
    double max;
};

Bounds resolveDimension(const QWRelativeDimension& exact, const QWRelativeDimension& min,
                        const QWRelativeDimension& max, double parent) {
    double low = min.resolve(0.0, parent);
    if (!std::isfinite(low) || low < 0.0) {
        low = 0.0;
    }
    const double high = std::max(low, max.resolve(kQWInfinity, parent));
    const double fixed = exact.resolve(kQWComponentParentDimensionUndefined, parent);
    if (std::isnan(fixed)) {
        return {low, high};
    }
    const double size = std::clamp(fixed, low, high);
    return {size, size};
}

} // namespace

QWSizeRange QWComponentSize::resolve(QWSize parentSize) const {
    const Bounds w = resolveDimension(width, minWidth, maxWidth, parentSize.width);
    const Bounds h = resolveDimension(height, minHeight, maxHeight, parentSize.height);
    return QWSizeRange::make({w.min, h.min}, {w.max, h.max});
}

} // namespace kelvo::quiltwork
