// Vector paths: an ordered list of drawing commands in the plane (move, line, cubic and quadratic curve,
// close). Shape patches produce them, layers draw them, documents store them by instruction name and the
// wire sends them element by element.
//
// A Path held by a Value is shared and never changed. PathBuilder composes new paths with chained calls;
// its ready-made shapes have fixed geometry, down to the curve constants, because renderers and stored
// documents see the resulting points.

#pragma once

#include "Base/value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::engine {

// The numbers are stored and sent; the names (pathInstructionToString) are written into documents.
enum class PathInstruction : std::uint8_t {
    MoveTo = 0,      // 1 point: the new start point
    LineTo = 1,      // 1 point: end of a straight segment
    CurveTo = 2,     // 3 points: first control, second control, end of a cubic Bézier segment
    QuadCurveTo = 3, // 2 points: control, end of a quadratic Bézier segment
    Close = 4,       // no points: closes the current sub-path
};

// "moveTo", "lineTo", "curveTo", "quadCurveTo" or "close"; the empty string for any other number.
std::string pathInstructionToString(PathInstruction instruction);

// The instruction whose name equals the text exactly (case-sensitive, no trimming), or none.
std::optional<PathInstruction> stringToPathInstruction(std::string_view name);

// A plain record: the point count is not enforced (PathBuilder always appends the right count).
class PathElement {
  public:
    PathInstruction instruction = PathInstruction::MoveTo;
    std::vector<FloatVec2> points;

    // Same instruction, same number of points, coordinates equal as doubles with == (so -0.0 equals 0.0
    // and a NaN coordinate equals nothing).
    bool operator==(const PathElement& other) const;
    bool operator!=(const PathElement& other) const;
};

class Path {
  public:
    std::vector<PathElement> elements;

    // The process-wide shared path with no elements, made on first use.
    static std::shared_ptr<const Path> EmptyPath();

    bool operator==(const Path& other) const;
    bool operator!=(const Path& other) const;
};

// Chainable builder: every operation but build appends to `elements` and returns the builder. build
// copies, so a builder may go on building after it.
class PathBuilder {
  public:
    // End point of the last command that has one; arcTo and the shapes made of arcs start there. A new
    // builder's current point is (0, 0).
    FloatVec2 currentPoint{};
    std::vector<PathElement> elements;

    PathBuilder& moveTo(FloatVec2 point);
    PathBuilder& lineTo(FloatVec2 point);
    PathBuilder& curveTo(FloatVec2 control1, FloatVec2 control2, FloatVec2 end);
    PathBuilder& quadCurveTo(FloatVec2 control, FloatVec2 end);
    PathBuilder& close();

    // One cubic curve approximating a quarter ellipse from the current point to `end`; it leaves the
    // current point along y when verticalFirst, else along x.
    PathBuilder& arcTo(FloatVec2 end, bool verticalFirst);

    // moveTo (center.x + radii.x, center.y), four quarter arcs counter-clockwise in y-up terms, close.
    PathBuilder& ellipse(FloatVec2 center, FloatVec2 radii);
    PathBuilder& circle(FloatVec2 center, double radius);
    // Rectangle with quarter-arc corners; the radius is capped at half the shorter side (not floored).
    PathBuilder& roundRect(FloatVec2 origin, FloatVec2 size, double radius);
    // Rectangle whose corners are cut by straight diagonals `inset` from each corner along both sides.
    PathBuilder& hexaRect(FloatVec2 origin, FloatVec2 size, double inset);

    // Appends the elements of `path`; the current point stays where it was.
    PathBuilder& append(const Path& path);

    Path build() const;
};

} // namespace kelvo::engine
