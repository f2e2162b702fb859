#include "Engine/evaluator/patchmap.h"

#include <vector>

namespace kelvo::engine {

bool PatchMap::add(const EvalPatch& patch) {
    const auto at = static_cast<std::uint32_t>(patches_.size());
    if (index_.insert(patch.identifier, at) != at) {
        return false;
    }
    patches_.push_back(&patch);
    return true;
}

PatchMap mapPatches(const EvalPatch& patch, std::size_t expected) {
    PatchMap patchMap;
    patchMap.reserve(expected);
    mapPatchesImpl(patch, patchMap);
    return patchMap;
}

void mapPatchesImpl(const EvalPatch& patch, PatchMap& patchMap) {
    std::vector<const EvalPatch*> stack{&patch};
    while (!stack.empty()) {
        const EvalPatch* each = stack.back();
        stack.pop_back();
        patchMap.add(*each);
        ++patchMap.treeSize_;
        for (std::size_t i = each->subpatches.size(); i > 0; --i) {
            stack.push_back(&each->subpatches[i - 1]);
        }
    }
}

} // namespace kelvo::engine
