// Geometry of component layouts: sizes, points, rectangles and edge insets in points, y growing downwards.
//
// Sizes are never negative once they come out of a layout. An infinite maximum means "unbounded", and a
// parent dimension that is not known is kQWComponentParentDimensionUndefined (NaN): percentages of it
// resolve like automatic dimensions.

#pragma once

#include <cmath>
#include <limits>

namespace kelvo::quiltwork {

inline constexpr double kQWComponentParentDimensionUndefined = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kQWInfinity = std::numeric_limits<double>::infinity();

// True for a parent dimension that percentages cannot be taken of: undefined (NaN) or unbounded.
inline bool QWIsParentDimensionUndefined(double dimension) {
    return !std::isfinite(dimension);
}

struct QWSize {
    double width = 0.0;
    double height = 0.0;

    bool operator==(const QWSize&) const = default;
};

// A parent size with both dimensions undefined.
inline constexpr QWSize kQWComponentParentSizeUndefined{kQWComponentParentDimensionUndefined,
                                                        kQWComponentParentDimensionUndefined};

struct QWPoint {
    double x = 0.0;
    double y = 0.0;

    bool operator==(const QWPoint&) const = default;
};

struct QWRect {
    QWPoint origin{};
    QWSize size{};

    bool operator==(const QWRect&) const = default;
};

struct QWEdgeInsets {
    double top = 0.0;
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;

    bool operator==(const QWEdgeInsets&) const = default;
};

} // namespace kelvo::quiltwork
