#include "Viewer/KEViewerWindowGeometry.h"

#include <algorithm>
#include <cmath>

namespace KEViewerWindowGeometry {

KERect dockingArea(const KERect* editorFrame, double dividerPosition) {
    KERect area = editorFrame != nullptr ? *editorFrame : KERect{};
    area.size.width = dividerPosition;
    return area;
}

KERect frameByDockingToEdge(const KERect& frame, std::uint64_t corner, const KERect& area, double toolbarHeight) {
    const double left = area.origin.x + kDockMargin;
    const double right = area.origin.x + area.size.width - frame.size.width - kDockMargin;
    const double top = area.origin.y + toolbarHeight + 2 * kDockMargin;
    const double bottom = area.origin.y + area.size.height - frame.size.height - kDockMargin;
    KERect docked = frame;
    switch (corner) {
    case kDockTopLeft:
        docked.origin = {left, top};
        break;
    case kDockTopRight:
        docked.origin = {right, top};
        break;
    case kDockBottomLeft:
        docked.origin = {left, bottom};
        break;
    case kDockBottomRight:
        docked.origin = {right, bottom};
        break;
    default:
        break;
    }
    return docked;
}

std::uint64_t dockCornerForProposedFrame(const KERect& frame, KEPoint velocity, const KERect& area) {
    const double cx = frame.origin.x + velocity.x + frame.size.width / 2.0;
    const double cy = frame.origin.y + velocity.y + frame.size.height / 2.0;
    const double px = area.origin.x + area.size.width / 2.0;
    const double py = area.origin.y + area.size.height / 2.0;
    if (cx < px && cy < py) {
        return kDockTopLeft;
    }
    if (cx < px && cy > py) {
        return kDockBottomLeft;
    }
    if (cx > px && cy < py) {
        return kDockTopRight;
    }
    return kDockBottomRight;
}

double roundToDevicePixels(double value, double backingScale) {
    const double scale = backingScale > 0.0 ? backingScale : 1.0;
    return static_cast<double>(std::round(static_cast<float>(value * scale))) / scale;
}

KESize optimalViewerSize(KESize screen, KESize box, double titleAllowance, double backingScale) {
    double width = box.width;
    double height = box.height;
    if (screen.width > 0.0 && screen.height > 0.0 && box.height > 0.0) {
        if (box.width / box.height > screen.width / screen.height) {
            width = screen.width * box.height / screen.height;
        } else {
            height = screen.height * box.width / screen.width;
        }
    }
    height += titleAllowance;
    return {roundToDevicePixels(width, backingScale), roundToDevicePixels(height, backingScale)};
}

KESize bestSize(KESize current, KESize screen, KESize limit, double ratio, bool force, double titleAllowance,
                double backingScale) {
    const double side = std::min(limit.width, limit.height) * ratio;
    const KESize optimal = optimalViewerSize(screen, {side, side}, titleAllowance, backingScale);
    if (optimal.width > current.width || force || optimal.height > current.height) {
        return optimal;
    }
    return optimalViewerSize(screen, current, titleAllowance, backingScale);
}

KESize ensureSizeIsLargerThanMiniViewerAndFitsInParent(KESize size, KESize miniViewerSize, const KERect& area,
                                                        double toolbarHeight, double backingScale) {
    const double minWidth = std::max(kMinimumWidth, miniViewerSize.width);
    const double minHeight = std::max(kMinimumHeight, miniViewerSize.height);
    const double width = size.width < minWidth ? minWidth + kDockMargin : size.width;
    const double height = size.height < minHeight ? minHeight + kDockMargin : size.height;
    const double fittedWidth = std::min(area.size.width - 2 * kDockMargin, width);
    const double fittedHeight = std::min(area.size.height - 2 * kDockMargin - toolbarHeight - kDockMargin, height);
    return {roundToDevicePixels(std::max(kMinimumWidth, fittedWidth), backingScale),
            roundToDevicePixels(std::max(kMinimumHeight, fittedHeight), backingScale)};
}

// ======== Resizing by the user

KERect frameProposedByEdgeDrag(const KERect& start, unsigned edges, KEPoint delta) {
    constexpr double kSmallest = 1.0;
    double left = start.origin.x;
    double top = start.origin.y;
    double right = left + start.size.width;
    double bottom = top + start.size.height;
    if ((edges & kEdgeLeft) != 0) {
        left = std::min(left + delta.x, right - kSmallest);
    } else if ((edges & kEdgeRight) != 0) {
        right = std::max(right + delta.x, left + kSmallest);
    }
    if ((edges & kEdgeTop) != 0) {
        top = std::min(top + delta.y, bottom - kSmallest);
    } else if ((edges & kEdgeBottom) != 0) {
        bottom = std::max(bottom + delta.y, top + kSmallest);
    }
    return {{left, top}, {right - left, bottom - top}};
}

KERect frameKeepingUndraggedEdges(const KERect& start, unsigned edges, KESize size) {
    KERect frame{start.origin, size};
    if ((edges & kEdgeLeft) != 0) {
        frame.origin.x = start.origin.x + start.size.width - size.width;
    }
    if ((edges & kEdgeTop) != 0) {
        frame.origin.y = start.origin.y + start.size.height - size.height;
    }
    return frame;
}

KESize sizeForUserResize(KESize proposed, KESize current, const KEResizeContext& context, KESize screen,
                         KESize miniViewerSize, const KERect& area, double toolbarHeight, double titleAllowance,
                         double backingScale) {
    if (!context.docked || context.fullScreen) {
        return proposed;
    }
    if (!context.expanded) {
        return current;
    }
    if (context.takesAnySize) {
        return proposed;
    }
    const KESize box =
        ensureSizeIsLargerThanMiniViewerAndFitsInParent(proposed, miniViewerSize, area, toolbarHeight, backingScale);
    // The title bar comes out of the box, not on top of it: the window stays inside the editor, and the
    // dragged side stays under the mouse.
    const KESize contentBox{box.width, std::max(0.0, box.height - titleAllowance)};
    return optimalViewerSize(screen, contentBox, titleAllowance, backingScale);
}

KERect frameKeptOnScreen(const KERect& frame, const KERect& screen) {
    if (screen.size.width <= 0.0 || screen.size.height <= 0.0) {
        return frame;
    }
    KERect kept = frame;
    kept.origin.x = std::max(screen.origin.x, std::min(frame.origin.x, screen.origin.x + screen.size.width -
                                                                           frame.size.width));
    kept.origin.y = std::max(screen.origin.y, std::min(frame.origin.y, screen.origin.y + screen.size.height -
                                                                           frame.size.height));
    return kept;
}

} // namespace KEViewerWindowGeometry

