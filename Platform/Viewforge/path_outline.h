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
struct RenderLayer;
} // namespace kelvo::engine

namespace kelvo::viewforge {

struct KRPolyline {
    std::vector<KRPoint> points;
    bool closed = false; // ended by a close instruction
};

std::vector<KRPolyline> KRFlattenPath(const engine::Path& path);

// What a shape layer's path, stroked or not, can reach in its content coordinates (from the top left of
// a frame of `frameSize`): the bounds of its points, curves' control points included (a curve stays within
// them), measured from the frame's middle, grown by what the stroke's miter joins can reach (up to half of
// cairo's default limit, 10, times its width). The layer must have a path.
KRRect KRStrokedPathReach(const engine::RenderLayer& layer, KRSize frameSize);

// The bounds of every point of the polylines; none without points.
std::optional<KRRect> KRPolylineBounds(const std::vector<KRPolyline>& polylines);

// Whether the point is inside the filled path: a fill closes every sub-path and uses the non-zero
// winding rule.
bool KRPolylinesContain(const std::vector<KRPolyline>& polylines, KRPoint point);

// The distance from the point to the nearest piece of the outline (closed sub-paths with their closing
// piece); infinity without points.
double KRDistanceToPolylines(const std::vector<KRPolyline>& polylines, KRPoint point);

} // namespace kelvo::viewforge
