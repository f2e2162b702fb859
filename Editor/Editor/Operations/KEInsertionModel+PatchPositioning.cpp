// KEInsertionModel patch positioning: placing the patches that an edit added without a graph position.
// They stand in a row to the right of the starting point, each moved down below any node of the graph (as
// laid out before the call) that it would overlap. The patches an edit placed itself are moved down the
// same way, together.

#include "Operations/KEInsertionModel.h"

#include "GraphCore/KEGraphPlacement.h"

#include "Model/KEPatchModel.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

bool isZeroRect(const KERect& rect) {
    return rect == KERect{};
}

// A layout with the frames of patches placed since it was taken on top of its nodes.
class LayoutWithFrames final : public KEPatchNodeLayout {
  public:
    LayoutWithFrames(std::shared_ptr<const KEPatchNodeLayout> layout, std::vector<KERect> frames)
        : layout_(std::move(layout)), frames_(std::move(frames)) {}

    KERect anyPatchRectIntersectingRect(const KERect& rect, bool skipComments) const override {
        if (layout_) {
            const KERect found = layout_->anyPatchRectIntersectingRect(rect, skipComments);
            if (!isZeroRect(found)) {
                return found;
            }
        }
        for (const KERect& frame : frames_) {
            if (KERectsIntersect(frame, rect)) {
                return frame;
            }
        }
        return KERect{};
    }

  private:
    std::shared_ptr<const KEPatchNodeLayout> layout_;
    std::vector<KERect> frames_;
};

// The coordinator with that layout in place of its own.
class CoordinatorWithFrames final : public KEPatchLayoutCoordinator {
  public:
    CoordinatorWithFrames(const KEPatchLayoutCoordinator& coordinator, std::vector<KERect> frames)
        : coordinator_(coordinator),
          layout_(std::make_shared<LayoutWithFrames>(coordinator.currentLayout(), std::move(frames))) {}

    std::shared_ptr<const KEPatchNodeLayout> currentLayout() const override { return layout_; }
    KEPoint convertFromContentPoint(KEPoint point) const override {
        return coordinator_.convertFromContentPoint(point);
    }
    KEPoint convertToContentPoint(KEPoint point) const override {
        return coordinator_.convertToContentPoint(point);
    }
    KESize sizeForPatchModel(const KEPatchModel& patch) const override {
        return coordinator_.sizeForPatchModel(patch);
    }
    KESize graphGrid() const override { return coordinator_.graphGrid(); }

  private:
    const KEPatchLayoutCoordinator& coordinator_;
    std::shared_ptr<const KEPatchNodeLayout> layout_;
};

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

KEInsertionModelRef
KEInsertionModel::placePatchesAddedSincePatch(const KEPatchModel& before, KEPoint startingPoint,
                                              const KEPatchLayoutCoordinator& coordinator) const {
    if (!patch_) {
        return shared_from_this();
    }
    std::unordered_set<std::uint64_t> placedBefore;
    for (const KEPatchModelRef& subpatch : before.subpatches()) {
        placedBefore.insert(subpatch->identifier());
    }
    const std::unordered_set<std::uint64_t> toLayOut =
        patchesToLayout_
            ? std::unordered_set<std::uint64_t>(patchesToLayout_->begin(), patchesToLayout_->end())
            : std::unordered_set<std::uint64_t>{};
    std::vector<KEPatchModelRef> added;
    std::unordered_map<std::uint64_t, std::size_t> indexOf;
    for (const KEPatchModelRef& subpatch : patch_->subpatches()) {
        if (!placedBefore.contains(subpatch->identifier()) && !toLayOut.contains(subpatch->identifier()) &&
            !subpatch->isLayer()) {
            indexOf.emplace(subpatch->identifier(), added.size());
            added.push_back(subpatch);
        }
    }
    if (added.empty() && toLayOut.empty()) {
        return shared_from_this();
    }
    // New patches wired to each other (an interaction and the patch it feeds) move as one and keep their
    // row; the others (offsets beside their own sources) each alone.
    std::vector<std::size_t> cluster(added.size());
    for (std::size_t index = 0; index < cluster.size(); ++index) {
        cluster[index] = index;
    }
    const auto root = [&cluster](std::size_t index) {
        while (cluster[index] != index) {
            index = cluster[index] = cluster[cluster[index]];
        }
        return index;
    };
    for (const KEConnectionModel& connection : patch_->connections()) {
        const auto from = indexOf.find(connection.fromPatch());
        const auto to = indexOf.find(connection.toPatch());
        if (from != indexOf.end() && to != indexOf.end()) {
            cluster[root(from->second)] = root(to->second);
        }
    }
    std::vector<KERect> frames;
    for (const KEPatchModelRef& patch : added) {
        frames.push_back(KERect{coordinator.convertFromContentPoint(patch->position()),
                                coordinator.sizeForPatchModel(*patch)});
    }
    const KESize grid = coordinator.graphGrid();
    // Each group in the order of its first patch, clear of the graph's nodes and of the groups placed before
    // it: it goes down below each node one of its patches overlaps, until none does. There are finitely
    // many obstacles, and a step that would not move the group down ends the search.
    std::vector<KERect> placed;
    KEPatchModelRef patch = patch_;
    bool changed = false;
    std::unordered_set<std::size_t> done;
    for (std::size_t first = 0; first < added.size(); ++first) {
        if (!done.insert(root(first)).second) {
            continue;
        }
        std::vector<std::size_t> members;
        for (std::size_t index = first; index < added.size(); ++index) {
            if (root(index) == root(first)) {
                members.push_back(index);
            }
        }
        const CoordinatorWithFrames obstacles(coordinator, placed);
        const std::shared_ptr<const KEPatchNodeLayout> layout = obstacles.currentLayout();
        double shift = 0.0;
        for (bool moved = true; moved;) {
            moved = false;
            for (const std::size_t member : members) {
                const KERect& frame = frames[member];
                const KERect obstacle = layout->anyPatchRectIntersectingRect(
                    KERect{{frame.origin.x, frame.origin.y + shift}, frame.size}, true);
                if (isZeroRect(obstacle)) {
                    continue;
                }
                const double below =
                    roundPatchPosition(
                        KEPoint{0.0, obstacle.origin.y + obstacle.size.height + 1.0 - frame.origin.y})
                        .y;
                if (below > shift) {
                    shift = below;
                    moved = true;
                }
                break;
            }
        }
        const double cells =
            grid.height > 0.0 ? roundPatchPosition(KEPoint{0.0, shift / grid.height}).y : 0.0;
        for (const std::size_t member : members) {
            if (cells != 0.0) {
                const KEPoint position = added[member]->position();
                patch = patch->modelWithUpdate(
                    added[member]->modelWithPosition(KEPoint{position.x, position.y + cells}));
                frames[member].origin.y += cells * grid.height;
                changed = true;
            }
            placed.push_back(frames[member]);
        }
    }
    if (toLayOut.empty()) {
        return changed ? modelWithPatch(std::move(patch), values_, focus_, patchesToLayout_, resources_)
                       : shared_from_this();
    }
    const CoordinatorWithFrames clear(coordinator, std::move(placed));
    return modelWithPatch(std::move(patch), values_, focus_, patchesToLayout_, resources_)
        ->positionPatchesUsingStartingInsertionPoint(startingPoint, clear);
}
