// KELayerDropInfo: where layers dragged through the layers panel would land, and the rules that turn an
// insertion point under the pointer and a proposed indent into such a drop. The rules are pure functions
// over the rows shown during the drag, the layer tree left once the dragged layers are taken out, the
// insertion index and the indent the pointer proposes. They never move the insertion point: they choose
// the parent (or the mask) that receives the layers and the indent their topmost rows take.
//
// Rows are compared by identity (the row objects of the list), layers by identifier.

#pragma once

#include "Model/KELayerHierarchyModel.h"
#include "Model/KELayerRowModel.h"

#include <cstdint>
#include <optional>

struct KELayerDropInfo {
    // Position in the rows (root row included) of the row below which the layers go; KERowNotFound: no drop.
    std::int64_t index = KERowNotFound;
    // Indent level of the topmost dropped rows; for a drop into a mask, the mask's own level.
    std::int64_t indent = 1;
    // The layer that will contain the dropped layers; 0 for the root and for a drop into a mask.
    std::uint64_t parent = 0;
    // The mask whose masked layers receive the dropped layers; 0 otherwise.
    std::uint64_t mask = 0;
    bool asMask = false;

    bool operator==(const KELayerDropInfo&) const = default;

    // What the rules answer when nothing can take the layers.
    static KELayerDropInfo noDrop() { return {}; }
    // What the panel holds while no drag runs.
    static KELayerDropInfo none() { return {KERowNotFound, 0, 0, 0, false}; }
};

// All five fields equal.
bool KELayerDropInfoIsEqual(const KELayerDropInfo& a, const KELayerDropInfo& b);

class KELayerDropInfoUtils final {
  public:
    // The drop for an insertion below the row at `insertionIndex`, with the indent level the pointer
    // proposes for the dropped layers' parent.
    static KELayerDropInfo dropFromInsertionIndex(std::uint64_t insertionIndex, const KELayerRowList& rowModels,
                                                  const KELayerHierarchyModelRef& remainingModel,
                                                  std::int64_t proposedIndent);

    // The rows that could contain layers inserted below `item`, deepest first: empty when the item is not
    // among the rows, none when its layer is not in the tree.
    static std::optional<KELayerRowList> possibleParentsOfInsertionBelowItem(const KELayerRowModelRef& item,
                                                                             const KELayerHierarchyModelRef& hierarchy,
                                                                             const KELayerRowList& rowModels);
    // The row of the mask whose masked layers an insertion below `item` would join, among the rows drawn at
    // level `indent` or less; none when there is none. `isTopOfMasks` (may be null) is set, never cleared,
    // when the insertion lies directly above a mask's first masked layer (or below the root row).
    static KELayerRowModelRef possibleMaskOfInsertionBelowItem(const KELayerRowModelRef& item, std::int64_t indent,
                                                               const KELayerHierarchyModelRef& hierarchy,
                                                               const KELayerRowList& rowModels, bool* isTopOfMasks);

    // The node with the identifier: the node itself, then each masked layer's subtree, then each
    // sublayer's, in stored order.
    static KELayerHierarchyModelRef findLayer(std::uint64_t identifier, const KELayerHierarchyModelRef& model);
    // The node whose sublayers or masked layers directly hold the identifier (a masked layer's parent is
    // its mask), or none.
    static KELayerHierarchyModelRef parentOfLayer(std::uint64_t identifier, const KELayerHierarchyModelRef& model);
    static KELayerRowModelRef findRowModelWithIdentifier(std::uint64_t identifier, const KELayerRowList& rowModels);
    // The position of the last row of the run that directly follows `model` with deeper indent levels (its
    // own position when none follows); KERowNotFound when it is not among the rows.
    static std::int64_t lastIndexOfDescendentsOfModel(const KELayerRowModelRef& model,
                                                      const KELayerRowList& rowModels);
};
