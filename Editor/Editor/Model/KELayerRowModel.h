// KELayerRowModel: one row of the layers panel, the flattened form of a patch's layer tree: the front-most
// layer first, each row at the depth of its layer (one more for a masked layer) and marked when its layer
// is a mask or masked. The structural layer edits work on rows too: a new layer or a merged tree is
// inserted as rows next to the focused layer, the arrange commands move rows among their siblings, and the
// tree is rebuilt from the rows afterwards.
//
// The rows of a node are, in order: the rows of its masked layers, its own row, then the rows of its
// sublayers, each list taken top-most first. Masks do not nest: a rebuild that cannot place every row is
// refused rather than answering a tree that lost layers.

#pragma once

#include "Model/KELayerHierarchyModel.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class KELayerRowModel;
class KEPatchModel;
class KEPortModel;
using KELayerRowModelRef = std::shared_ptr<const KELayerRowModel>;
using KELayerRowList = std::vector<KELayerRowModelRef>;
using KEPatchModelRef = std::shared_ptr<const KEPatchModel>;
using KEPortModelRef = std::shared_ptr<const KEPortModel>;

// The not-found index of the row searches: the largest signed 64-bit number.
inline constexpr std::int64_t KERowNotFound = std::numeric_limits<std::int64_t>::max();

enum class KELayerArrangeOperation : std::uint64_t {
    BringToFront = 0,
    BringForward = 1,
    SendBackward = 2,
    SendToBack = 3,
};

class KELayerRowModel final {
    struct Passkey {};

  public:
    using PatchesByIdentifier = std::unordered_map<std::uint64_t, KEPatchModelRef>;

    // A row of `patch` (its identifier, or 0 without a patch) with the patch's first Enable input (tag 1).
    static KELayerRowModelRef modelWithPatch(KEPatchModelRef patch, bool hasMask, bool isMask,
                                             std::int64_t indentLevel, std::int64_t maskAncestorCount);

    KELayerRowModel(Passkey, KEPatchModelRef patch, bool hasMask, bool isMask, std::int64_t indentLevel,
                    std::int64_t maskAncestorCount);

    std::uint64_t identifier() const { return identifier_; }
    const KEPatchModelRef& patch() const { return patch_; }
    // 0 for the root row, 1 for top-level layers, one more per enclosing group and for being masked.
    std::int64_t indentLevel() const { return indentLevel_; }
    // The layer is one of a mask's masked layers.
    bool hasMask() const { return hasMask_; }
    // The layer masks others.
    bool isMask() const { return isMask_; }
    // The number of masks enclosing the row.
    std::int64_t maskAncestorCount() const { return maskAncestorCount_; }
    const KEPortModelRef& enablePort() const { return enablePort_; }
    // The row's level among its siblings: a masked layer is listed one deeper than its mask.
    std::int64_t indentLevelMinusOneIfMask() const { return hasMask_ ? indentLevel_ - 1 : indentLevel_; }
    std::int64_t maskAncestorCountMinusOneIfMask() const {
        return hasMask_ ? maskAncestorCount_ - 1 : maskAncestorCount_;
    }

    // Identifier, patch, enable port, level, mask count and the masked flag; the mask flag takes no part.
    bool isEqualToRowModel(const KELayerRowModel& other) const;
    static bool isEqual(const KELayerRowModelRef& a, const KELayerRowModelRef& b);

    // "<KELayerRowModel 0x... --v 42>": a dash per level (one more unless masked, one less for a mask),
    // then "v" for a masked row or "m" for a mask.
    std::string description() const;
    // "(\n    row,\n    row\n)", as the log lines print lists.
    static std::string describeRows(const KELayerRowList& rows);

    // ---- Flattening

    // The rows of `tree` with the patches of `patchesByIdentifier` (a node whose patch is missing gives a
    // row without patch and identifier 0). The sublayers of a group whose identifier is not in
    // `expandedGroups` are left out; masked layers are always listed. Without `expandedGroups` every group
    // is expanded. An absent tree gives the single root row.
    static KELayerRowList
    rowModelsFromLayerHierarchy(const KELayerHierarchyModelRef& tree,
                                const PatchesByIdentifier& patchesByIdentifier,
                                const std::unordered_set<std::uint64_t>* expandedGroups = nullptr);

    // ---- Row edits

    // `allRows` with `newRows` (levels relative to one another) inserted after the shown row above `index`
    // and its contents, at level `indent` and masked when `asMask`. `shownRows` itself when there are no new
    // rows; none when the anchor row is not among all rows, or when a mask would land among another mask's
    // masked layers (masks do not nest).
    static std::optional<KELayerRowList>
    rowModelsToInsertRowModels(const KELayerRowList& newRows, std::int64_t index, std::int64_t indent,
                               bool asMask, const KELayerRowList& shownRows, const KELayerRowList& allRows);
    // `allRows` with the selected rows (in list order) brought forward or sent backward among their
    // siblings, each with everything its layer holds or masks; the given list itself when nothing moved.
    static KELayerRowList rowModelsByArrangingRowModels(const KELayerRowList& selectedRows,
                                                        KELayerArrangeOperation operation,
                                                        const KELayerRowList& allRows);
    // The tree of the rows (row 0 is the root), or none when the rows cannot be read or when some row would
    // not reach the tree.
    static KELayerHierarchyModelRef layerHierarchyFromRowModels(const KELayerRowList& rows);

    // Nodes below `node` through sublayer lists only, and through masked-layer lists only.
    static std::int64_t recursiveCountOfHierarchySublayers(const KELayerHierarchyModel& node);
    static std::int64_t recursiveCountOfHierarchyMaskedLayers(const KELayerHierarchyModel& node);

  private:
    std::uint64_t identifier_;
    KEPatchModelRef patch_;
    std::int64_t indentLevel_;
    bool hasMask_;
    bool isMask_;
    std::int64_t maskAncestorCount_;
    KEPortModelRef enablePort_;
};
