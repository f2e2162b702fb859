// ShapeLayerPatch: a layer that draws a vector path (its "Shape" input) with a fill colour and a stroke.
//
// Passive like every layer patch: the render hierarchy reads its ports by tag. It has no anchor, size,
// rotation or pivot ports; the stroke ports (colour, width, start and end fractions, line cap) sit in the
// editor's category "Stroke".

#pragma once

#include "Engine/builtins/layer_patch.h"

namespace kelvo::engine {

// Builtin 7001, "builtin.layer.shape"; one record, "Shape Layer", whose identifier the registry fills in.
class ShapeLayerPatch : public LayerPatch {
  public:
    std::vector<Patch> prototypePatches() override;
};

} // namespace kelvo::engine
