// Layer rows: flattening a layer tree into rows, inserting and arranging rows, rebuilding the tree, and
// inserting one tree into another next to the focused layer.

#include "Model/KELayerRowModel.h"

#include "Model/KEEditorFocus.h"
#include "Model/KEPatchModel.h"
#include "Model/KEStringUtilities.h"

#include "Outcome/KELog.h"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

namespace {

constexpr std::uint64_t kEnableTag = 1;

// ---- Rows of a subtree, counted as flattening with every group expanded lists them.

std::int64_t rowsOf(const KELayerHierarchyModel& node);

std::int64_t rowsOfList(const KELayerHierarchyList& list) {
    std::int64_t count = 0;
    for (const KELayerHierarchyModelRef& child : list) {
        count += rowsOf(*child);
    }
    return count;
}

std::int64_t rowsOf(const KELayerHierarchyModel& node) {
    return 1 + rowsOfList(node.maskedLayers()) + rowsOfList(node.sublayers());
}

std::int64_t nodeCount(const KELayerHierarchyModel& node) {
    return rowsOf(node);
}

// ---- Flattening

void appendRows(KELayerRowList& rows, const KELayerHierarchyModel& node, std::int64_t level,
                std::int64_t maskCount, bool masked, const KELayerRowModel::PatchesByIdentifier& patches,
                const std::unordered_set<std::uint64_t>* expanded) {
    const KELayerHierarchyList& maskedLayers = node.maskedLayers();
    for (auto layer = maskedLayers.rbegin(); layer != maskedLayers.rend(); ++layer) {
        appendRows(rows, **layer, level + 1, maskCount + 1, true, patches, expanded);
    }
    const auto patch = patches.find(node.identifier());
    rows.push_back(KELayerRowModel::modelWithPatch(patch == patches.end() ? nullptr : patch->second, masked,
                                                   !maskedLayers.empty(), level, maskCount));
    if (!expanded || expanded->contains(node.identifier())) {
        const KELayerHierarchyList& sublayers = node.sublayers();
        for (auto layer = sublayers.rbegin(); layer != sublayers.rend(); ++layer) {
            appendRows(rows, **layer, level + 1, maskCount, false, patches, expanded);
        }
    }
}

// ---- Rebuilding: reads the rows of one level into nodes.

class RowReader {
  public:
    explicit RowReader(const KELayerRowList& rows) : rows_(rows) {}

    // Reads rows at `level` from `start` into `out` (bottom-most first); answers the index of the last row
    // consumed, or KERowNotFound when the rows cannot be read.
    std::int64_t read(KELayerHierarchyList& out, std::int64_t level, std::int64_t start,
                      bool onlyMasked) const {
        const auto size = static_cast<std::int64_t>(rows_.size());
        KELayerHierarchyList collected;
        std::int64_t i = start;
        std::int64_t last = size - 1;
        while (i < size) {
            const KELayerRowModel& row = *rows_[static_cast<std::size_t>(i)];
            const bool nextIsChild =
                i + 1 < size &&
                rows_[static_cast<std::size_t>(i + 1)]->indentLevelMinusOneIfMask() == level + 1;
            const bool countsMasked = !onlyMasked && row.hasMask();
            if (!countsMasked && row.indentLevel() == level && !nextIsChild) {
                collected.push_back(leaf(row.identifier()));
                ++i;
            } else if (countsMasked) {
                if (row.indentLevel() != level + 1) {
                    last = i - 1;
                    break;
                }
                KELayerHierarchyList masked;
                const std::int64_t lastMasked = read(masked, level + 1, i, true);
                if (lastMasked == KERowNotFound) {
                    KELog("Weird format error: mask row model index doesn't add up.");
                    return KERowNotFound;
                }
                const std::int64_t maskIndex = lastMasked + 1;
                if (maskIndex >= size) {
                    return KERowNotFound;
                }
                const KELayerRowModel& mask = *rows_[static_cast<std::size_t>(maskIndex)];
                if (mask.hasMask()) {
                    KELog("Row model we thought things were masked to actually is a mask");
                }
                const std::int64_t after = maskIndex + 1;
                if (after < size &&
                    rows_[static_cast<std::size_t>(after)]->indentLevelMinusOneIfMask() == level + 1) {
                    KELayerHierarchyList sublayers;
                    const std::int64_t lastSublayer = read(sublayers, level + 1, after, false);
                    if (lastSublayer == KERowNotFound) {
                        return KERowNotFound;
                    }
                    collected.push_back(KELayerHierarchyModel::modelWithIdentifier(
                        mask.identifier(), std::move(sublayers), std::move(masked)));
                    i = lastSublayer + 1;
                } else {
                    collected.push_back(KELayerHierarchyModel::modelWithIdentifier(
                        mask.identifier(), KELayerHierarchyList{}, std::move(masked)));
                    i = maskIndex + 1;
                }
            } else if (nextIsChild) {
                KELayerHierarchyList sublayers;
                const std::int64_t lastSublayer = read(sublayers, level + 1, i + 1, false);
                if (lastSublayer == KERowNotFound) {
                    return KERowNotFound;
                }
                collected.push_back(KELayerHierarchyModel::modelWithIdentifier(
                    row.identifier(), std::move(sublayers), KELayerHierarchyList{}));
                i = lastSublayer + 1;
            } else {
                const std::int64_t depth = row.indentLevelMinusOneIfMask();
                if (depth < level) {
                    last = i - 1;
                    break;
                }
                if (depth > level) {
                    KELog("Cannot construct a layer hierarchy from these models: " +
                          KELayerRowModel::describeRows(rows_));
                    return KERowNotFound;
                }
                ++i; // a row of this level that the cases above do not take is passed over
            }
        }
        out.insert(out.end(), collected.rbegin(), collected.rend());
        return last;
    }

