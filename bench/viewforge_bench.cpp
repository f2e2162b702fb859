// The renderer's side of a frame: laying out and drawing 1,000 layers on a 375 × 667 point screen at scale
// 2 (750 × 1334 pixels). Each iteration is one frame as a renderer makes it after the layers arrived: the
// tree is laid out and drawn over the whole picture. Counter: frames per second.
//
// Scenes: 1,000 rectangles scattered over the screen, some turned; 1,000 stroked circles; 1,000 text
// labels; 1,000 mixed layers (rectangles, circles and labels, a tenth of them in half-transparent groups);
// 300 photographs scaled into their frames; twelve cards with soft shadows; and the layout alone. Besides,
// what the renderer works out after drawing a frame: where its picture differs from the one before.

#include "Viewforge/image.h"
#include "Viewforge/layer_tree.h"
#include "Viewforge/media_store.h"
#include "Viewforge/painter.h"
#include "Viewforge/particles.h"
#include "Viewforge/picture_damage.h"

#include "mixed_layers.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// One timed frame, a function of its own so that an instruction count can tell steady frames from the
// warm-up (valgrind --tool=callgrind --toggle-collect='*steadyFrame*').
[[gnu::noinline]] void steadyFrame(KRPainter& painter, KRMediaStore& media,
                                   const std::shared_ptr<const RenderLayerHierarchy>& hierarchy,
                                   KRImage& image, const KRPainter::Options& options) {
    const KRLayerTree tree(hierarchy, kScreen);
    painter.paint(tree, image, options);
    media.endFrame();
    benchmark::DoNotOptimize(image.data());
}

void drawFrames(benchmark::State& state, const std::shared_ptr<const RenderLayerHierarchy>& hierarchy,
                KRResourceSource* resources = nullptr) {
    KRMediaStore media(resources);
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
        steadyFrame(painter, media, hierarchy, image, options);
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

// One 512 × 512 photograph, served as a PNG file.
class Photograph final : public KRResourceSource {
  public:
    Photograph() {
        KRImage image(512, 512);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                image.setPixel(x, y, 0xFF000000u | static_cast<std::uint32_t>(x / 2) << 16 |
                                         static_cast<std::uint32_t>(y / 2) << 8 | static_cast<std::uint32_t>((x ^ y) & 0xFF));
            }
        }
        const std::string path = (std::filesystem::temp_directory_path() / "viewforge_bench_photograph.png").string();
        if (KRWritePNG(image, path)) {
            std::abort();
        }
        std::ifstream file(path, std::ios::binary);
        png_.assign(std::istreambuf_iterator<char>(file), {});
        std::filesystem::remove(path);
    }

    std::optional<engine::WireGetResourceResponse> fetchResource(std::uint64_t resourceId) override {
        engine::WireGetResourceResponse resource;
        resource.type = engine::WireResourceType::Image;
        resource.resourceId = resourceId;
        resource.image.scale = 1.0;
        resource.image.file.data = png_;
        return resource;
    }

  private:
    std::vector<std::uint8_t> png_;
};

// 300 image layers showing the photograph scaled down into frames of 30 to 79 points, filled.
void BM_DrawImages(benchmark::State& state) {
    auto hierarchy = std::make_shared<RenderLayerHierarchy>();
    for (int i = 0; i < 300; ++i) {
        RenderLayerHierarchy node = rectangle(i);
        node.layer.resourceId = 1;
        node.layer.contentMode = engine::ContentMode::Fill;
        node.layer.size = {30.0 + i % 50, 30.0 + (i * 7) % 50};
        hierarchy->sublayers.push_back(std::move(node));
    }
    Photograph photograph;
    drawFrames(state, hierarchy, &photograph);
}
BENCHMARK(BM_DrawImages)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// Where the picture of a frame of N rectangles differs from the frame before, in which one of them stood
// elsewhere: every record is compared, each frame's records being new ones as the engine sends them. To
// set beside BM_DrawRectangles, a frame's drawing of 1,000 of them.
void BM_DamageOfOneMovedLayer(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto before = std::make_shared<RenderLayerHierarchy>();
    for (int i = 0; i < count; ++i) {
        before->sublayers.push_back(rectangle(i));
    }
    auto now = std::make_shared<RenderLayerHierarchy>(*before);
    now->sublayers[static_cast<std::size_t>(count / 2)].layer.position.x += 3.0;
    const KRLayerTree earlier(before, kScreen);
    const KRLayerTree later(now, kScreen);
    const int width = static_cast<int>(kScreen.width * kScale);
    const int height = static_cast<int>(kScreen.height * kScale);
    KRPictureDamage damage;
    for (auto _ : state) {
        std::optional<std::vector<KRPixelRect>> rects =
            damage.between(earlier, later, kScale, 0, width, height);
        benchmark::DoNotOptimize(rects);
    }
}
BENCHMARK(BM_DamageOfOneMovedLayer)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace kelvo::viewforge
