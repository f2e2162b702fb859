// The canvas's logic for one drag step over a canvas state of 1,000 layers (a grid of 40 × 25 siblings at
// the top level, ten of them selected and moving), the goal being at most 1 ms per step:
// - BM_DragStep: the drag phase's verdict, the selection's centre snapped to the guides of the screen and
//   the 990 unselected siblings, then to the pixel grid, and the guides to show;
// - BM_MouseDownOnLayer: the mouse-down verdict on a layer of the 1,000 (which searches the root's layers);
// - BM_StaticGuides: only the container's and siblings' guides, the largest part of a step.

#include "Canvas/KECanvasSelection.h"
#include "Canvas/KECanvasSnapping.h"

#include "Model/KELayerHierarchyModel.h"
#include "Model/KEPatchModel.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

namespace {

constexpr int kColumns = 40;
constexpr int kRows = 25; // 1,000 layers
constexpr int kSelectedCount = 10;

std::uint64_t layerIdentifier(int index) {
    return 1000 + static_cast<std::uint64_t>(index);
}

// The renderer's frames of the state: 30 × 30 layers every 40 points on a 1,600 × 1,000 screen.
class GridFrames final : public KECanvasLayerFrames {
  public:
    GridFrames() {
        for (int index = 0; index < kColumns * kRows; ++index) {
            rects_[layerIdentifier(index)] = {{40.0 * (index % kColumns), 40.0 * (index / kColumns)},
                                              {30, 30}};
        }
    }
    KESize screenSize() const override { return {1600, 1000}; }
    KERect boundingRectForLayerPatch(std::uint64_t layer, std::uint64_t) const override {
        const auto found = rects_.find(layer);
        return found == rects_.end() ? KERect{} : found->second;
    }
    KERect boundingRectForLayerPatches(std::span<const std::uint64_t> layers) const override {
        KERect result = KERect::null();
        for (const std::uint64_t layer : layers) {
            result = result.unionWith(boundingRectForLayerPatch(layer, 0));
        }
        return result.isNull() ? KERect{} : result;
    }

  private:
    std::unordered_map<std::uint64_t, KERect> rects_;
};

struct Scene {
    GridFrames frames;
    KEPatchModelRef root;
    KEIdentifierList selection;

    Scene() {
        KEPatchList layers;
        KELayerHierarchyList nodes;
        for (int index = 0; index < kColumns * kRows; ++index) {
            const std::uint64_t identifier = layerIdentifier(index);
            layers.push_back(KEPatchModel::modelWithIdentifier(identifier, 7000, "builtin.layer",
                                                               KEPatchType::Layer, "Layer", {}, {}, {},
                                                               nullptr, {}, nullptr));
            nodes.push_back(
                KELayerHierarchyModel::modelWithIdentifier(identifier, std::nullopt, std::nullopt));
        }
        root = KEPatchModel::modelWithIdentifier(
            1, 0, "", KEPatchType::Patch, "Root", {}, {}, layers,
            KELayerHierarchyModel::modelWithIdentifier(0, nodes, std::nullopt), {}, nullptr);
        for (int index = 0; index < kSelectedCount; ++index) {
            selection.push_back(layerIdentifier(500 + index));
        }
    }

    KECanvasSnapping::Inputs snappingInputs() const {
        KECanvasSnapping::Inputs inputs;
        inputs.renderer = &frames;
        inputs.layerHierarchy = root->layerHierarchy();
        inputs.selectedLayers = selection;
        inputs.selectedLayersWithPositionProperty = selection;
        inputs.dragMoving = true;
        inputs.screenScale = 2;
        return inputs;
    }
};

const Scene& scene() {
    static const Scene made;
    return made;
}

KECanvasHitTestChain chainFor(std::uint64_t layer) {
    return {kelvo::viewforge::KRHitResult{.layerId = layer}};
}

void BM_DragStep(benchmark::State& state) {
    const Scene& s = scene();
    KECanvasSelection selection = KECanvasSelection::newWithSelectionState(0, 0, 0, s.selection, 0, s.root);
    const KECanvasHitTestChain down[] = {chainFor(s.selection.front())};
    selection.selectionModelForState(0, down);
    const KECanvasSnapping snapping(s.snappingInputs());
    double translation = 0;
    for (auto _ : state) {
        translation += 0.37;
        const KECanvasSelectionModel verdict = selection.mouseDraggedSelectionModel();
        benchmark::DoNotOptimize(verdict);
        const KEPoint proposed{200 + translation, 500 + translation / 2};
        const KEPoint snapped =
            snapping.alignPositionWithPixelGrid(snapping.alignPositionWithGuides(proposed));
        benchmark::DoNotOptimize(snapped);
        const std::vector<KECanvasGuideModel> guides = snapping.visibleGuides();
        benchmark::DoNotOptimize(guides.data());
        if (translation > 400) {
            translation = 0;
        }
    }
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

void BM_MouseDownOnLayer(benchmark::State& state) {
    const Scene& s = scene();
    const KECanvasHitTestChain down[] = {chainFor(layerIdentifier(999))};
    for (auto _ : state) {
        KECanvasSelection selection =
            KECanvasSelection::newWithSelectionState(0, 0, 0, s.selection, 0, s.root);
        benchmark::DoNotOptimize(selection.selectionModelForState(0, down));
    }
}
BENCHMARK(BM_MouseDownOnLayer)->Unit(benchmark::kMicrosecond);

void BM_StaticGuides(benchmark::State& state) {
    const KECanvasSnapping snapping(scene().snappingInputs());
    for (auto _ : state) {
        const std::vector<KECanvasGuideModel> guides = snapping.staticLayerGuides();
        benchmark::DoNotOptimize(guides.data());
    }
}
BENCHMARK(BM_StaticGuides)->Unit(benchmark::kMicrosecond);

} // namespace
