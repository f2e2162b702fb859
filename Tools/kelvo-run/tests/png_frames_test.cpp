// `--png` as kelvo-run runs it: the example composition stepped by the tester and drawn by the attached
// renderer, frame by frame.

#include "png_frames.h"

#include "render_test_support.h"

#include "Wire/message_channel.h"

#include "Engine/tester/comp_tester.h"
#include "Viewforge/engine_bridge.h"
#include "Viewforge/image.h"
#include "Viewforge/renderer.h"

#include "letterset_test_fonts.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace kelvo::run {
namespace {

namespace fs = std::filesystem;
using viewforge::KRHitResult;
using viewforge::KRRect;

class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "png-frames-test-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

std::optional<viewforge::KRImage> readPicture(const std::string& file) {
    std::ifstream stream(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    return viewforge::KRDecodeImage(bytes);
}

TEST(PngFrames, DrawsEveryFrameOfTheExampleWithItsLayersWhereTheyStand) {
    letterset::testing::useTestFonts();
    TemporaryFolder folder;
    PngFrames png;
    ASSERT_EQ(png.open((folder.path() / "frames").string(), 375.0, 667.0, 1.0), std::nullopt);

    engine::CompTester::Options options;
    options.path = (kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "layer_geometry").string();
    options.frameCount = 31;
    options.keepRenderHistory = false;
    options.rendererChannels = {png.channel()};
    std::optional<std::string> error;
    options.onFrame = [&](std::uint64_t frame) {
        if (!error) {
            error = png.writeFrame(frame);
        }
    };
    engine::CompTester tester(options);
    tester.run();
    ASSERT_FALSE(tester.loadError());
    EXPECT_EQ(error, std::nullopt);

    for (std::uint64_t frame = 0; frame < 31; ++frame) {
        EXPECT_TRUE(fs::exists(png.fileFor(frame))) << png.fileFor(frame);
    }
    const std::optional<viewforge::KRImage> last = readPicture(png.fileFor(30));
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->width(), 375);
    EXPECT_EQ(last->height(), 667);
    EXPECT_TRUE(viewforge::testing::matchesGolden(
        *last, kelvo::testing::sourcePath(KELVO_RUN_GOLDEN_DIR).string(), "layer_geometry_frame30"));

    // The renderer's geometry of the last frame: anchors place the frames, and hits find the layers.
    const viewforge::KRRenderer& renderer = png.renderer();
    EXPECT_EQ(renderer.boundingRectForLayerPatch(11, 0), (KRRect{127.5, 273.5, 120.0, 120.0}));
    EXPECT_EQ(renderer.boundingRectForLayerPatch(12, 0), (KRRect{16.0, 16.0, 100.0, 60.0}));
    EXPECT_EQ(renderer.boundingRectForLayerPatch(13, 0), (KRRect{259.0, 591.0, 100.0, 60.0}));
    EXPECT_EQ(renderer.hitLayerAndInteractiveAncestorsForPoint({187.5, 333.5}), (std::vector<KRHitResult>{{11, 0, 1}}));
    // In the circle, the stripe lies over the photo; outside the circle neither is there, and the
    // background fill beneath everything is hit.
    EXPECT_EQ(renderer.hitLayerAndInteractiveAncestorsForPoint({187.5, 143.5}).front().layerId, 20u);
    EXPECT_EQ(renderer.hitLayerAndInteractiveAncestorsForPoint({187.5, 100.0}).front().layerId, 19u);
    EXPECT_EQ(renderer.hitLayerAndInteractiveAncestorsForPoint({100.0, 143.5}).front().layerId, 10u);
}

// Renderers in the engine's process are handed each frame's tree as it is, one tree for all of them, kept
// while it does not change; the tester reads the same frames from their encoded bytes.
TEST(PngFrames, RenderersInTheProcessShareTheTreeTheWireCarries) {
    int changed = 0;
    int kept = 0;
    for (const char* example : {"layer_geometry", "spring", "scroll_list", "pulse_timer", "grid"}) {
        SCOPED_TRACE(example);
        const auto first = std::make_shared<BasicMessageChannel>();
        const auto second = std::make_shared<BasicMessageChannel>();
        viewforge::KRRendererEngineBridge one(first, nullptr);
        viewforge::KRRendererEngineBridge other(second, nullptr);
        engine::CompTester::Options options;
        options.path = (kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / example).string();
        options.frameCount = 40;
        options.keepRenderHistory = false;
        options.rendererChannels = {first, second};
        const engine::CompTester* tester = nullptr;
        std::shared_ptr<const engine::RenderLayerHierarchy> before;
        engine::RenderLayerHierarchy wireBefore;
        options.onFrame = [&](std::uint64_t frame) {
            const viewforge::KRRendererEngineBridge::Frame mine = one.stepFrame(0.0);
            const viewforge::KRRendererEngineBridge::Frame theirs = other.stepFrame(0.0);
            ASSERT_TRUE(mine.answered && theirs.answered) << frame;
            EXPECT_EQ(mine.hierarchy.get(), theirs.hierarchy.get()) << frame;
            EXPECT_EQ(*mine.hierarchy, tester->frameLayers()) << frame;
            if (before != nullptr && tester->frameLayers() == wireBefore) {
                EXPECT_EQ(mine.hierarchy.get(), before.get()) << frame;
                ++kept;
            } else if (before != nullptr) {
                ++changed;
            }
            before = mine.hierarchy;
            wireBefore = tester->frameLayers();
        };
        engine::CompTester run(options);
        tester = &run;
        run.run();
        ASSERT_FALSE(run.loadError());
        one.disconnect();
        other.disconnect();
    }
    // Both roads were taken.
    EXPECT_GT(changed, 0);
    EXPECT_GT(kept, 0);
}

TEST(PngFrames, RefusesWhatCannotBeDrawnOrWritten) {
    TemporaryFolder folder;
    PngFrames png;
    const struct {
        double width, height, scale;
        const char* says;
    } screens[] = {
        {20000.0, 10.0, 1.0, "a screen of 20000 by 10 pixels is too large to draw"},
        {5000.0, 5000.0, 3.0, "a screen of 15000 by 15000 pixels is too large to draw"},
        // Sizes above zero whose product makes no pixel.
        {1e-300, 1e-300, 1e-300, "a screen of 0 by 0 pixels is too small to draw"},
        {375.0, 1e-200, 1e-200, "a screen of 1 by 0 pixels is too small to draw"},
    };
    for (const auto& screen : screens) {
        const std::optional<std::string> error =
            png.open(folder.path().string(), screen.width, screen.height, screen.scale);
        ASSERT_NE(error, std::nullopt) << screen.says;
        EXPECT_EQ(error->rfind(screen.says, 0), 0u) << *error;
    }
    std::ofstream(folder.path() / "taken") << "a file, not a folder";
    EXPECT_NE(png.open((folder.path() / "taken").string(), 10.0, 10.0, 1.0), std::nullopt);
    EXPECT_NE(png.open((folder.path() / "taken" / "below").string(), 10.0, 10.0, 1.0), std::nullopt);
}

} // namespace
} // namespace kelvo::run
