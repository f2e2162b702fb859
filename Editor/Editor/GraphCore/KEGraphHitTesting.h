// Hit tests of the patch graph as pure functions over what one layout pass produced: the frames of the
// nodes, the centres of the port dots and the curves of the wires, all in the graph view's points. Kept
// apart from the widgets so that editing by mouse and keyboard asks the same questions the tests do.

#pragma once

#include "GraphCore/KEGraphPlacement.h"

#include "Model/KEConnectionModel.h"
#include "Model/KEGeometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The dot of one port of a laid-out node.
struct KEGraphPortDot {
    std::uint64_t patch = 0;
    std::uint64_t port = 0;
    bool isInput = false;
    KEPoint centre{};
};

// A wire as a cubic curve from an output dot to an input dot: the handles leave each dot horizontally, as
// far as half the horizontal distance, and never less than a fixed reach, so a wire going backwards loops
// round instead of folding onto itself.
struct KEWireCurve {
    KEPoint from{};
    KEPoint fromHandle{};
    KEPoint toHandle{};
    KEPoint to{};

    static KEWireCurve between(KEPoint from, KEPoint to);
    bool operator==(const KEWireCurve&) const = default;
    KEPoint pointAt(double t) const;
    // A rectangle holding the whole curve (the hull of its four points), grown by `margin` on every side.
    KERect bounds(double margin) const;
};

// Whether the point lies in the rectangle: its left and top edges are inside, its right and bottom ones not.
bool KERectContainsPoint(const KERect& rect, KEPoint point);

// The patch of the topmost node (the last in list order) whose frame holds the point; none when none does.
std::optional<std::uint64_t> KEHitTestNode(KEPoint point, std::span<const KEPatchNodeFrame> nodes);

// The dot nearest to the point within `radius`; when two are as near, the first in list order. Null when
// none is that near.
const KEGraphPortDot* KEHitTestDot(KEPoint point, std::span<const KEGraphPortDot> dots, double radius);

// The index of the wire that passes nearest to the point within `tolerance`, or none.
std::optional<std::size_t> KEHitTestWire(KEPoint point, std::span<const KEWireCurve> wires, double tolerance);

// Whether a wire ends on the left of where it starts, i.e. runs against the reading direction of the graph.
bool KEWireRunsBackwards(const KEWireCurve& wire);
