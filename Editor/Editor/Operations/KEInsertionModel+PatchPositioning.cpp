// KEInsertionModel patch positioning: placing the patches that an edit added without a graph position.
// They stand in a row to the right of the starting point, each moved down below any node of the graph (as
// laid out before the call) that it would overlap.

#include "Operations/KEInsertionModel.h"

#include "GraphCore/KEGraphPlacement.h"

#include "Model/KEPatchModel.h"

namespace {

bool isZeroRect(const KERect& rect) {
    return rect == KERect{};
}

} // namespace

KEInsertionModelRef KEInsertionModel::positionPatchesUsingStartingInsertionPoint(
    KEPoint startingPoint, const KEPatchLayoutCoordinator& coordinator) const {
    if (!patchesToLayout_ || patchesToLayout_->empty() || !hasPatchOrLog("positionPatches")) {
        return shared_from_this();
    }
    const std::shared_ptr<const KEPatchNodeLayout> layout = coordinator.currentLayout();
    const KESize grid = coordinator.graphGrid();
    KEPoint point = roundPatchPosition(startingPoint);
    KEPatchModelRef patch = patch_;
    for (const KEPatchModelRef& placed : patch_->findPatchesWithIdentifiers(*patchesToLayout_)) {
        KEPoint viewPoint = coordinator.convertFromContentPoint(point);
        const KESize size = coordinator.sizeForPatchModel(*placed);
        if (layout) {
            // Each step moves below one obstacle; the layout has finitely many nodes, and a frame that does
            // not move the point down (an empty or inverted one) ends the search instead of spinning.
            for (KERect obstacle = layout->anyPatchRectIntersectingRect(KERect{viewPoint, size}, true);
                 !isZeroRect(obstacle);
                 obstacle = layout->anyPatchRectIntersectingRect(KERect{viewPoint, size}, true)) {
                const KEPoint below =
                    roundPatchPosition(KEPoint{viewPoint.x, obstacle.origin.y + obstacle.size.height + 1.0});
                if (!(below.y > viewPoint.y)) {
                    break;
                }
                viewPoint = below;
            }
        }
        const KEPoint cell = roundPatchPosition(coordinator.convertToContentPoint(viewPoint));
        patch = patch->modelWithUpdate(placed->modelWithPosition(cell));
        const double width = grid.width > 0.0 ? size.width / grid.width : 0.0;
        point = roundPatchPosition(KEPoint{cell.x + width + 1.0, cell.y});
    }
    return modelWithPatch(std::move(patch), values_, focus_, KEIdentifierList{}, resources_);
}
