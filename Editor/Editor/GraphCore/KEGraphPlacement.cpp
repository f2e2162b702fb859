#include "GraphCore/KEGraphPlacement.h"

#include <algorithm>
#include <cmath>
#include <utility>

KEPoint roundPatchPosition(KEPoint point) {
    // std::round takes halves away from zero, whatever the rounding mode.
    return KEPoint{std::round(point.x), std::round(point.y)};
}

KEPoint KEGraphGeometry::convertFromContentPoint(KEPoint cell) const {
    return KEPoint{cell.x * grid.width - contentOrigin.x, cell.y * grid.height - contentOrigin.y};
}

KEPoint KEGraphGeometry::convertToContentPoint(KEPoint point) const {
    return KEPoint{(point.x + contentOrigin.x) / grid.width, (point.y + contentOrigin.y) / grid.height};
}

KEPoint KEGraphGeometry::centerInsertionPoint(const KERect& visibleBounds) const {
    const KEPoint centre{visibleBounds.origin.x + visibleBounds.size.width / 2,
                         visibleBounds.origin.y + visibleBounds.size.height / 2};
    return roundPatchPosition(convertToContentPoint(centre));
}

KEPoint KEGraphGeometry::insertionPointForOutputPort(KEPoint dotCentre) const {
    const KEPoint cell = convertToContentPoint(dotCentre);
    return KEPoint{cell.x + 1, cell.y - 2};
}

KEPoint KEGraphGeometry::insertionPointForInputPort(KEPoint dotCentre) const {
    const KEPoint cell = convertToContentPoint(dotCentre);
    return KEPoint{cell.x - 34, cell.y - 2};
}

namespace {

// The same rectangle with a non-negative size.
KERect standardized(const KERect& rect) {
    KERect result = rect;
    if (result.size.width < 0) {
        result.origin.x += result.size.width;
        result.size.width = -result.size.width;
    }
    if (result.size.height < 0) {
        result.origin.y += result.size.height;
        result.size.height = -result.size.height;
    }
    return result;
}

} // namespace

bool KERectsIntersect(const KERect& a, const KERect& b) {
    const KERect r = standardized(a);
    const KERect s = standardized(b);
    // Written so that NaN anywhere gives false.
    if (!(r.size.width > 0 && r.size.height > 0 && s.size.width > 0 && s.size.height > 0)) {
        return false;
    }
    return r.origin.x < s.origin.x + s.size.width && s.origin.x < r.origin.x + r.size.width &&
           r.origin.y < s.origin.y + s.size.height && s.origin.y < r.origin.y + r.size.height;
}

KERect anyPatchRectIntersectingRect(const KERect& rect, std::span<const KEPatchNodeFrame> nodes,
                                    bool skipComments) {
    const auto hit = std::ranges::find_if(nodes, [&](const KEPatchNodeFrame& node) {
        return !(skipComments && node.isComment) && KERectsIntersect(node.frame, rect);
    });
    return hit == nodes.end() ? KERect{} : hit->frame;
}

KERect KEPatchNodeFrames::anyPatchRectIntersectingRect(const KERect& rect, bool skipComments) const {
    return ::anyPatchRectIntersectingRect(rect, nodes_, skipComments);
}

KEGraphLayoutCoordinator::KEGraphLayoutCoordinator(KEGraphGeometry geometry, PatchSizer sizer)
    : geometry_(geometry), sizer_(std::move(sizer)), layout_(std::make_shared<const KEPatchNodeFrames>()) {}

void KEGraphLayoutCoordinator::setCurrentLayout(std::shared_ptr<const KEPatchNodeLayout> layout) {
    layout_ = layout ? std::move(layout) : std::make_shared<const KEPatchNodeFrames>();
}

KEPoint KEGraphLayoutCoordinator::convertFromContentPoint(KEPoint point) const {
    return geometry_.convertFromContentPoint(point);
}

KEPoint KEGraphLayoutCoordinator::convertToContentPoint(KEPoint point) const {
    return geometry_.convertToContentPoint(point);
}

KESize KEGraphLayoutCoordinator::sizeForPatchModel(const KEPatchModel& patch) const {
    return sizer_ ? sizer_(patch) : KESize{};
}
