#include "GraphCore/KEGraphHitTesting.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// How far the handles reach at the least, in points.
constexpr double kMinimumHandleReach = 30.0;
// Samples per wire for the distance test: enough for a tolerance of a few points on graph-sized curves.
constexpr int kWireSamples = 32;

double distanceSquared(KEPoint a, KEPoint b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Distance squared from p to the segment a-b.
double segmentDistanceSquared(KEPoint p, KEPoint a, KEPoint b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    double t = length > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return distanceSquared(p, {a.x + t * dx, a.y + t * dy});
}

} // namespace

bool KERectContainsPoint(const KERect& rect, KEPoint point) {
    return point.x >= rect.origin.x && point.y >= rect.origin.y && point.x < rect.origin.x + rect.size.width &&
           point.y < rect.origin.y + rect.size.height;
}

KEWireCurve KEWireCurve::between(KEPoint from, KEPoint to) {
    const double reach = std::max(std::abs(to.x - from.x) / 2.0, kMinimumHandleReach);
    return {from, {from.x + reach, from.y}, {to.x - reach, to.y}, to};
}

KEPoint KEWireCurve::pointAt(double t) const {
    const double u = 1.0 - t;
    const double a = u * u * u;
    const double b = 3 * u * u * t;
    const double c = 3 * u * t * t;
    const double d = t * t * t;
    return {a * from.x + b * fromHandle.x + c * toHandle.x + d * to.x,
            a * from.y + b * fromHandle.y + c * toHandle.y + d * to.y};
}

KERect KEWireCurve::bounds(double margin) const {
    const double left = std::min({from.x, fromHandle.x, toHandle.x, to.x});
    const double right = std::max({from.x, fromHandle.x, toHandle.x, to.x});
    const double top = std::min({from.y, fromHandle.y, toHandle.y, to.y});
    const double bottom = std::max({from.y, fromHandle.y, toHandle.y, to.y});
    return {{left - margin, top - margin}, {right - left + 2 * margin, bottom - top + 2 * margin}};
}

std::optional<std::uint64_t> KEHitTestNode(KEPoint point, std::span<const KEPatchNodeFrame> nodes) {
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
        if (KERectContainsPoint(node->frame, point)) {
            return node->patch;
        }
    }
    return std::nullopt;
}

const KEGraphPortDot* KEHitTestDot(KEPoint point, std::span<const KEGraphPortDot> dots, double radius) {
    const KEGraphPortDot* best = nullptr;
    double bestDistance = radius * radius;
    for (const KEGraphPortDot& dot : dots) {
        const double distance = distanceSquared(point, dot.centre);
        if (distance <= bestDistance && (best == nullptr || distance < bestDistance)) {
            best = &dot;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<std::size_t> KEHitTestWire(KEPoint point, std::span<const KEWireCurve> wires, double tolerance) {
    std::optional<std::size_t> best;
    double bestDistance = tolerance * tolerance;
    for (std::size_t i = 0; i < wires.size(); ++i) {
        const KEWireCurve& wire = wires[i];
        if (!KERectContainsPoint(wire.bounds(tolerance), point)) {
            continue;
        }
        KEPoint previous = wire.from;
        for (int step = 1; step <= kWireSamples; ++step) {
            const KEPoint next = wire.pointAt(static_cast<double>(step) / kWireSamples);
            const double distance = segmentDistanceSquared(point, previous, next);
            if (distance <= bestDistance && (!best || distance < bestDistance)) {
                best = i;
                bestDistance = distance;
            }
            previous = next;
        }
    }
    return best;
}

bool KEWireRunsBackwards(const KEWireCurve& wire) {
    return wire.to.x < wire.from.x;
}
