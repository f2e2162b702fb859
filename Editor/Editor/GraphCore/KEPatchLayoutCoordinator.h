// KEPatchLayoutCoordinator: the patch graph as the placement of new patches sees it: its laid-out nodes,
// the conversion between grid cells (content points) and view points, the size a patch's node takes and
// the grid cell. The graph view keeps a KEGraphLayoutCoordinator (KEGraphPlacement.h) up to date as it lays
// out; placement only reads it.

#pragma once

#include "Model/KEGeometry.h"

#include <memory>

class KEPatchModel;

// The patch nodes of one laid-out graph, as taken at one moment.
class KEPatchNodeLayout {
  public:
    virtual ~KEPatchNodeLayout() = default;
    // The frame (view points) of some node whose frame intersects `rect`, or the zero rectangle when none
    // does; with `skipComments`, comment nodes are passed over.
    virtual KERect anyPatchRectIntersectingRect(const KERect& rect, bool skipComments) const = 0;
};

class KEPatchLayoutCoordinator {
  public:
    virtual ~KEPatchLayoutCoordinator() = default;

    // The graph's current layout; never null.
    virtual std::shared_ptr<const KEPatchNodeLayout> currentLayout() const = 0;
    // Grid cells to view points, and back.
    virtual KEPoint convertFromContentPoint(KEPoint point) const = 0;
    virtual KEPoint convertToContentPoint(KEPoint point) const = 0;
    // The size in view points of the patch's node, laid out with no size limit.
    virtual KESize sizeForPatchModel(const KEPatchModel& patch) const = 0;
    // One grid cell in view points (7 by 14 times the interface scale).
    virtual KESize graphGrid() const = 0;
};
