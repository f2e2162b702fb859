// What the canvas reads of a state's renderer for snapping: its screen and its layers' bounding rectangles,
// in the screen's points. Shared by the parts of the canvas controller. Main thread only.

#pragma once

#include "Canvas/KECanvasSnapping.h"
#include "Model/KEGeometry.h"

#include "Viewforge/renderer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

inline KERect canvasRectFrom(kelvo::viewforge::KRRect rect) {
    return {{rect.x, rect.y}, {rect.width, rect.height}};
}

// Reads the frame the renderer drew last, taken once: a drag step asks for thousands of rectangles.
class KECanvasRendererFrames final : public KECanvasLayerFrames {
  public:
    explicit KECanvasRendererFrames(const kelvo::viewforge::KRRenderer& renderer)
        : tree_(renderer.lastTree()), screen_{renderer.screenSize().width, renderer.screenSize().height} {}
    KESize screenSize() const override { return screen_; }
    KERect boundingRectForLayerPatch(std::uint64_t layer, std::uint64_t loopIndex) const override {
        return canvasRectFrom(tree_->boundingRect(layer, loopIndex).value_or(kelvo::viewforge::KRRect{}));
    }
    KERect boundingRectForLayerPatches(std::span<const std::uint64_t> layers) const override {
        return canvasRectFrom(tree_->boundingRect(layers).value_or(kelvo::viewforge::KRRect{}));
    }
    // The places are the tree's nodes.
    std::vector<KERect> boundingRectsForLayerPatches(std::span<const std::uint64_t> layers,
                                                     std::uint64_t loopIndex,
                                                     std::vector<std::int32_t>& places) const override {
        std::vector<KERect> rects;
        rects.reserve(layers.size());
        for (const std::optional<kelvo::viewforge::KRRect>& rect :
             tree_->boundingRects(layers, loopIndex, places)) {
            rects.push_back(canvasRectFrom(rect.value_or(kelvo::viewforge::KRRect{})));
        }
        return rects;
    }
    std::shared_ptr<const void> snapshot() const override { return tree_; }
    // The renderer notes what each frame moved since the frame before.
    std::uint64_t serial() const override { return tree_->serial(); }
    bool placesUnmovedSince(std::uint64_t earlier, std::span<const std::int32_t> places) const override {
        return tree_->nodesPlacedAsIn(earlier, places);
    }

  private:
    std::shared_ptr<const kelvo::viewforge::KRLayerTree> tree_;
    KESize screen_;
};
