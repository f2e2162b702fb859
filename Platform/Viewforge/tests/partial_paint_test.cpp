// A renderer repaints only what changed since the picture it draws into: frame after frame of random
// edits to random trees, every picture it puts out must be, byte for byte, what a painter that paints the
// whole picture draws of the same tree after the same frames (and close to what a new painter draws).

#include "Viewforge/renderer.h"

#include "Viewforge/engine_bridge.h"
#include "Viewforge/image.h"

#include "Base/path.h"
#include "letterset_test_fonts.h"
#include "render_test_support.h"
#include "scripted_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kelvo::viewforge {
namespace {

using engine::FloatVec4;
using engine::RenderLayerHierarchy;
using engine::RenderLayerType;

constexpr KRSize kPartialScreen{160.0, 120.0};
constexpr std::uint64_t kPartialImage = 900;
// Drawing a layer anew or from what a painter kept of it may round a channel differently (more where
// half-transparent colours are blended twice).
constexpr int kPartialRounding = 12;

testing::FakeResources& partialPictures() {
    static testing::FakeResources* resources = [] {
        auto* made = new testing::FakeResources;
        KRImage squares(24, 16);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 24; ++x) {
                squares.setPixel(x, y,
                                 ((x / 4 + y / 4) % 2 == 0) ? testing::argb(240, 60, 60)
                                                            : testing::argb(40, 40, 200));
            }
        }
        made->addImage(kPartialImage, testing::pngBytes(squares));
        return made;
    }();
    return *resources;
}

// Random layers and random edits of them.
class RandomScenes {
  public:
    // With `dragsOnly`, every edit moves a layer.
    explicit RandomScenes(unsigned seed, bool dragsOnly = false) : random_(seed), dragsOnly_(dragsOnly) {}

    RenderLayerHierarchy scene(int layers) {
        RenderLayerHierarchy root;
        for (int i = 0; i < layers; ++i) {
            root.sublayers.push_back(layer(0));
        }
        return root;
    }

    // One edit of a layer of the tree (or of the tree's list of layers); what it did, for the trace.
    std::string edit(RenderLayerHierarchy& root) {
        std::vector<RenderLayerHierarchy*> all;
        collect(root, all);
        RenderLayerHierarchy& node = *all[pick(all.size())];
        engine::RenderLayer& layer = node.layer;
        std::ostringstream said;
        said << "layer " << layer.id << ": ";
        switch (dragsOnly_ ? 0 : pick(13)) {
        case 0:
        case 1:
        case 2: // the drag
            layer.position.x += between(-9.0, 9.0);
            layer.position.y += between(-7.0, 7.0);
            said << "moved";
            break;
        case 3:
            layer.size = {between(2.0, 70.0), between(2.0, 50.0)};
            said << "resized";
            break;
        case 4:
            layer.backgroundColor = colour();
            layer.foregroundColor = colour();
            said << "recoloured";
            break;
        case 5:
            node.sublayers.push_back(this->layer(2));
            said << "given a sublayer";
            break;
        case 6:
            if (!node.sublayers.empty()) {
                node.sublayers.erase(node.sublayers.begin() +
                                     static_cast<std::ptrdiff_t>(pick(node.sublayers.size())));
                said << "lost a sublayer";
            }
            break;
        case 7:
            if (node.sublayers.size() > 1) {
                std::swap(node.sublayers.front(), node.sublayers.back());
                said << "reordered";
            }
            break;
        case 8:
            layer.rotation.z = chance(0.5) ? 0.0 : between(-60.0, 60.0);
            said << "turned";
            break;
        case 9:
            layer.opacity = chance(0.5) ? 1.0 : between(0.2, 0.9);
            said << "opacity";
            break;
        case 10:
            if (layer.text) {
                layer.text->text = chance(0.5) ? "Lattix" : "A longer line that wraps";
                said << "retyped";
            } else {
                layer.scale = between(0.6, 1.4);
                said << "scaled";
            }
            break;
        case 11:
            // Shadows and masks come and go: while there are any, the renderer paints whole pictures.
            if (std::ranges::any_of(all, [](const RenderLayerHierarchy* each) {
                    return each->layer.shadow || !each->maskedLayers.empty();
                })) {
                plain(root);
                said << "shadows and masks gone";
            } else if (&node == &root) {
                said << "left alone";
            } else if (chance(0.5)) {
                layer.shadow = engine::ShadowSettings{0.6, 2.0, {1.5, 2.0}, {0.0, 0.0, 0.0, 1.0}};
                said << "shadow";
            } else {
                node.maskedLayers.push_back(this->layer(2));
                said << "masks";
            }
            break;
        default:
            said << "left alone";
            break;
        }
        return said.str();
    }