  private:
    static KELayerHierarchyModelRef leaf(std::uint64_t identifier) {
        return KELayerHierarchyModel::modelWithIdentifier(identifier, KELayerHierarchyList{},
                                                          KELayerHierarchyList{});
    }

    const KELayerRowList& rows_;
};

// ---- Arranging

bool sameRow(const KELayerRowModelRef& a, const KELayerRowModelRef& b) {
    return KELayerRowModel::isEqual(a, b);
}

// Where a row at `from` with `level` goes when brought forward (towards row 0).
std::int64_t indexOfPreviousRow(const KELayerRowList& rows, std::int64_t from, std::int64_t level,
                                const KELayerRowModelRef& constraint, bool findLast) {
    if (from - 1 < 0) {
        return KERowNotFound;
    }
    const bool movedIsMasked = rows[static_cast<std::size_t>(from)]->hasMask();
    std::int64_t result = KERowNotFound;
    bool seenUnmasked = false;
    for (std::int64_t i = from - 1; i >= 0; --i) {
        const KELayerRowModelRef& row = rows[static_cast<std::size_t>(i)];
        if (!row->hasMask()) {
            seenUnmasked = true;
        }
        const bool aboveIsMasked = i >= 1 && rows[static_cast<std::size_t>(i - 1)]->hasMask();
        if (row->indentLevel() < level) {
            return result;
        }
        if (row->indentLevel() > level && row->hasMask()) {
            // The top of a sibling mask's masked rows: in front of that whole mask group.
            if (i >= 1 && seenUnmasked && !aboveIsMasked) {
                return i;
            }
            continue;
        }
        if (row->indentLevel() == level) {
            if (findLast) {
                const std::int64_t before = result;
                result = i;
                if (sameRow(row, constraint)) {
                    return before;
                }
            } else {
                if (sameRow(row, constraint)) {
                    return result;
                }
                if (i == 0) {
                    return 0;
                }
                if (movedIsMasked || !aboveIsMasked) {
                    return i;
                }
                result = i;
            }
        }
    }
    return result;
}

// Where a row at `from` with `level` goes when sent backward (away from row 0).
std::int64_t indexOfNextRow(const KELayerRowList& rows, const KELayerHierarchyModel& tree, std::int64_t from,
                            std::int64_t level, const KELayerRowModelRef& constraint, bool findLast) {
    const auto size = static_cast<std::int64_t>(rows.size());
    if (from + 1 >= size) {
        return KERowNotFound;
    }
    std::int64_t result = KERowNotFound;
    for (std::int64_t i = from + 1; i < size; ++i) {
        const KELayerRowModelRef& row = rows[static_cast<std::size_t>(i)];
        if (row->indentLevel() < level) {
            return result;
        }
        if (row->indentLevel() != level) {
            continue;
        }
        // The sibling's own rows below it: its sublayers with everything they hold.
        const KELayerHierarchyModelRef node = row->identifier() ? tree.find(row->identifier()) : nullptr;
        const std::int64_t below = node ? rowsOfList(node->sublayers()) : 0;
        if (!findLast) {
            return sameRow(row, constraint) ? KERowNotFound : i + below;
        }
        if (sameRow(row, constraint)) {
            return result;
        }
        result = i + below;
    }
    return result;
}

std::int64_t indexOfRow(const KELayerRowList& rows, const KELayerRowModelRef& row) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (sameRow(rows[i], row)) {
            return static_cast<std::int64_t>(i);
        }
    }
    return KERowNotFound;
}

} // namespace

