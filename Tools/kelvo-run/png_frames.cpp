#include "png_frames.h"

#include "Viewforge/engine_bridge.h"
#include "Viewforge/image.h"
#include "Viewforge/renderer.h"

#include "Wire/message_channel.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kelvo::run {

PngFrames::PngFrames() = default;
PngFrames::~PngFrames() = default;

std::optional<std::string> PngFrames::open(const std::string& folder, double screenWidth, double screenHeight,
                                           double screenScale) {
    const double width = std::ceil(screenWidth * screenScale);
    const double height = std::ceil(screenHeight * screenScale);
    // A screen so small that it rounds to no pixel at all has nothing to draw.
    if (!(width >= 1.0) || !(height >= 1.0)) {
        return "a screen of " + std::to_string(static_cast<long long>(width)) + " by " +
               std::to_string(static_cast<long long>(height)) + " pixels is too small to draw";
    }
    if (!(width <= viewforge::kKRMaxImageSide) || !(height <= viewforge::kKRMaxImageSide) ||
        !(width * height <= static_cast<double>(viewforge::kKRMaxImagePixels))) {
        return "a screen of " + std::to_string(static_cast<long long>(width)) + " by " +
               std::to_string(static_cast<long long>(height)) + " pixels is too large to draw";
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        return "cannot make the folder " + folder + (error ? ": " + error.message() : "");
    }
    folder_ = folder;
    channel_ = std::make_shared<BasicMessageChannel>();
    renderer_ = viewforge::KRRenderer::rendererWithType(
        viewforge::KRRendererTypeCoreAnimation, std::make_shared<viewforge::KRRendererEngineBridge>(channel_, nullptr));
    renderer_->setScreenSize({screenWidth, screenHeight});
    renderer_->setScreenScale(screenScale);
    return std::nullopt;
}

std::string PngFrames::fileFor(std::uint64_t frame) const {
    char name[40];
    std::snprintf(name, sizeof name, "frame-%05llu.png", static_cast<unsigned long long>(frame));
    return (std::filesystem::path(folder_) / name).string();
}

std::optional<std::string> PngFrames::writeFrame(std::uint64_t frame) {
    renderer_->renderFrame();
    return viewforge::KRWritePNG(*renderer_->outputImage(), fileFor(frame));
}

} // namespace kelvo::run
