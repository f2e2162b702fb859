// What the canvas reads of a state's renderer for snapping: its screen and its layers' bounding rectangles,
// in the screen's points. Shared by the parts of the canvas controller. Main thread only.

#pragma once

#include "Canvas/KECanvasSnapping.h"
#include "Model/KEGeometry.h"

#include "Viewforge/renderer.h"

#include <cstdint>
#include <span>

inline KERect canvasRectFrom(kelvo::viewforge::KRRect rect) {
    return {{rect.x, rect.y}, {rect.width, rect.height}};
}

class KECanvasRendererFrames final : public KECanvasLayerFrames {
  public:
    explicit KECanvasRendererFrames(const kelvo::viewforge::KRRenderer& renderer) : renderer_(renderer) {}
    KESize screenSize() const override {
        return {renderer_.screenSize().width, renderer_.screenSize().height};
    }
    KERect boundingRectForLayerPatch(std::uint64_t layer, std::uint64_t loopIndex) const override {
        return canvasRectFrom(renderer_.boundingRectForLayerPatch(layer, loopIndex));
    }
    KERect boundingRectForLayerPatches(std::span<const std::uint64_t> layers) const override {
        return canvasRectFrom(renderer_.boundingRectForLayerPatches(layers));
    }

  private:
    const kelvo::viewforge::KRRenderer& renderer_;
};
