// The lines the canvas draws from each canvas state's screen to the screens of its child states: for each
// parent-child edge of the state tree, the polyline's points in overlay coordinates (y downwards), its frame
// and its drawn width. Pure: it reads the tree, the screens' frames and the magnification, nothing else.
//
// The first two children's lines leave the parent's right side (the first at its middle, the second 20
// points lower), run right half-way to the child, then vertically to the child's middle (plus 20 for all
// but the first child), then right to 4 points before the child. From the third child on a line has no
// start at the parent: its vertical run begins at the previous child's end plus 40 × scale.

#pragma once

#include "Model/KECanvasStateTreeNode.h"
#include "Model/KEGeometry.h"

#include <cstdint>
#include <map>
#include <span>
#include <vector>

struct KECanvasStateConnection {
    // The child state the line leads to.
    std::uint64_t childState = 0;
    // In overlay coordinates.
    std::vector<KEPoint> points;
    // Encloses the points for a line of the frame line width; the line component is placed at its origin
    // with exactly its size.
    KERect frame;
    // The width the line is drawn with.
    double lineWidth = 0.0;
};

namespace KECanvasStateConnectionRouting {

inline constexpr double kStartGap = 4.0;
inline constexpr double kEndGap = 4.0;
inline constexpr double kSiblingOffset = 20.0;
inline constexpr double kRowStep = 40.0; // times the scale
inline constexpr double kFrameLineWidth = 4.0;
inline constexpr double kMaximumLineWidth = 4.0;

// The union of a 1 × 1 square at every point, grown by the line width on every side; the null rectangle
// for no points.
KERect frameForConnectionWithPoints(std::span<const KEPoint> points, double lineWidth);

// Depth first: each edge, then the edges of the subtree below its child, children in tree order. A state
// without a frame gets no line, and neither does anything below it.
std::vector<KECanvasStateConnection>
makeStateConnectionsWithTreeNode(const KECanvasStateTreeNode& node,
                                 const std::map<std::uint64_t, KERect>& frames, double scale);

} // namespace KECanvasStateConnectionRouting
