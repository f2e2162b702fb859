// Geometry of the renderer: where a layer record lands on the screen, and how points and rectangles
// travel between the screen and a layer. Every part of the renderer, and every caller that places layers
// (the editing operations, the canvas, the layer import), relies on these rules; they are written down
// here once.
//
// - Output-view points: the device's screen in points, origin at its top-left corner, x to the right,
//   y down. The drawn image has screenScale pixels per point. Hit tests take output-view points and
//   bounding rectangles are given in them.
// - Frame: a layer of Size S placed in a parent whose content is Q wide and high (the screen for
//   top-level layers) with Position P and Anchor A has the top-left corner of its frame, before any
//   transform, at O = P + A·(Q − S) from the parent's top-left corner. The anchor says where in the
//   parent's free space the layer sits (0 at the start, 0.5 centred, 1 at the end) and the position
//   moves it from there. Scale does not enter this: it is a transform.
// - Transform: Scale, Rotation (degrees about x, then about y, then about z, each right-handed, so a
//   positive z turns +x towards +y: clockwise on the screen) and the Transform matrix (row vectors,
//   translation in its last row) apply in that order about the pivot point O + V·S, where the Pivot V
//   gives x and y as fractions of S and z in points. Position z and pivot z place the layer in depth. The result is
//   projected flat, without perspective: turning about x or y foreshortens the layer.
// - Content coordinates of a layer (convertPoint, a touch's layer location, the points of a shape's path)
//   are measured from the centre of its frame, x to the right, y down, before its transform: (0, 0) is
//   the middle of the layer and (−S/2) its top-left corner. Layer 0, the screen, has the middle of the
//   screen at (0, 0). So a layer with the default anchor (0.5, 0.5) whose Position is a point of its
//   parent's content coordinates stands centred on that point, and a touch location can drive a Position.
// - Colour fills, gradients and blurs have no frame of their own: they cover their parent's content (the
//   whole screen at the top level). A shape layer keeps the record's fresh frame, 100 by 100 with the
//   anchor and pivot at its middle, so its path's (0, 0) lies at its Position from the parent's centre.
// - KRConvertPositionFromCA inverts the placement for callers that know where a layer's frame should be.

#pragma once

#include <cstdint>
#include <optional>

namespace kelvo::engine {
struct RenderLayer;
}

namespace kelvo::viewforge {

struct KRPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const KRPoint&) const = default;
};

struct KRSize {
    double width = 0.0;
    double height = 0.0;
    bool operator==(const KRSize&) const = default;
};

struct KRRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool operator==(const KRRect&) const = default;

    KRPoint origin() const { return {x, y}; }
    KRSize size() const { return {width, height}; }
    bool contains(KRPoint point) const {
        return point.x >= x && point.x <= x + width && point.y >= y && point.y <= y + height;
    }
    bool intersects(const KRRect& other) const {
        return x <= other.x + other.width && other.x <= x + width && y <= other.y + other.height &&
               other.y <= y + height;
    }
};

// The smallest rectangle holding both; an absent rectangle adds nothing.
std::optional<KRRect> KRRectUnion(const std::optional<KRRect>& a, const KRRect& b);

// A plane affine map with the layout of a cairo matrix: x' = xx·x + xy·y + x0, y' = yx·x + yy·y + y0.
struct KRAffine {
    double xx = 1.0;
    double yx = 0.0;
    double xy = 0.0;
    double yy = 1.0;
    double x0 = 0.0;
    double y0 = 0.0;
    bool operator==(const KRAffine&) const = default;

    static KRAffine translation(double x, double y) { return {1.0, 0.0, 0.0, 1.0, x, y}; }
    static KRAffine scaling(double x, double y) { return {x, 0.0, 0.0, y, 0.0, 0.0}; }

    KRPoint apply(KRPoint point) const {
        return {xx * point.x + xy * point.y + x0, yx * point.x + yy * point.y + y0};
    }
    // The map that applies `inner` first, then this one.
    KRAffine after(const KRAffine& inner) const;
    // None when the map squashes the plane onto a line or a point (a scale of 0, a quarter turn about x).
    std::optional<KRAffine> inverted() const;
    // The axis-aligned bounds of the rectangle's four mapped corners.
    KRRect mapRect(const KRRect& rect) const;
};

// Where a layer stands in its parent: the map from its content's top-left coordinates (0 to S) into its
// parent's content top-left coordinates, and S itself.
struct KRPlacement {
    KRAffine toParent;
    KRSize size;
};

// The placement of a layer record with a frame of its own inside a parent content of size `parentSize`.
KRPlacement KRPlaceLayer(const engine::RenderLayer& layer, KRSize parentSize);

// The value of a layer's Position input that puts its frame point `framePoint` (its frame's top-left
// corner plus size·pivot, from the parent's top-left corner) there, for a layer of that anchor and size
// in a parent of size `parentSize`: framePoint − pivot·size − anchor·(parentSize − size).
KRPoint KRConvertPositionFromCA(KRPoint framePoint, KRPoint anchor, KRSize size, KRSize parentSize,
                                KRPoint pivot);

} // namespace kelvo::viewforge