    std::size_t pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
    double between(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random_);
    }

  private:
    FloatVec4 colour() {
        return {between(0.0, 1.0), between(0.0, 1.0), between(0.0, 1.0),
                chance(0.7) ? 1.0 : between(0.3, 1.0)};
    }

    RenderLayerHierarchy layer(int depth) {
        const double width = between(4.0, 60.0);
        const double height = between(4.0, 40.0);
        RenderLayerHierarchy node = testing::layerNode(
            ++lastId_, RenderLayerType::Layer, {width, height},
            {between(-10.0, kPartialScreen.width + 10.0), between(-10.0, kPartialScreen.height + 10.0)});
        engine::RenderLayer& layer = node.layer;
        layer.backgroundColor = colour();
        switch (pick(6)) {
        case 0:   // an oval
        case 1: { // a rounded rectangle, or one with cut corners
            layer.type = RenderLayerType::Shape;
            engine::PathBuilder path;
            if (chance(0.5)) {
                path.ellipse({0.0, 0.0}, {width / 2.0, height / 2.0});
            } else if (chance(0.5)) {
                path.roundRect({-width / 2.0, -height / 2.0}, {width, height}, between(1.0, 10.0));
            } else {
                path.hexaRect({-width / 2.0, -height / 2.0}, {width, height}, between(0.5, 3.0));
            }
            layer.path = path.build();
            layer.foregroundColor = colour();
            layer.backgroundColor = chance(0.5) ? FloatVec4{0.0, 0.0, 0.0, 0.0} : colour();
            if (chance(0.6)) {
                engine::StrokeSettings stroke;
                stroke.color = colour();
                stroke.width = between(0.5, 8.0);
                stroke.end = 1.0;
                layer.stroke = stroke;
            }
            break;
        }
        case 2: { // text
            layer.type = RenderLayerType::Text;
            engine::TextSettings text;
            text.text = chance(0.5) ? "Loft" : "Two words";
            text.fontSize = between(8.0, 18.0);
            layer.text = text;
            layer.foregroundColor = colour();
            break;
        }
        case 3: // a picture
            layer.resourceId = kPartialImage;
            layer.contentMode = chance(0.5) ? engine::ContentMode::Fill : engine::ContentMode::Fit;
            break;
        default: // a plain rectangle
            break;
        }
        if (chance(0.2)) {
            layer.rotation.z = between(-45.0, 45.0);
        }
        if (chance(0.15)) {
            layer.opacity = between(0.3, 0.9);
        }
        if (depth < 2 && chance(0.25)) {
            for (std::size_t i = 0, count = 1 + pick(3); i < count; ++i) {
                node.sublayers.push_back(this->layer(depth + 1));
            }
        }
        return node;
    }

    static void plain(RenderLayerHierarchy& node) {
        node.layer.shadow.reset();
        node.maskedLayers.clear();
        for (RenderLayerHierarchy& child : node.sublayers) {
            plain(child);
        }
    }

    static void collect(RenderLayerHierarchy& node, std::vector<RenderLayerHierarchy*>& into) {
        into.push_back(&node);
        for (RenderLayerHierarchy& child : node.sublayers) {
            collect(child, into);
        }
        for (RenderLayerHierarchy& masked : node.maskedLayers) {
            collect(masked, into);
        }
    }

    std::mt19937 random_;
    bool dragsOnly_ = false;
    std::uint64_t lastId_ = 0;
};

// Whether the two images have the same bytes in every pixel; else where they first differ.
::testing::AssertionResult sameBytesAs(const KRImage& actual, const KRImage& expected) {
    if (actual.width() != expected.width() || actual.height() != expected.height()) {
        return ::testing::AssertionFailure() << "sizes differ";
    }
    int differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y)) {
                if (differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    }
    if (differing > 0) {
        return ::testing::AssertionFailure()
               << differing << " pixels differ, the first at (" << firstX << ", " << firstY
               << "): " << std::hex << actual.pixel(firstX, firstY) << " for "
               << expected.pixel(firstX, firstY);
    }
    return ::testing::AssertionSuccess();
}