// ---- The row value

KELayerRowModelRef KELayerRowModel::modelWithPatch(KEPatchModelRef patch, bool hasMask, bool isMask,
                                                   std::int64_t indentLevel, std::int64_t maskAncestorCount) {
    return std::make_shared<const KELayerRowModel>(Passkey{}, std::move(patch), hasMask, isMask, indentLevel,
                                                   maskAncestorCount);
}

KELayerRowModel::KELayerRowModel(Passkey, KEPatchModelRef patch, bool hasMask, bool isMask,
                                 std::int64_t indentLevel, std::int64_t maskAncestorCount)
    : identifier_(patch ? patch->identifier() : 0), patch_(std::move(patch)), indentLevel_(indentLevel),
      hasMask_(hasMask), isMask_(isMask), maskAncestorCount_(maskAncestorCount),
      enablePort_(patch_ ? patch_->findInputPortWithTag(kEnableTag) : nullptr) {}

bool KELayerRowModel::isEqualToRowModel(const KELayerRowModel& other) const {
    if (this == &other) {
        return true;
    }
    return identifier_ == other.identifier_ && KEPatchModel::isEqual(patch_, other.patch_) &&
           KEPortModel::isEqual(enablePort_, other.enablePort_) && indentLevel_ == other.indentLevel_ &&
           maskAncestorCount_ == other.maskAncestorCount_ && hasMask_ == other.hasMask_;
}

bool KELayerRowModel::isEqual(const KELayerRowModelRef& a, const KELayerRowModelRef& b) {
    if (a == b) {
        return true;
    }
    return a && b && a->isEqualToRowModel(*b);
}

std::string KELayerRowModel::description() const {
    const std::int64_t dashes = indentLevel_ + (hasMask_ ? 0 : 1) - (isMask_ ? 1 : 0);
    std::string marker(static_cast<std::size_t>(std::max<std::int64_t>(dashes, 0)), '-');
    if (hasMask_) {
        marker += "v";
    } else if (isMask_) {
        marker += "m";
    }
    return "<KELayerRowModel " + KEAddressText(this) + " " + marker + " " + std::to_string(identifier_) + ">";
}

std::string KELayerRowModel::describeRows(const KELayerRowList& rows) {
    std::string text = "(";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        text += (i ? ",\n    " : "\n    ") + (rows[i] ? rows[i]->description() : std::string("(null)"));
    }
    return text + "\n)";
}

// ---- Flattening

KELayerRowList
KELayerRowModel::rowModelsFromLayerHierarchy(const KELayerHierarchyModelRef& tree,
                                             const PatchesByIdentifier& patchesByIdentifier,
                                             const std::unordered_set<std::uint64_t>* expandedGroups) {
    KELayerRowList rows;
    if (!tree) {
        rows.push_back(modelWithPatch(nullptr, false, false, 0, 0));
        return rows;
    }
    std::unordered_set<std::uint64_t> expanded;
    if (expandedGroups) {
        expanded = *expandedGroups;
        expanded.insert(tree->identifier());
    }
    appendRows(rows, *tree, 0, 0, false, patchesByIdentifier, expandedGroups ? &expanded : nullptr);
    return rows;
}

// ---- Inserting rows

