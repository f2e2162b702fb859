// Parts of the canvas's logic for a drag step, alone, over stand-ins of the document and the renderer (the
// whole step a user makes, with the engine, the editor and the overlay, is canvas_drag_bench's):
// - BM_DragSnapping: a grid of 40 × 25 siblings at the top level, ten of them selected and moving: the drag
//   phase's verdict, the selection's centre snapped to the guides of the screen and the 990 unselected
//   siblings, then to the pixel grid, and the guides to show;
// - BM_MouseDownOnLayer: the mouse-down verdict on a layer of the 1,000 (which searches the root's layers);
// - BM_StaticGuides: only the container's and siblings' guides, the largest part of the snapping;
// - BM_DragSnappingOnLayerTree/N: the snapping and guides to show over the renderer's own layer tree of N
//   sibling layers (1,000, 2,000 and 4,000), each frame asked of it as the canvas asks its renderer (under
//   the renderer's lock), ten of them selected. Every step gets a freshly drawn tree (made outside the
//   timing, as the renderer makes it), so the snapping pays for indexing it.

#include "Canvas/KECanvasSelection.h"
#include "Canvas/KECanvasSnapping.h"

#include "Model/KELayerHierarchyModel.h"
#include "Model/KEPatchModel.h"

#include "Viewforge/layer_tree.h"
#include "Wire/renderer_records.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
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

void BM_DragSnapping(benchmark::State& state) {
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
BENCHMARK(BM_DragSnapping)->Unit(benchmark::kMicrosecond);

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

// The renderer's side of a drag step: the last frame's layer tree, read under a lock for every question.
class LayerTreeFrames final : public KECanvasLayerFrames {
  public:
    explicit LayerTreeFrames(std::shared_ptr<const kelvo::viewforge::KRLayerTree> tree) : tree_(std::move(tree)) {}
    // A new frame drawn.
    void setTree(std::shared_ptr<const kelvo::viewforge::KRLayerTree> tree) {
        std::lock_guard lock(mutex_);
        tree_ = std::move(tree);
    }
    KESize screenSize() const override { return {tree()->screenSize().width, tree()->screenSize().height}; }
    KERect boundingRectForLayerPatch(std::uint64_t layer, std::uint64_t loopIndex) const override {
        return rectOf(tree()->boundingRect(layer, loopIndex));
    }
    KERect boundingRectForLayerPatches(std::span<const std::uint64_t> layers) const override {
        return rectOf(tree()->boundingRect(layers));
    }

  private:
    std::shared_ptr<const kelvo::viewforge::KRLayerTree> tree() const {
        std::lock_guard lock(mutex_);
        return tree_;
    }
    static KERect rectOf(const std::optional<kelvo::viewforge::KRRect>& rect) {
        return rect ? KERect{{rect->x, rect->y}, {rect->width, rect->height}} : KERect{};
    }
    mutable std::mutex mutex_;
    std::shared_ptr<const kelvo::viewforge::KRLayerTree> tree_;
};

// N squares of 30 points every 40 points, 100 to a row, all siblings at the top level.
struct LayerTreeScene {
    std::shared_ptr<const kelvo::engine::RenderLayerHierarchy> hierarchy;
    std::unique_ptr<LayerTreeFrames> frames;
    KEPatchModelRef root;
    KEIdentifierList selection;

    explicit LayerTreeScene(int count) {
        auto layers = std::make_shared<kelvo::engine::RenderLayerHierarchy>();
        KELayerHierarchyList nodes;
        for (int index = 0; index < count; ++index) {
            const std::uint64_t identifier = layerIdentifier(index);
            kelvo::engine::RenderLayerHierarchy layer;
            layer.layer.id = identifier;
            layer.layer.loopCount = 1;
            layer.layer.size = {30.0, 30.0};
            layer.layer.position = {40.0 * (index % 100) - 2000.0, 40.0 * (index / 100) - 800.0, 0.0};
            layers->sublayers.push_back(std::move(layer));
            nodes.push_back(KELayerHierarchyModel::modelWithIdentifier(identifier, std::nullopt, std::nullopt));
        }
        hierarchy = layers;
        frames = std::make_unique<LayerTreeFrames>(drawnTree());
        root = KEPatchModel::modelWithIdentifier(1, 0, "", KEPatchType::Patch, "Root", {}, {}, {},
                                                 KELayerHierarchyModel::modelWithIdentifier(0, nodes, std::nullopt),
                                                 {}, nullptr);
        for (int index = 0; index < kSelectedCount; ++index) {
            selection.push_back(layerIdentifier(count / 2 + index));
        }
    }

    std::shared_ptr<const kelvo::viewforge::KRLayerTree> drawnTree() const {
        return std::make_shared<const kelvo::viewforge::KRLayerTree>(hierarchy, kelvo::viewforge::KRSize{4000.0, 1600.0});
    }
};

const LayerTreeScene& layerTreeScene(int count) {
    static std::map<int, std::unique_ptr<LayerTreeScene>> scenes;
    std::unique_ptr<LayerTreeScene>& scene = scenes[count];
    if (!scene) {
        scene = std::make_unique<LayerTreeScene>(count);
    }
    return *scene;
}

void BM_DragSnappingOnLayerTree(benchmark::State& state) {
    const LayerTreeScene& s = layerTreeScene(static_cast<int>(state.range(0)));
    KECanvasSnapping::Inputs inputs;
    inputs.renderer = s.frames.get();
    inputs.layerHierarchy = s.root->layerHierarchy();
    inputs.selectedLayers = s.selection;
    inputs.selectedLayersWithPositionProperty = s.selection;
    inputs.dragMoving = true;
    inputs.screenScale = 2;
    const KECanvasSnapping snapping(std::move(inputs));
    double translation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.frames->setTree(s.drawnTree());
        state.ResumeTiming();
        translation += 0.37;
        const KEPoint proposed{1000 + translation, 400 + translation / 2};
        const KEPoint snapped = snapping.alignPositionWithPixelGrid(snapping.alignPositionWithGuides(proposed));
        benchmark::DoNotOptimize(snapped);
        // After the renderer draws the moved layers: the guides to show.
        const std::vector<KECanvasGuideModel> guides = snapping.visibleGuides();
        benchmark::DoNotOptimize(guides.data());
        if (translation > 400) {
            translation = 0;
        }
    }
    state.counters["siblings"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_DragSnappingOnLayerTree)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

} // namespace
