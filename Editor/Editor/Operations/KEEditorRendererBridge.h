// KEEditorRendererBridge: the live viewer as the editing operations see it: where a layer is rendered and
// how a rectangle reads in a layer's own space. The viewer implements it; it may be absent (no viewer),
// and a viewer without a renderer answers the zero rectangle.

#pragma once

#include "Model/KEGeometry.h"

#include <cstdint>

class KEEditorRendererBridge {
  public:
    virtual ~KEEditorRendererBridge() = default;

    // The rectangle of the layer's rendered output (its first loop instance), in the viewer's points.
    virtual KERect boundingRectOfLayerPatch(std::uint64_t layerPatch) const = 0;
    // `rect` converted into the coordinate space of one instance of the layer.
    virtual KERect convertRectToLayerPatch(const KERect& rect, std::uint64_t layerPatch,
                                           std::uint64_t loopIndex) const = 0;
};