std::optional<KELayerRowList> KELayerRowModel::rowModelsToInsertRowModels(const KELayerRowList& newRows,
                                                                          std::int64_t index,
                                                                          std::int64_t indent, bool asMask,
                                                                          const KELayerRowList& shownRows,
                                                                          const KELayerRowList& allRows) {
    if (newRows.empty()) {
        return shownRows;
    }
    // Row 0, the root, always stays first.
    if (index < 1 || index > static_cast<std::int64_t>(shownRows.size())) {
        KELog("Cannot insert layer rows at index " + std::to_string(index));
        return std::nullopt;
    }
    const std::uint64_t anchor = shownRows[static_cast<std::size_t>(index - 1)]->identifier();
    const auto anchorRow =
        std::find_if(allRows.begin(), allRows.end(),
                     [anchor](const KELayerRowModelRef& row) { return row->identifier() == anchor; });
    if (anchorRow == allRows.end()) {
        return std::nullopt;
    }
    auto insertion = anchorRow + 1;
    while (insertion != allRows.end() && (*insertion)->indentLevelMinusOneIfMask() > indent) {
        ++insertion;
    }

    std::int64_t top = newRows.front()->indentLevel();
    for (const KELayerRowModelRef& row : newRows) {
        top = std::min(top, row->indentLevel());
    }
    if (asMask && std::any_of(newRows.begin(), newRows.end(), [top](const KELayerRowModelRef& row) {
            return row->indentLevel() == top && row->isMask();
        })) {
        KELog("Refusing to put a mask among the masked layers of another mask.");
        return std::nullopt;
    }
    const std::int64_t shift = indent - top + (asMask ? 1 : 0);
    KELayerRowList mapped;
    mapped.reserve(newRows.size());
    for (const KELayerRowModelRef& row : newRows) {
        mapped.push_back(modelWithPatch(row->patch(), row->indentLevel() == top ? asMask : row->hasMask(),
                                        row->isMask(), row->indentLevel() + shift, 0));
    }
    KELayerRowList result(allRows.begin(), insertion);
    result.insert(result.end(), mapped.begin(), mapped.end());
    result.insert(result.end(), insertion, allRows.end());
    KELog("mapped:\n" + describeRows(mapped));
    KELog("afterInsertion:\n" + describeRows(result));
    return result;
}

// ---- Rebuilding

KELayerHierarchyModelRef KELayerRowModel::layerHierarchyFromRowModels(const KELayerRowList& rows) {
    if (rows.empty()) {
        return nullptr;
    }
    KELayerHierarchyList sublayers;
    if (RowReader(rows).read(sublayers, 1, 1, false) == KERowNotFound) {
        return nullptr;
    }
    KELayerHierarchyModelRef tree = KELayerHierarchyModel::modelWithIdentifier(
        rows.front()->identifier(), std::move(sublayers), KELayerHierarchyList{});
    // Each row makes one node at most; a row that made none would leave its layer out of the tree.
    if (nodeCount(*tree) != static_cast<std::int64_t>(rows.size())) {
        KELog("Refusing a layer hierarchy that leaves out some of these models: " + describeRows(rows));
        return nullptr;
    }
    return tree;
}

std::int64_t KELayerRowModel::recursiveCountOfHierarchySublayers(const KELayerHierarchyModel& node) {
    std::int64_t count = 0;
    for (const KELayerHierarchyModelRef& child : node.sublayers()) {
        count += 1 + recursiveCountOfHierarchySublayers(*child);
    }
    return count;
}

std::int64_t KELayerRowModel::recursiveCountOfHierarchyMaskedLayers(const KELayerHierarchyModel& node) {
    std::int64_t count = 0;
    for (const KELayerHierarchyModelRef& child : node.maskedLayers()) {
        count += 1 + recursiveCountOfHierarchyMaskedLayers(*child);
    }
    return count;
}

// ---- Arranging

