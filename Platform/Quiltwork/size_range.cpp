#include "Quiltwork/size_range.h"

#include <algorithm>
#include <cmath>

namespace kelvo::quiltwork {

namespace {

struct Interval {
    double min;
    double max;
};

Interval normalized(double min, double max) {
    if (!std::isfinite(min) || min < 0.0) {
        min = 0.0;
    }
    if (std::isnan(max)) {
        max = kQWInfinity;
    }
    return {min, std::max(min, max)};
}

double clamped(double value, double min, double max) {
    if (std::isnan(value)) {
        return min;
    }
    return std::clamp(value, min, max);
}

Interval intersected(Interval mine, Interval other) {
    const double min = std::max(mine.min, other.min);
    const double max = std::min(mine.max, other.max);
    if (min <= max) {
        return {min, max};
    }
    const double nearest = other.min > mine.max ? mine.max : mine.min;
    return {nearest, nearest};
}

} // namespace

QWSizeRange QWSizeRange::exact(QWSize size) {
    // A NaN dimension is no size at all: exactly 0 rather than anything.
    const QWSize known{std::isnan(size.width) ? 0.0 : size.width,
                       std::isnan(size.height) ? 0.0 : size.height};
    return make(known, known);
}

QWSizeRange QWSizeRange::make(QWSize min, QWSize max) {
    const Interval width = normalized(min.width, max.width);
    const Interval height = normalized(min.height, max.height);
    return QWSizeRange{{width.min, height.min}, {width.max, height.max}};
}

QWSize QWSizeRange::maxAsParentSize() const {
    return {std::isfinite(max.width) ? max.width : kQWComponentParentDimensionUndefined,
            std::isfinite(max.height) ? max.height : kQWComponentParentDimensionUndefined};
}

QWSize QWSizeRange::clamp(QWSize size) const {
    return {clamped(size.width, min.width, max.width), clamped(size.height, min.height, max.height)};
}

QWSizeRange QWSizeRange::intersect(const QWSizeRange& other) const {
    const Interval width = intersected({min.width, max.width}, {other.min.width, other.max.width});
    const Interval height = intersected({min.height, max.height}, {other.min.height, other.max.height});
    return QWSizeRange{{width.min, height.min}, {width.max, height.max}};
}

} // namespace kelvo::quiltwork
