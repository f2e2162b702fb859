#include "Engine/renderer/render_hierarchy.h"

namespace kelvo::engine {

// Placeholder until the layer and media kinds exist: no layers and nothing to play or capture.
RenderLayerHierarchy createRenderHierarchy(const Evaluator&, const EvalPatch&, const PatchMap&) {
    return RenderLayerHierarchy{};
}

RendererPatchInfo gatherRendererPatchInfo(const Evaluator&, const Patch&) {
    return RendererPatchInfo{};
}

} // namespace kelvo::engine
