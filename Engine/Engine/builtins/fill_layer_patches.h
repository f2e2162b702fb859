// Four passive layer kinds that add nothing to LayerPatch but their records: the colour fill, the
// gradient fill, the 3D model layer and the sublayer placeholder.
//
// The sublayer placeholder marks, inside a component, where the component instance's own sublayers go;
// the render hierarchy recognises it by its Builtin (7008). Model Layer and Sublayer Placeholder carry
// the library tag "hidden", which keeps them out of the editor's patch search.

#pragma once

#include "Engine/builtins/layer_patch.h"

namespace kelvo::engine {

// Builtin 7004, "builtin.layer.fill": "Color Fill" (Enable, Opacity, Color).
class FillLayerPatch : public LayerPatch {
  public:
    std::vector<Patch> prototypePatches() override;
};

// Builtin 7006, "builtin.layer.gradient": "Gradient Fill", a linear or radial gradient of two colours.
class GradientLayerPatch : public LayerPatch {
  public:
    std::vector<Patch> prototypePatches() override;
};

// Builtin 7003, "builtin.layer.model": "Model Layer", the geometry ports and a model resource.
class ModelLayerPatch : public LayerPatch {
  public:
    std::vector<Patch> prototypePatches() override;
};

// Builtin 7008, "builtin.layer.sublayerPlaceholder": the ports of the "Group" record.
class SublayerPlaceholderLayerPatch : public LayerPatch {
  public:
    std::vector<Patch> prototypePatches() override;
};

} // namespace kelvo::engine
