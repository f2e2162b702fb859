// The renderer's side of a frame: laying out and drawing 1,000 layers on a 375 × 667 point screen at scale
// 2 (750 × 1334 pixels). Each iteration is one frame as a renderer makes it after the layers arrived: the
// tree is laid out and drawn over the whole picture. Counter: frames per second.
//
// Scenes: 1,000 rectangles scattered over the screen, some turned; 1,000 stroked circles; 1,000 text
// labels; 1,000 mixed layers (rectangles, circles and labels, a tenth of them in half-transparent groups);
// and the layout alone.

#include "Viewforge/image.h"
#include "Viewforge/layer_tree.h"
#include "Viewforge/media_store.h"
#include "Viewforge/painter.h"
#include "Viewforge/particles.h"

#include "Base/path.h"
#include "Wire/renderer_records.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace kelvo::viewforge {
namespace {

using engine::RenderLayerHierarchy;
using engine::RenderLayerType;

constexpr int kLayers = 1000;
constexpr KRSize kScreen{375.0, 667.0};
constexpr double kScale = 2.0;

// A scattering that repeats exactly: the i-th of n points over the screen.
engine::FloatVec3 spot(int i) {
    return {static_cast<double>((i * 97) % 335) - 167.0, static_cast<double>((i * 53) % 627) - 313.0, 0.0};
}

engine::FloatVec4 colour(int i) {
    return {0.2 + 0.6 * ((i * 7) % 10) / 10.0, 0.2 + 0.6 * ((i * 3) % 10) / 10.0, 0.2 + 0.6 * (i % 10) / 10.0, 1.0};
}

RenderLayerHierarchy rectangle(int i) {
    RenderLayerHierarchy node;
    node.layer.id = static_cast<std::uint64_t>(i + 1);
    node.layer.loopCount = 1;
    node.layer.position = spot(i);
    node.layer.size = {40.0, 24.0};
    node.layer.backgroundColor = colour(i);
    if (i % 5 == 0) {
        node.layer.rotation.z = 15.0 * (i % 7);
    }
    return node;
}

RenderLayerHierarchy shapeLayer(int i) {
    RenderLayerHierarchy node = rectangle(i);
    node.layer.type = RenderLayerType::Shape;
    engine::PathBuilder builder;
    builder.circle({0.0, 0.0}, 14.0);
    node.layer.path = builder.build();
    node.layer.foregroundColor = colour(i + 3);
    engine::StrokeSettings stroke;
    stroke.color = {1.0, 1.0, 1.0, 1.0};
    stroke.width = 2.0;
    stroke.end = 1.0;
    node.layer.stroke = stroke;
    return node;
}

RenderLayerHierarchy label(int i) {
    RenderLayerHierarchy node = rectangle(i);
    node.layer.type = RenderLayerType::Text;
    node.layer.backgroundColor = {0.0, 0.0, 0.0, 0.0};
    node.layer.size = {80.0, 20.0};
    node.layer.foregroundColor = {1.0, 1.0, 1.0, 1.0};
    engine::TextSettings text;
    text.text = "Label " + std::to_string(i);
    text.fontSize = 13.0;
    node.layer.text = text;
    return node;
}

// 1,000 layers made by one of the makers above.
std::shared_ptr<const RenderLayerHierarchy> allOf(RenderLayerHierarchy (*make)(int)) {
    auto root = std::make_shared<RenderLayerHierarchy>();
    for (int i = 0; i < kLayers; ++i) {
        root->sublayers.push_back(make(i));
    }
    return root;
}

std::shared_ptr<const RenderLayerHierarchy> mixed() {
    auto root = std::make_shared<RenderLayerHierarchy>();
    int made = 0;
    while (made < kLayers) {
        if (made % 100 == 0) {
            // A half-transparent group of nine layers.
            RenderLayerHierarchy group = rectangle(made);
            group.layer.size = {120.0, 120.0};
            group.layer.opacity = 0.5;
            ++made;
            for (int child = 0; child < 9 && made < kLayers; ++child, ++made) {
                RenderLayerHierarchy inner = rectangle(made);
                inner.layer.position = {(child % 3) * 40.0 - 40.0, (child / 3) * 40.0 - 40.0, 0.0};
                group.sublayers.push_back(inner);
            }
            root->sublayers.push_back(group);
            continue;
        }
        switch (made % 3) {
        case 0:
            root->sublayers.push_back(rectangle(made));
            break;
        case 1:
            root->sublayers.push_back(shapeLayer(made));
            break;
        default:
            root->sublayers.push_back(label(made));
            break;
        }
        ++made;
    }
    return root;
}

void drawFrames(benchmark::State& state, const std::shared_ptr<const RenderLayerHierarchy>& hierarchy) {
    KRMediaStore media(nullptr);
    KRParticleSystems particles;
    KRPainter painter(media, particles);
    KRImage image(static_cast<int>(kScreen.width * kScale), static_cast<int>(kScreen.height * kScale));
    KRPainter::Options options;
    options.scale = kScale;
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
