// KEViewerWindowGeometry: where the floating viewer window docks and how large it is, as pure arithmetic.
// Everything is in screen points with y pointing down (Qt's screen space): "top" is the smaller y.
//
// The docking area is the editor window's frame cut at the divider between the patch editor and the layer
// panel. A docked window keeps 20 points from the area's left, right and bottom edges and the editor's
// toolbar height plus 40 points from its top. Sizes fit the device's screen into a box, rounded to device
// pixels (in single precision, half away from zero), with room for the title bar where asked.

#pragma once

#include "Model/KEGeometry.h"

#include <cstdint>

namespace KEViewerWindowGeometry {

enum KEDockCorner : std::uint64_t {
    kDockTopLeft = 0,
    kDockTopRight = 1,
    kDockBottomLeft = 2,
    kDockBottomRight = 3,
    kUndocked = 4,
};

inline bool isDocked(std::uint64_t corner) { return corner < kUndocked; }

constexpr double kDockMargin = 20.0;
constexpr double kMinimumWidth = 200.0;
constexpr double kMinimumHeight = 400.0;
// One third taken through single precision, as the mini viewer's share of the editor has always been.
constexpr double kMiniViewerRatio = static_cast<double>(1.0f / 3.0f);
constexpr double kExpandedViewerRatio = 0.5;

// The editor window's frame with its width replaced by the divider's position (a zero rectangle of that
// width without an editor window).
KERect dockingArea(const KERect* editorFrame, double dividerPosition);

// `frame` moved to `corner` of the area; an undocked corner keeps the frame's origin.
KERect frameByDockingToEdge(const KERect& frame, std::uint64_t corner, const KERect& area, double toolbarHeight);

// `frame` moved (not resized) so that as much of it as fits lies inside `screen`, its top left corner
// first; an empty screen keeps the frame.
KERect frameKeptOnScreen(const KERect& frame, const KERect& screen);

// The corner whose quadrant holds the centre of `frame` moved by `velocity`; a tie on either axis gives the
// bottom right corner.
std::uint64_t dockCornerForProposedFrame(const KERect& frame, KEPoint velocity, const KERect& area);

// `value` rounded to whole device pixels of a display of `backingScale` pixels per point.
double roundToDevicePixels(double value, double backingScale);

// The device's screen (`screen`) fitted into `box`; `titleAllowance` is added to the height.
KESize optimalViewerSize(KESize screen, KESize box, double titleAllowance, double backingScale);

// The default size (the device fitted into the square of the limit's shorter side times `ratio`) unless
// `current` is larger in both directions and `force` is off: then `current`, refitted to the device.
KESize bestSize(KESize current, KESize screen, KESize limit, double ratio, bool force, double titleAllowance,
                double backingScale);

// A requested size raised above the mini viewer (a dimension below its minimum becomes the minimum plus
// 20), then kept inside the docking area, then raised to the 200 x 400 floor.
KESize ensureSizeIsLargerThanMiniViewerAndFitsInParent(KESize size, KESize miniViewerSize, const KERect& area,
                                                        double toolbarHeight, double backingScale);

// ======== Resizing by the user

// The sides of the window that a resize drags.
enum KEResizeEdge : unsigned {
    kEdgeLeft = 1,
    kEdgeTop = 2,
    kEdgeRight = 4,
    kEdgeBottom = 8,
};

// The frame that dragging `edges` of `start` by `delta` proposes: the dragged sides follow the mouse, the
// others stay. No side passes the one opposite it (the window keeps at least one point each way).
KERect frameProposedByEdgeDrag(const KERect& start, unsigned edges, KEPoint delta);

// A frame of `size` whose sides opposite the dragged ones stay where `start` has them (the left and top
// sides stay unless dragged).
KERect frameKeepingUndraggedEdges(const KERect& start, unsigned edges, KESize size);

// What the window's state says about a resize.
struct KEResizeContext {
    bool docked = true;
    bool fullScreen = false;
    bool expanded = true;
    // The device's screen is the window itself, or its frame is drawn: the window takes any size.
    bool takesAnySize = false;
};

// The size a resize by the user may give the window, for the `proposed` one. A docked expanded viewer keeps
// the device's aspect inside the clamped size (above the mini viewer, within the docking area, not below
// the floor), the title bar included; a docked mini viewer keeps `current`; anything else (undocked,
// full screen) takes what is proposed.
KESize sizeForUserResize(KESize proposed, KESize current, const KEResizeContext& context, KESize screen,
                         KESize miniViewerSize, const KERect& area, double toolbarHeight, double titleAllowance,
                         double backingScale);

} // namespace KEViewerWindowGeometry
