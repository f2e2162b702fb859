#include "Engine/builtins/layer_looped_patch_prototype.h"

#include "Engine/evaluator/evaluator.h"
#include "Wire/renderer_records.h"

#include "Base/unstructured.h"

#include <algorithm>
#include <vector>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kLayerPortTag = 100;

// The first node whose record has the id: a node, then its sublayers' subtrees in order, then its masked
// layers' subtrees. Iterative, since a hierarchy can be as deep as a document's layer tree.
const RenderLayerHierarchy* findRenderLayerMatching(const RenderLayerHierarchy& hierarchy,
                                                    std::uint64_t layerId) {
    std::vector<const RenderLayerHierarchy*> pending{&hierarchy};
    while (!pending.empty()) {
        const RenderLayerHierarchy* node = pending.back();
        pending.pop_back();
        if (node->layer.id == layerId) {
            return node;
        }
        for (auto it = node->maskedLayers.rbegin(); it != node->maskedLayers.rend(); ++it) {
            pending.push_back(&*it);
        }
        for (auto it = node->sublayers.rbegin(); it != node->sublayers.rend(); ++it) {
            pending.push_back(&*it);
        }
    }
    return nullptr;
}

} // namespace

std::uint64_t LayerLoopedPatchPrototype::loopCount(const Evaluator* evaluator, const EvalPatch& patch,
                                                   const RenderLayerHierarchy& hierarchy) {
    const auto port = std::find_if(patch.inputs.begin(), patch.inputs.end(),
                                   [](const EvalPort& input) { return input.tag == kLayerPortTag; });
    if (port == patch.inputs.end()) {
        return 1;
    }
    const std::uint64_t layerId = evaluator->valueForInPort(*port, 0).asUnstructured().asId();
    if (layerId == 0) {
        return 1;
    }
    const RenderLayerHierarchy* node = findRenderLayerMatching(hierarchy, layerId);
    return node != nullptr ? std::max<std::uint64_t>(node->layer.loopCount, 1) : 1;
}

} // namespace kelvo::engine