int largestChannelDifference(const KRImage& a, const KRImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            for (int shift = 0; shift < 32; shift += 8) {
                most = std::max(most, std::abs(static_cast<int>((a.pixel(x, y) >> shift) & 0xFF) -
                                               static_cast<int>((b.pixel(x, y) >> shift) & 0xFF)));
            }
        }
    }
    return most;
}

// The renderer's real frames against a painter that paints every frame whole, fed the renderer's own
// trees: after each frame, the same bytes. The painter keeps what it drew for later frames, as the
// renderer's does, so it stands for what the renderer would draw without repainting part of a picture.
TEST(KRRendererPartialPaint, RandomEditsRepaintExactlyWhatAWholePaintDraws) {
    letterset::testing::useTestFonts();
    struct Run {
        unsigned seed;
        int layers;
        int frames;
        bool dragsOnly = false;
    };
    std::vector<Run> runs;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        runs.push_back({seed, 12 + static_cast<int>(seed) * 4, 100});
    }
    // More layers than a paint makes kept pictures of: they are made over several frames, wherever the
    // frames' changes lie.
    runs.push_back({9, 260, 8, true});
    int told = 0; // frames whose picture said where it changed: drawn within a region where it could
    int drawnFrames = 0;
    for (const Run& run : runs) {
        const unsigned seed = run.seed;
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomScenes scenes(seed, run.dragsOnly);
        testing::ScriptedEngine engine;
        engine.resources = &partialPictures();
        RenderLayerHierarchy scene = scenes.scene(run.layers);
        engine.scene = scene;
        std::unique_ptr<KRRenderer> renderer = KRRenderer::rendererWithType(
            "any", std::make_shared<KRRendererEngineBridge>(engine.rendererEnd, nullptr));
        renderer->setScreenSize(kPartialScreen);
        double scale = 2.0;
        renderer->setScreenScale(scale);
        renderer->setCalloutLayer(seed % 2 == 0 ? 3 : 0);

        KRMediaStore media(&partialPictures());
        KRParticleSystems particles;
        KRPainter whole(media, particles);
        std::uint64_t pictureNumber = 0;
        std::shared_ptr<const KRImage> held; // a reader holding a picture now and then
        for (int frame = 0; frame < run.frames; ++frame) {
            std::string what = "frame " + std::to_string(frame);
            if (frame > 0) {
                for (std::size_t edits = scenes.pick(3); edits > 0; --edits) {
                    what += ", " + scenes.edit(scene);
                }
                if (scenes.chance(0.04)) {
                    scale = scale == 2.0 ? 1.5 : 2.0;
                    renderer->setScreenScale(scale);
                    what += ", scale " + std::to_string(scale);
                }
                engine.scene = scene;
            }
            SCOPED_TRACE(what);
            renderer->renderFrame();
            const KRRendererPicture picture = renderer->outputPicture();
            held = scenes.chance(0.05) ? picture.image : nullptr;
            if (picture.number == pictureNumber) {
                continue; // the picture out repeats
            }
            ++drawnFrames;
            told += picture.changed != nullptr && picture.changedSince == pictureNumber ? 1 : 0;
            pictureNumber = picture.number;

            const std::shared_ptr<const KRLayerTree> tree = renderer->lastTree();
            KRImage expected(picture.image->width(), picture.image->height());
            KRPainter::Options options;
            options.scale = scale;
            options.calloutLayer = seed % 2 == 0 ? 3 : 0;
            whole.paint(*tree, expected, options);
            media.endFrame();
            ASSERT_TRUE(sameBytesAs(*picture.image, expected));
            const KRImage fresh =
                testing::draw(std::make_shared<const RenderLayerHierarchy>(tree->hierarchy()), kPartialScreen,
                              scale, &partialPictures(), options);
            ASSERT_LE(largestChannelDifference(*picture.image, fresh), kPartialRounding);
        }
    }
    // Most frames were drawn from what changed (frames with shadows or masks, new layers, another scale
    // are painted whole).
    EXPECT_GT(told, drawnFrames / 3);
}

} // namespace
} // namespace kelvo::viewforge
