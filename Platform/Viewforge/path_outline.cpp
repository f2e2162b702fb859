#include "Viewforge/path_outline.h"

#include "Base/path.h"
#include "Wire/renderer_records.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvo::viewforge {

namespace {

constexpr int kCurvePieces = 16;

KRPoint point(const engine::FloatVec2& vector) {
    return {vector.x, vector.y};
}

// Calls `visit(a, b)` for every piece of the outline, closing pieces included when `closeAll` or the
// sub-path was closed.
template <class Visit> void forEachPiece(const std::vector<KRPolyline>& polylines, bool closeAll, Visit visit) {
    for (const KRPolyline& line : polylines) {
        for (std::size_t i = 1; i < line.points.size(); ++i) {
            visit(line.points[i - 1], line.points[i]);
        }
        if ((closeAll || line.closed) && line.points.size() > 1) {
            visit(line.points.back(), line.points.front());
        }
    }
}

double distanceToSegment(KRPoint p, KRPoint a, KRPoint b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    double t = 0.0;
    if (lengthSquared > 0.0) {
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0, 1.0);
    }
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

} // namespace

std::vector<KRPolyline> KRFlattenPath(const engine::Path& path) {
    std::vector<KRPolyline> polylines;
    KRPoint current{};
    KRPoint start{};
    const auto lineTo = [&](KRPoint to) {
        if (polylines.empty() || polylines.back().closed) {
            // Drawing on after a close starts from where the closed sub-path began.
            polylines.push_back({{current}, false});
        }
        polylines.back().points.push_back(to);
        current = to;
    };
    for (const engine::PathElement& element : path.elements) {
        const std::vector<engine::FloatVec2>& points = element.points;
        switch (element.instruction) {
        case engine::PathInstruction::MoveTo:
            if (points.empty()) {
                break;
            }
            current = start = point(points[0]);
            polylines.push_back({{current}, false});
            break;
        case engine::PathInstruction::LineTo:
            if (!points.empty()) {
                lineTo(point(points[0]));
            }
            break;
        case engine::PathInstruction::CurveTo:
            if (points.size() >= 3) {
                const KRPoint p0 = current;
                const KRPoint p1 = point(points[0]);
                const KRPoint p2 = point(points[1]);
                const KRPoint p3 = point(points[2]);
                for (int i = 1; i <= kCurvePieces; ++i) {
                    const double t = static_cast<double>(i) / kCurvePieces;
                    const double u = 1.0 - t;
                    const double a = u * u * u;
                    const double b = 3.0 * u * u * t;
                    const double c = 3.0 * u * t * t;
                    const double d = t * t * t;
                    lineTo({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
                }
            }
            break;
        case engine::PathInstruction::QuadCurveTo:
            if (points.size() >= 2) {
                const KRPoint p0 = current;
                const KRPoint p1 = point(points[0]);
                const KRPoint p2 = point(points[1]);
                for (int i = 1; i <= kCurvePieces; ++i) {
                    const double t = static_cast<double>(i) / kCurvePieces;
                    const double u = 1.0 - t;
                    lineTo({u * u * p0.x + 2.0 * u * t * p1.x + t * t * p2.x,
                            u * u * p0.y + 2.0 * u * t * p1.y + t * t * p2.y});
                }
            }
            break;
        case engine::PathInstruction::Close:
            if (!polylines.empty() && !polylines.back().closed) {
                polylines.back().closed = true;
                current = start;
            }
            break;
        }
    }
    return polylines;
}

KRRect KRStrokedPathReach(const engine::RenderLayer& layer, KRSize frameSize) {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    for (const engine::PathElement& element : layer.path->elements) {
        for (const engine::FloatVec2& point : element.points) {
            left = std::min(left, point.x);
            top = std::min(top, point.y);
            right = std::max(right, point.x);
            bottom = std::max(bottom, point.y);
        }
    }
    // Miter joins reach up to half of cairo's default miter limit (10) times the width; caps reach less.
    constexpr double kReachPerWidth = 5.0;
    const double reach = layer.stroke ? kReachPerWidth * std::max(layer.stroke->width, 0.0) : 0.0;
    return {left + frameSize.width / 2.0 - reach, top + frameSize.height / 2.0 - reach,
            right - left + 2.0 * reach, bottom - top + 2.0 * reach};
}

std::optional<KRRect> KRPolylineBounds(const std::vector<KRPolyline>& polylines) {
    std::optional<KRRect> bounds;
    for (const KRPolyline& line : polylines) {
        for (const KRPoint& p : line.points) {
            bounds = KRRectUnion(bounds, KRRect{p.x, p.y, 0.0, 0.0});
        }
    }
    return bounds;
}

bool KRPolylinesContain(const std::vector<KRPolyline>& polylines, KRPoint p) {
    int winding = 0;
    forEachPiece(polylines, true, [&](KRPoint a, KRPoint b) {
        const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        if (a.y <= p.y) {
            if (b.y > p.y && side > 0.0) {
                ++winding;
            }
        } else if (b.y <= p.y && side < 0.0) {
            --winding;
        }
    });
    return winding != 0;
}

double KRDistanceToPolylines(const std::vector<KRPolyline>& polylines, KRPoint p) {
    double nearest = std::numeric_limits<double>::infinity();
    for (const KRPolyline& line : polylines) {
        if (line.points.size() == 1) {
            nearest = std::min(nearest, std::hypot(p.x - line.points[0].x, p.y - line.points[0].y));
        }
    }
    forEachPiece(polylines, false,
                 [&](KRPoint a, KRPoint b) { nearest = std::min(nearest, distanceToSegment(p, a, b)); });
    return nearest;
}

} // namespace kelvo::viewforge
