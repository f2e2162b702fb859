#include "Canvas/KECanvasStateConnectionRouting.h"

#include <algorithm>

namespace KECanvasStateConnectionRouting {

namespace {

void appendConnections(const KECanvasStateTreeNode& node, const std::map<std::uint64_t, KERect>& frames,
                       double scale, std::vector<KECanvasStateConnection>& connections) {
    if (!node.state()) {
        return;
    }
    const auto parentFrame = frames.find(node.state()->identifier());
    if (parentFrame == frames.end()) {
        return;
    }
    const KERect& parent = parentFrame->second;
    const double right = parent.origin.x + parent.size.width;
    const double middle = parent.origin.y + parent.size.height / 2;
    const double startX = right + kStartGap;
    const double lineWidth = std::min(kMaximumLineWidth, 1.5 * scale * 4);

    const std::vector<KECanvasStateTreeNodeRef> children = node.children();
    double runningY = 0.0;
    for (std::size_t index = 0; index < children.size(); ++index) {
        const KECanvasStateTreeNode& child = *children[index];
        const auto childFrame = child.state() ? frames.find(child.state()->identifier()) : frames.end();
        if (childFrame == frames.end()) {
            continue;
        }
        const KERect& frame = childFrame->second;
        const double offset = children.size() < 2 || index == 0 ? 0.0 : kSiblingOffset;
        const double end = frame.origin.y + frame.size.height / 2 + offset;

        KECanvasStateConnection connection;
        connection.childState = child.state()->identifier();
        if (index < 2) {
            connection.points.push_back({startX, middle + offset});
        }
        // An exact comparison: a NaN top counts as different.
        if (!(frame.origin.y == parent.origin.y)) {
            const double bend = right + (frame.origin.x - right) / 2;
            connection.points.push_back({bend, index < 2 ? middle + offset : runningY});
            connection.points.push_back({bend, end});
        }
        connection.points.push_back({frame.origin.x - kEndGap, end});
        connection.frame = frameForConnectionWithPoints(connection.points, kFrameLineWidth);
        connection.lineWidth = lineWidth;
        connections.push_back(std::move(connection));

        appendConnections(child, frames, scale, connections);
        runningY = end + kRowStep * scale;
    }
}

} // namespace

KERect frameForConnectionWithPoints(std::span<const KEPoint> points, double lineWidth) {
    KERect running = KERect::null();
    for (const KEPoint& point : points) {
        const KERect square{point, {1, 1}};
        running = running.isNull() ? square : running.unionWith(square);
    }
    if (running.isNull()) {
        return running;
    }
    return {{running.origin.x - lineWidth, running.origin.y - lineWidth},
            {running.size.width + 2 * lineWidth, running.size.height + 2 * lineWidth}};
}

std::vector<KECanvasStateConnection>
makeStateConnectionsWithTreeNode(const KECanvasStateTreeNode& node,
                                 const std::map<std::uint64_t, KERect>& frames, double scale) {
    std::vector<KECanvasStateConnection> connections;
    appendConnections(node, frames, scale, connections);
    return connections;
}

} // namespace KECanvasStateConnectionRouting
