// What the renderer's tests share: hand-made render records, a resource source that serves files the test
// made, drawing a tree into an image, and comparison with the golden images in tests/golden/.
//
// A golden image is compared pixel by pixel: a pixel differs when one of its channels is more than
// kGoldenChannelTolerance away, and at most kGoldenDifferingShare of the pixels may differ (antialiasing
// and glyph edges move a little between library versions). A failing comparison writes what was drawn
// next to the test binary as <name>.actual.png. With KELVO_UPDATE_GOLDENS=1 in the environment the
// comparisons write the goldens instead; look at every rewritten image before committing it.

#pragma once

#include "Viewforge/image.h"
#include "Viewforge/layer_tree.h"
#include "Viewforge/media_store.h"
#include "Viewforge/painter.h"
#include "Viewforge/particles.h"

#include "Wire/renderer_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::viewforge::testing {

inline constexpr int kGoldenChannelTolerance = 24;
inline constexpr double kGoldenDifferingShare = 0.01;

// A plain layer record of the given kind, size and position with the default anchor and pivot.
engine::RenderLayerHierarchy layerNode(std::uint64_t id, engine::RenderLayerType type = engine::RenderLayerType::Layer,
                                       engine::FloatVec2 size = {100.0, 100.0}, engine::FloatVec2 position = {0.0, 0.0});

// A plain layer of that size and position filled with the colour.
engine::RenderLayerHierarchy rect(std::uint64_t id, engine::FloatVec2 size, engine::FloatVec2 position,
                                  engine::FloatVec4 colour);

std::shared_ptr<engine::RenderLayerHierarchy> screenWith(std::vector<engine::RenderLayerHierarchy> topLevel);

// Serves resources the test registered, with their bytes.
class FakeResources final : public KRResourceSource {
  public:
    void addImage(std::uint64_t id, std::vector<std::uint8_t> bytes, double scale = 1.0);
    void addVideo(std::uint64_t id, std::vector<std::uint8_t> bytes);
    std::optional<engine::WireGetResourceResponse> fetchResource(std::uint64_t resourceId) override;

    int fetches = 0;

  private:
    std::map<std::uint64_t, engine::WireGetResourceResponse> resources_;
};

// The bytes of a PNG file of the image.
std::vector<std::uint8_t> pngBytes(const KRImage& image);
// The bytes of a JPEG file of the image (quality 95), baseline or progressive (libjpeg's simple
// progression: ten scans for a colour image).
std::vector<std::uint8_t> jpegBytes(const KRImage& image, bool progressive = false);

// Draws the hierarchy on a screen of that size at that scale, after advancing particles `frames` times by
// a sixtieth of a second each.
KRImage draw(std::shared_ptr<const engine::RenderLayerHierarchy> hierarchy, KRSize screen, double scale,
             KRResourceSource* resources = nullptr, const KRPainter::Options& options = {}, int frames = 0);

// An opaque ARGB word.
constexpr std::uint32_t argb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return 0xFF000000u | static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 | blue;
}

// Whether every channel of the pixel is within `tolerance` of the colour.
::testing::AssertionResult pixelNear(const KRImage& image, int x, int y, std::uint32_t expected, int tolerance = 8);

// Compares with <folder>/<name>.png, by default Viewforge's tests/golden (see the file comment).
::testing::AssertionResult matchesGolden(const KRImage& image, const std::string& name);
::testing::AssertionResult matchesGolden(const KRImage& image, const std::string& folder, const std::string& name);

} // namespace kelvo::viewforge::testing
