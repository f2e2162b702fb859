// Placement in the patch graph. Graph positions are grid cells; the graph view shows cell (x, y) at view
// point (x × grid width − content origin x, y × grid height − content origin y), the grid cell being 7 by
// 14 points times the interface scale. KEGraphGeometry holds that conversion and the insertion points the
// surface derives from it; KEPatchNodeFrames is a laid-out graph as placement reads it; and
// KEGraphLayoutCoordinator is the coordinator the graph view hands the editing operations.

#pragma once

#include "GraphCore/KEPatchLayoutCoordinator.h"

#include "Model/KEGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// Each coordinate rounded to the nearest whole number, halves away from zero.
KEPoint roundPatchPosition(KEPoint point);

struct KEGraphGeometry {
    KESize grid{7.0, 14.0}; // one cell, in view points
    KEPoint contentOrigin{};

    // Cells to view points, and back.
    KEPoint convertFromContentPoint(KEPoint cell) const;
    KEPoint convertToContentPoint(KEPoint point) const;

    // The centre of `visibleBounds` (view points) in cells, rounded to whole cells.
    KEPoint centerInsertionPoint(const KERect& visibleBounds) const;
    // Where a patch goes next to a port whose dot is centred at `dotCentre` (view points): one cell right
    // and two up from an output, thirty-four cells left and two up from an input. In cells, not rounded.
    KEPoint insertionPointForOutputPort(KEPoint dotCentre) const;
    KEPoint insertionPointForInputPort(KEPoint dotCentre) const;
};

// Whether two rectangles share an area: rectangles that only touch, and empty ones, do not.
bool KERectsIntersect(const KERect& a, const KERect& b);

// One patch node of a laid-out graph.
struct KEPatchNodeFrame {
    std::uint64_t patch = 0;
    bool isComment = false;
    KERect frame{}; // view points
};

// The frame of the first node (in list order) that intersects `rect`, or the zero rectangle when none does;
// with `skipComments`, comment nodes are passed over.
KERect anyPatchRectIntersectingRect(const KERect& rect, std::span<const KEPatchNodeFrame> nodes,
                                    bool skipComments);

// The nodes of a graph as laid out at one moment.
class KEPatchNodeFrames final : public KEPatchNodeLayout {
  public:
    explicit KEPatchNodeFrames(std::vector<KEPatchNodeFrame> nodes = {}) : nodes_(std::move(nodes)) {}

    const std::vector<KEPatchNodeFrame>& nodes() const { return nodes_; }
    KERect anyPatchRectIntersectingRect(const KERect& rect, bool skipComments) const override;

  private:
    std::vector<KEPatchNodeFrame> nodes_;
};

// The coordinator as the graph view keeps it: the view updates the geometry and the laid-out nodes after
// each layout, and registers how its nodes are measured. Main thread only.
class KEGraphLayoutCoordinator final : public KEPatchLayoutCoordinator {
  public:
    // The size in view points of a patch's node laid out with no size limit.
    using PatchSizer = std::function<KESize(const KEPatchModel&)>;

    // Without a sizer every node measures the zero size.
    explicit KEGraphLayoutCoordinator(KEGraphGeometry geometry = {}, PatchSizer sizer = {});

    const KEGraphGeometry& geometry() const { return geometry_; }
    void setGeometry(const KEGraphGeometry& geometry) { geometry_ = geometry; }
    // A null layout stands for a graph without nodes.
    void setCurrentLayout(std::shared_ptr<const KEPatchNodeLayout> layout);
    void setPatchSizer(PatchSizer sizer) { sizer_ = std::move(sizer); }

    std::shared_ptr<const KEPatchNodeLayout> currentLayout() const override { return layout_; }
    KEPoint convertFromContentPoint(KEPoint point) const override;
    KEPoint convertToContentPoint(KEPoint point) const override;
    KESize sizeForPatchModel(const KEPatchModel& patch) const override;
    KESize graphGrid() const override { return geometry_.grid; }

  private:
    KEGraphGeometry geometry_;
    PatchSizer sizer_;
    std::shared_ptr<const KEPatchNodeLayout> layout_;
};