KELayerRowList KELayerRowModel::rowModelsByArrangingRowModels(const KELayerRowList& selectedRows,
                                                              KELayerArrangeOperation operation,
                                                              const KELayerRowList& allRows) {
    if (selectedRows.empty() || allRows.size() <= 1) {
        return allRows;
    }
    const KELayerHierarchyModelRef tree = layerHierarchyFromRowModels(allRows);
    if (!tree) {
        return allRows;
    }
    const bool forward = operation == KELayerArrangeOperation::BringToFront ||
                         operation == KELayerArrangeOperation::BringForward;
    KELayerRowList order = selectedRows;
    if (!forward) {
        std::reverse(order.begin(), order.end());
    }

    KELayerRowList work = allRows;
    std::map<std::int64_t, KELayerRowModelRef> stayed;
    KELayerRowModelRef constraint;
    bool changed = false;
    for (const KELayerRowModelRef& row : order) {
        if (!row || row->identifier() == 0) {
            continue;
        }
        const std::int64_t from = indexOfRow(work, row);
        if (from == 0 || from == KERowNotFound) {
            continue;
        }
        const std::int64_t level = row->indentLevel();
        std::int64_t target = KERowNotFound;
        switch (operation) {
        case KELayerArrangeOperation::BringToFront:
            target = indexOfPreviousRow(work, from, level, constraint, true);
            break;
        case KELayerArrangeOperation::BringForward:
            target = indexOfPreviousRow(work, from, level, constraint, false);
            break;
        case KELayerArrangeOperation::SendBackward:
            target = indexOfNextRow(work, *tree, from, level, constraint, false);
            break;
        case KELayerArrangeOperation::SendToBack:
            target = indexOfNextRow(work, *tree, from, level, constraint, true);
            break;
        }
        const auto size = static_cast<std::int64_t>(work.size());
        if (target == KERowNotFound || target < 0 || target >= size) {
            stayed[from] = row;
            continue;
        }
        const auto held = stayed.find(target);
        if (held != stayed.end() && sameRow(allRows[static_cast<std::size_t>(target)], held->second)) {
            stayed[from] = row;
            continue;
        }

        // The row moves with its block: the rows of what it masks above it and of what it holds below it.
        const KELayerHierarchyModelRef node = tree->find(row->identifier());
        const std::int64_t above = node ? rowsOfList(node->maskedLayers()) : 0;
        const std::int64_t length = node ? rowsOf(*node) : 1;
        const std::int64_t start = from - above;
        const std::int64_t insertAt = forward ? target : target - (length - 1);
        if (start < 1 || start + length > size || (target >= start && target < start + length) ||
            insertAt < 1 || insertAt > size - length) {
            stayed[from] = row;
            continue;
        }
        KELayerRowList block(work.begin() + start, work.begin() + start + length);
        work.erase(work.begin() + start, work.begin() + start + length);
        work.insert(work.begin() + insertAt, block.begin(), block.end());
        constraint = row;
        changed = true;
    }
    return changed ? work : allRows;
}

// ---- Inserting a tree next to the focus

KELayerHierarchyModelRef KELayerHierarchyModel::modelInsertingLayerHierarchy(
    const KELayerHierarchyModelRef& inserted, const KELayerHierarchyModelRef& target,
    const KEEditorFocus* focus, KELayerMergeAction mergeAction,
    const std::unordered_map<std::uint64_t, KEPatchModelRef>& patchesByIdentifier) {
    const KELayerRowList rows = KELayerRowModel::rowModelsFromLayerHierarchy(target, patchesByIdentifier);

    std::int64_t focused = -1;
    if (focus) {
        for (std::size_t i = 1; i < rows.size(); ++i) {
            if (rows[i]->identifier() != 0 && focus->containsPatch(rows[i]->identifier())) {
                focused = static_cast<std::int64_t>(i);
                break;
            }
        }
    }
    std::int64_t index = 1;
    std::int64_t level = 1;
    bool masked = false;
    if (focused > 0) {
        const KELayerRowModel& row = *rows[static_cast<std::size_t>(focused)];
        const auto rowAt = [&rows](std::int64_t i) -> const KELayerRowModel& {
            return *rows[static_cast<std::size_t>(i)];
        };
        if (row.hasMask()) {
            index = focused;
            level = row.indentLevelMinusOneIfMask();
            masked =
                !(mergeAction == KELayerMergeAction::WholeTree && inserted && inserted->identifier() != 0);
        } else if (mergeAction == KELayerMergeAction::SingleLayer) {
            index = focused;
            level = row.indentLevelMinusOneIfMask();
            const KELayerRowModel& above = rowAt(focused - 1);
            masked = above.hasMask() && above.indentLevelMinusOneIfMask() >= level;
        } else {
            std::int64_t at = focused;
            while (at - 1 >= 0 && rowAt(at - 1).hasMask() &&
                   rowAt(at - 1).indentLevelMinusOneIfMask() >= rowAt(at).indentLevelMinusOneIfMask()) {
                --at;
            }
            index = at;
            level = rowAt(at).indentLevelMinusOneIfMask();
        }
    }

    KELayerRowList newRows;
    for (const KELayerRowModelRef& row :
         KELayerRowModel::rowModelsFromLayerHierarchy(inserted, patchesByIdentifier)) {
        if (row->identifier() != 0) {
            newRows.push_back(row);
        }
    }
    const std::optional<KELayerRowList> result =
        KELayerRowModel::rowModelsToInsertRowModels(newRows, index, level, masked, rows, rows);
    return result ? KELayerRowModel::layerHierarchyFromRowModels(*result) : nullptr;
}
