#include "render_test_support.h"

#include "letterset_test_fonts.h"

#include "tree_paths.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace kelvo::viewforge::testing {

engine::RenderLayerHierarchy layerNode(std::uint64_t id, engine::RenderLayerType type, engine::FloatVec2 size,
                                       engine::FloatVec2 position) {
    engine::RenderLayerHierarchy node;
    node.layer.id = id;
    node.layer.type = type;
    node.layer.loopCount = 1;
    node.layer.size = size;
    node.layer.position = {position.x, position.y, 0.0};
    return node;
}

engine::RenderLayerHierarchy rect(std::uint64_t id, engine::FloatVec2 size, engine::FloatVec2 position,
                                  engine::FloatVec4 colour) {
    engine::RenderLayerHierarchy node = layerNode(id, engine::RenderLayerType::Layer, size, position);
    node.layer.backgroundColor = colour;
    return node;
}

std::shared_ptr<engine::RenderLayerHierarchy> screenWith(std::vector<engine::RenderLayerHierarchy> topLevel) {
    auto root = std::make_shared<engine::RenderLayerHierarchy>();
    root->sublayers = std::move(topLevel);
    return root;
}

void FakeResources::addImage(std::uint64_t id, std::vector<std::uint8_t> bytes, double scale) {
    engine::WireGetResourceResponse resource;
    resource.type = engine::WireResourceType::Image;
    resource.resourceId = id;
    resource.image.scale = scale;
    resource.image.file.data = std::move(bytes);
    resources_[id] = std::move(resource);
}

void FakeResources::addVideo(std::uint64_t id, std::vector<std::uint8_t> bytes) {
    engine::WireGetResourceResponse resource;
    resource.type = engine::WireResourceType::Video;
    resource.resourceId = id;
    resource.video.file.data = std::move(bytes);
    resources_[id] = std::move(resource);
}

std::optional<engine::WireGetResourceResponse> FakeResources::fetchResource(std::uint64_t resourceId) {
    ++fetches;
    const auto found = resources_.find(resourceId);
    if (found == resources_.end()) {
        return std::nullopt;
    }
    return found->second;
}

namespace {

std::vector<std::uint8_t> readAll(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::filesystem::path scratchFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
}

} // namespace

std::vector<std::uint8_t> pngBytes(const KRImage& image) {
    const std::filesystem::path file = scratchFile("viewforge-test.png");
    EXPECT_EQ(KRWritePNG(image, file.string()), std::nullopt);
    std::vector<std::uint8_t> bytes = readAll(file);
    std::filesystem::remove(file);
    return bytes;
}

std::vector<std::uint8_t> jpegBytes(const KRImage& image, bool progressive) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<std::uint8_t*>(image.data()) +
                       static_cast<std::size_t>(info.next_scanline) * static_cast<std::size_t>(image.stride());
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

KRImage draw(std::shared_ptr<const engine::RenderLayerHierarchy> hierarchy, KRSize screen, double scale,
             KRResourceSource* resources, const KRPainter::Options& options, int frames) {
    letterset::testing::useTestFonts();
    const KRLayerTree tree(std::move(hierarchy), screen);
    KRMediaStore media(resources);
    KRParticleSystems particles;
    for (int frame = 0; frame < frames; ++frame) {
        particles.advance(tree, 1.0 / 60.0);
    }
    KRPainter painter(media, particles);
    KRImage image(static_cast<int>(std::ceil(screen.width * scale)), static_cast<int>(std::ceil(screen.height * scale)));
    KRPainter::Options withScale = options;
    withScale.scale = scale;
    painter.paint(tree, image, withScale);
    return image;
}

::testing::AssertionResult pixelNear(const KRImage& image, int x, int y, std::uint32_t expected, int tolerance) {
    const std::uint32_t actual = image.pixel(x, y);
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance) {
            char text[96];
            std::snprintf(text, sizeof text, "pixel (%d, %d) is %08X, expected %08X", x, y, actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult matchesGolden(const KRImage& image, const std::string& name) {
    return matchesGolden(image, kelvo::testing::sourcePath(KELVO_VIEWFORGE_GOLDEN_DIR).string(), name);
}

::testing::AssertionResult matchesGolden(const KRImage& image, const std::string& folder, const std::string& name) {
    const std::filesystem::path golden = std::filesystem::path(folder) / (name + ".png");
    const char* update = std::getenv("KELVO_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1") {
        if (const std::optional<std::string> error = KRWritePNG(image, golden.string())) {
            return ::testing::AssertionFailure() << *error;
        }
        return ::testing::AssertionSuccess();
    }
    const std::vector<std::uint8_t> bytes = readAll(golden);
    const std::optional<KRImage> expected = KRDecodeImage(bytes);
    const std::string actualFile = name + ".actual.png";
    if (!expected) {
        (void)KRWritePNG(image, actualFile);
        return ::testing::AssertionFailure() << "no golden image " << golden << "; drew " << actualFile;
    }
    if (expected->width() != image.width() || expected->height() != image.height()) {
        (void)KRWritePNG(image, actualFile);
        return ::testing::AssertionFailure() << "golden " << golden << " is " << expected->width() << "x"
                                             << expected->height() << ", drew " << image.width() << "x"
                                             << image.height();
    }
    std::int64_t differing = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!pixelNear(image, x, y, expected->pixel(x, y), kGoldenChannelTolerance)) {
                ++differing;
            }
        }
    }
    const double share = static_cast<double>(differing) / (static_cast<double>(image.width()) * image.height());
    if (share > kGoldenDifferingShare) {
        (void)KRWritePNG(image, actualFile);
        return ::testing::AssertionFailure() << differing << " pixels differ from " << golden << "; drew "
                                             << actualFile;
    }
    return ::testing::AssertionSuccess();
}

} // namespace kelvo::viewforge::testing
