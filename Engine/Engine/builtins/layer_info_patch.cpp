#include "Engine/builtins/layer_info_patch.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/unstructured.h"
#include "Wire/renderer_records.h"

#include <optional>
#include <vector>

namespace kelvo::engine {

bool LayerInfoPatch::needsEvaluate(const State&) {
    return true;
}

void LayerInfoPatch::evaluate(State& state) {
    const std::uint64_t layerId = state.read(kLayerInfoLayerTag).asUnstructured().asId();
    const std::optional<RenderLayer> layer =
        layerId != 0 ? state.getLayerInfo(layerId) : std::optional<RenderLayer>();
    state.write(kLayerInfoEnabledTag, Value(layer.has_value()));
    state.write(kLayerInfoSizeTag, Value(layer ? layer->size : FloatVec2{0.0, 0.0}));
    state.write(kLayerInfoAnchorTag, Value(layer ? layer->anchor : FloatVec2{0.5, 0.5}));
    state.write(kLayerInfoScaleTag, Value(layer ? layer->scale : 1.0));
    state.write(kLayerInfoParentTag,
                Value(Unstructured(static_cast<unsigned long long>(layer ? layer->parentId : 0))));
}

Patch LayerInfoPatch::prototypePatch() {
    std::vector<Port> inputs{prototypePort(kLayerInfoLayerTag, "Layer", TypeUnstructured, SubtypeLayer,
                                           Value(Unstructured(0ULL)))};
    // Not in tag order.
    std::vector<Port> outputs{
        prototypePort(kLayerInfoEnabledTag, "Enabled", TypeBoolean, SubtypeNone, Value(true)),
        prototypePort(kLayerInfoSizeTag, "Size", TypeVec2, 2, Value(FloatVec2{0.0, 0.0})),
        prototypePort(kLayerInfoScaleTag, "Scale", TypeFloat, 6, Value(1.0)),
        prototypePort(kLayerInfoAnchorTag, "Anchor", TypeVec2, 5, Value(FloatVec2{0.5, 0.5})),
        prototypePort(kLayerInfoParentTag, "Parent", TypeUnstructured, SubtypeLayer,
                      Value(Unstructured(0ULL))),
    };
    return prototypeRecord("Layer Info", std::move(inputs), std::move(outputs));
}

} // namespace kelvo::engine
