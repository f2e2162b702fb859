#include "Graph/KEGraphWireDrags.h"

#include "SharedViews/KEStyle.h"

#include <algorithm>

std::vector<KEGraphWire> KEGraphWiresByMovingPatches(const std::vector<KEGraphWire>& wires,
                                                     const KEIdentifierList& patches, KEPoint delta) {
    const auto moved = [&](std::uint64_t patch) { return std::ranges::find(patches, patch) != patches.end(); };
    const auto shifted = [&](KEPoint point) { return KEPoint{point.x + delta.x, point.y + delta.y}; };
    std::vector<KEGraphWire> result = wires;
    for (KEGraphWire& wire : result) {
        const bool fromMoved = moved(wire.connection.fromPatch());
        const bool toMoved = moved(wire.connection.toPatch());
        if (!fromMoved && !toMoved) {
            continue;
        }
        const KEPoint from = fromMoved ? shifted(wire.curve.from) : wire.curve.from;
        const KEPoint to = toMoved ? shifted(wire.curve.to) : wire.curve.to;
        wire.curve = KEWireCurve::between(from, to);
        wire.bounds = wire.curve.bounds(KEStyle::connectionLineWidth());
    }
    return result;
}
