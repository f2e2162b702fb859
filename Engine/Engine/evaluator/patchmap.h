// The patch map: every patch of one EvalPatch tree by patch id, root included. The evaluator uses it to
// find the patches of the previous graph (port-count changes) and to build the render hierarchy.
//
// It does not own the patches; the tree must outlive its use. A repeated id (a broken document) keeps the
// patch met first in pre-order.

#pragma once

#include "Engine/evaluator/id_index.h"

#include "Base/patch.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvo::engine {

class PatchMap {
  public:
    PatchMap() = default;

    // Adds the patch under its id unless the id is present. True when added.
    bool add(const EvalPatch& patch);

    // The patch of that id, or null.
    const EvalPatch* find(std::uint64_t patchId) const {
        const std::uint32_t at = index_.find(patchId);
        return at == IdIndex::npos ? nullptr : patches_[at];
    }
    bool contains(std::uint64_t patchId) const { return index_.contains(patchId); }

    // Points the root entry at `root`, a copy of the mapped root that shares its lists (so the rest of the
    // map is its tree too): a map kept with the copy need not be built again.
    void setRoot(const EvalPatch& root) {
        if (!patches_.empty() && patches_.front()->identifier == root.identifier) {
            patches_.front() = &root;
        }
    }

    void reserve(std::size_t count) {
        patches_.reserve(count);
        index_.reserve(count);
    }

    // In pre-order, root first.
    std::span<const EvalPatch* const> patches() const { return patches_; }
    std::size_t size() const { return patches_.size(); }
    bool empty() const { return patches_.empty(); }
    // How many patches the tree has, those whose id was already held included (mapPatches counts them).
    std::size_t treeSize() const { return treeSize_; }

  private:
    std::vector<const EvalPatch*> patches_;
    IdIndex index_;
    std::size_t treeSize_ = 0;
    friend void mapPatchesImpl(const EvalPatch& patch, PatchMap& patchMap);
};

// Every patch of the tree, pre-order, root first; `expected` is how many patches to make room for.
PatchMap mapPatches(const EvalPatch& patch, std::size_t expected = 0);

// Adds the patch and its whole subtree in pre-order.
void mapPatchesImpl(const EvalPatch& patch, PatchMap& patchMap);

} // namespace kelvo::engine
