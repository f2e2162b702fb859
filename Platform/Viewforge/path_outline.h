// Path outlines: a shape layer's path flattened into polylines, for the questions that need no drawing:
// its bounds, whether a point lies inside it and how far a point is from its outline.
//
// Curves become 16 straight pieces each, which is far finer than a touch. An element with fewer points
// than its instruction needs is skipped, as the renderer skips it when drawing.

#pragma once

#include "Viewforge/geometry.h"

#include <optional>
#include <vector>

namespace kelvo::engine {
class Path;
}

namespace kelvo::viewforge {

struct KRPolyline {
    std::vector<KRPoint> points;
    bool closed = false; // ended by a close instruction
};

std::vector<KRPolyline> KRFlattenPath(const engine::Path& path);

// The bounds of every point of the polylines; none without points.
std::optional<KRRect> KRPolylineBounds(const std::vector<KRPolyline>& polylines);

// Whether the point is inside the filled path: a fill closes every sub-path and uses the non-zero
// winding rule.
bool KRPolylinesContain(const std::vector<KRPolyline>& polylines, KRPoint point);

// The distance from the point to the nearest piece of the outline (closed sub-paths with their closing
// piece); infinity without points.
double KRDistanceToPolylines(const std::vector<KRPolyline>& polylines, KRPoint point);

} // namespace kelvo::viewforge
