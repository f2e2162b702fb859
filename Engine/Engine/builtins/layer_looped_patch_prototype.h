// LayerLoopedPatchPrototype: the base of the patch kinds that act on one layer, named by their "Layer"
// input (tag 100, a layer reference), and must act on every copy of it that a loop makes (the
// interaction and hover patches).
//
// Such a patch runs as many loop slices as the named layer has copies in the last render hierarchy,
// rather than as many as its own input loops ask for, so each copy gets its own slice index, outputs and
// persistent state. The hierarchy is the one built at the end of the previous frame, so the count
// trails the layer's loop by one frame. The class is abstract and never registered itself.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include <cstdint>

namespace kelvo::engine {

class LayerLoopedPatchPrototype : public PatchPrototype {
  public:
    // The loopCount of the first record whose id is the layer id held by the first input with tag 100
    // (read at slice 0). 1 without such a port, for layer id 0, or when no record carries the id.
    std::uint64_t loopCount(const Evaluator* evaluator, const EvalPatch& patch,
                            const RenderLayerHierarchy& hierarchy) override;
};

} // namespace kelvo::engine
