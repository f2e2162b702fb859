// The renderer's side of a frame: laying out and drawing 1,000 layers on a 375 × 667 point screen at scale
// 2 (750 × 1334 pixels). Each iteration is one frame as a renderer makes it after the layers arrived: the
// tree is laid out and drawn over the whole picture. Counter: frames per second.
//
// Scenes: 1,000 rectangles scattered over the screen, some turned; 1,000 stroked circles; 1,000 text
// labels; 1,000 mixed layers (rectangles, circles and labels, a tenth of them in half-transparent groups);
// twelve cards with soft shadows; and the layout alone.

#include "Viewforge/image.h"
#include "Viewforge/layer_tree.h"
#include "Viewforge/media_store.h"
#include "Viewforge/painter.h"
#include "Viewforge/particles.h"

#include "mixed_layers.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace kelvo::viewforge {
namespace {

using engine::RenderLayerHierarchy;

constexpr KRSize kScreen{bench::kScreenWidth, bench::kScreenHeight};
constexpr double kScale = bench::kScale;
using bench::allOf;
using bench::label;
using bench::mixed;
using bench::rectangle;
using bench::shapeLayer;

void drawFrames(benchmark::State& state, const std::shared_ptr<const RenderLayerHierarchy>& hierarchy) {
    KRMediaStore media(nullptr);
    KRParticleSystems particles;
    KRPainter painter(media, particles);
    KRImage image(static_cast<int>(kScreen.width * kScale), static_cast<int>(kScreen.height * kScale));
    KRPainter::Options options;
    options.scale = kScale;
    // The steady state: the painter keeps what it drew of layers that stayed the same, a hundred layers a
    // frame.
    for (int warm = 0; warm < 2 + bench::kLayers / 100; ++warm) {
        painter.paint(KRLayerTree(hierarchy, kScreen), image, options);
        media.endFrame();
    }
    for (auto _ : state) {
        const KRLayerTree tree(hierarchy, kScreen);
        painter.paint(tree, image, options);
        media.endFrame();
        benchmark::DoNotOptimize(image.data());
    }
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}

void BM_DrawRectangles(benchmark::State& state) {
    drawFrames(state, allOf(rectangle));
}
BENCHMARK(BM_DrawRectangles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawShapes(benchmark::State& state) {
    drawFrames(state, allOf(shapeLayer));
}
BENCHMARK(BM_DrawShapes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawTexts(benchmark::State& state) {
    drawFrames(state, allOf(label));
}
BENCHMARK(BM_DrawTexts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawMixedLayers(benchmark::State& state) {
    drawFrames(state, mixed());
}
BENCHMARK(BM_DrawMixedLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

// Twelve cards with soft shadows, the picture of a settings screen: each shadow is the card's silhouette
// blurred.
void BM_DrawShadowedCards(benchmark::State& state) {
    auto hierarchy = std::make_shared<RenderLayerHierarchy>();
    for (int i = 0; i < 12; ++i) {
        RenderLayerHierarchy card = rectangle(i);
        card.layer.position = {(i % 2 == 0 ? -90.0 : 90.0), -280.0 + 50.0 * (i / 2), 0.0};
        card.layer.size = {160.0, 80.0};
        card.layer.rotation = {};
        card.layer.shadow = engine::ShadowSettings{0.5, 8.0, {0.0, 4.0}, {0.0, 0.0, 0.0, 1.0}};
        hierarchy->sublayers.push_back(std::move(card));
    }
    drawFrames(state, hierarchy);
}
BENCHMARK(BM_DrawShadowedCards)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayOutMixedLayers(benchmark::State& state) {
    const std::shared_ptr<const RenderLayerHierarchy> hierarchy = mixed();
    for (auto _ : state) {
        const KRLayerTree tree(hierarchy, kScreen);
        benchmark::DoNotOptimize(tree.nodes().data());
    }
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LayOutMixedLayers)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace kelvo::viewforge
