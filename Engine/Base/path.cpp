#include "Base/path.h"

#include <array>
#include <utility>

namespace kelvo::engine {

namespace {

// Quarter-arc Bézier constants; the points of stored documents were made with exactly these.
constexpr double K = 0.552284749;
constexpr double L = 0.447715251;

constexpr std::array<std::string_view, 5> instructionNames = {"moveTo", "lineTo", "curveTo", "quadCurveTo",
                                                              "close"};

} // namespace

std::string pathInstructionToString(PathInstruction instruction) {
    const auto number = static_cast<std::size_t>(instruction);
    return number < instructionNames.size() ? std::string(instructionNames[number]) : std::string();
}

std::optional<PathInstruction> stringToPathInstruction(std::string_view name) {
    for (std::size_t number = 0; number < instructionNames.size(); ++number) {
        if (instructionNames[number] == name) {
            return static_cast<PathInstruction>(number);
        }
    }
    return std::nullopt;
}

bool PathElement::operator==(const PathElement& other) const {
    return instruction == other.instruction && points == other.points;
}

bool PathElement::operator!=(const PathElement& other) const {
    return !(*this == other);
}

std::shared_ptr<const Path> Path::EmptyPath() {
    static const std::shared_ptr<const Path> empty = std::make_shared<const Path>();
    return empty;
}

bool Path::operator==(const Path& other) const {
    return elements == other.elements;
}

bool Path::operator!=(const Path& other) const {
    return !(*this == other);
}

PathBuilder& PathBuilder::moveTo(FloatVec2 point) {
    elements.push_back(PathElement{PathInstruction::MoveTo, {point}});
    currentPoint = point;
    return *this;
}

PathBuilder& PathBuilder::lineTo(FloatVec2 point) {
    elements.push_back(PathElement{PathInstruction::LineTo, {point}});
    currentPoint = point;
    return *this;
}

PathBuilder& PathBuilder::curveTo(FloatVec2 control1, FloatVec2 control2, FloatVec2 end) {
    elements.push_back(PathElement{PathInstruction::CurveTo, {control1, control2, end}});
    currentPoint = end;
    return *this;
}

PathBuilder& PathBuilder::quadCurveTo(FloatVec2 control, FloatVec2 end) {
    elements.push_back(PathElement{PathInstruction::QuadCurveTo, {control, end}});
    currentPoint = end;
    return *this;
}

PathBuilder& PathBuilder::close() {
    elements.push_back(PathElement{PathInstruction::Close, {}});
    return *this;
}

PathBuilder& PathBuilder::arcTo(FloatVec2 end, bool verticalFirst) {
    const FloatVec2 p = currentPoint;
    const double dx = end.x - p.x;
    const double dy = end.y - p.y;
    // The second control point is P plus the full difference, not a copy of E: the doubles differ.
    if (verticalFirst) {
        return curveTo({p.x, p.y + K * dy}, {p.x + L * dx, p.y + dy}, end);
    }
    return curveTo({p.x + K * dx, p.y}, {p.x + dx, p.y + L * dy}, end);
}

PathBuilder& PathBuilder::ellipse(FloatVec2 center, FloatVec2 radii) {
    const FloatVec2 start{center.x + radii.x, center.y};
    moveTo(start);
    arcTo({center.x, center.y + radii.y}, true);
    arcTo({center.x - radii.x, center.y}, false);
    arcTo({center.x, center.y - radii.y}, true);
    arcTo(start, false);
    return close();
}

PathBuilder& PathBuilder::circle(FloatVec2 center, double radius) {
    return ellipse(center, {radius, radius});
}

PathBuilder& PathBuilder::roundRect(FloatVec2 origin, FloatVec2 size, double radius) {
    const double halfHeight = 0.5 * size.y;
    const double halfWidth = size.x * 0.5;
    const double limit = halfHeight < halfWidth ? halfHeight : halfWidth;
    // Written so that a NaN radius takes the limit; a negative one is kept.
    const double r = radius < limit ? radius : limit;
    const double x = origin.x;
    const double y = origin.y;
    const double right = x + size.x;
    const double bottom = y + size.y;
    moveTo({x + r, y});
    lineTo({right - r, y});
    arcTo({right, y + r}, false);
    lineTo({right, bottom - r});
    arcTo({right - r, bottom}, true);
    lineTo({x + r, bottom});
    arcTo({x, bottom - r}, false);
    lineTo({x, y + r});
    arcTo({x + r, y}, true);
    return close();
}

PathBuilder& PathBuilder::hexaRect(FloatVec2 origin, FloatVec2 size, double inset) {
    const double x = origin.x;
    const double y = origin.y;
    const double right = x + size.x;
    const double bottom = y + size.y;
    moveTo({x + inset, y});
    lineTo({right - inset, y});
    lineTo({right, y + inset});
    lineTo({right, bottom - inset});
    lineTo({right - inset, bottom});
    lineTo({x + inset, bottom});
    lineTo({x, bottom - inset});
    lineTo({x, y + inset});
    return close();
}

PathBuilder& PathBuilder::append(const Path& path) {
    elements.insert(elements.end(), path.elements.begin(), path.elements.end());
    return *this;
}

Path PathBuilder::build() const {
    Path path;
    path.elements = elements;
    return path;
}

} // namespace kelvo::engine
