// PngFrames: what `kelvo-run --png DIR` adds to a run: a renderer attached to the engine beside the
// tester, which draws every stepped frame at the device's size and scale and writes it into DIR as
// frame-00000.png, frame-00001.png and so on.
//
// The tester stays the primary renderer that steps the engine; this one only fetches each frame's layers
// and the resources its layers show, and its own input (none yet) reaches the engine with them.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kelvo {
class BasicMessageChannel;
}

namespace kelvo::viewforge {
class KRRenderer;
}

namespace kelvo::run {

class PngFrames {
  public:
    // Makes the folder (and its parents) when it is missing. The error text, or none when frames can be
    // written into it at that size.
    [[nodiscard]] std::optional<std::string> open(const std::string& folder, double screenWidth, double screenHeight,
                                                  double screenScale);

    PngFrames();
    ~PngFrames();
    PngFrames(const PngFrames&) = delete;
    PngFrames& operator=(const PngFrames&) = delete;

    // The renderer's end of its channel, for the tester to attach.
    const std::shared_ptr<BasicMessageChannel>& channel() const { return channel_; }
    viewforge::KRRenderer& renderer() { return *renderer_; }

    // Draws the frame the engine last stepped and writes it; the error text, or none.
    [[nodiscard]] std::optional<std::string> writeFrame(std::uint64_t frame);

    // The file a frame goes to.
    std::string fileFor(std::uint64_t frame) const;

  private:
    std::string folder_;
    std::shared_ptr<BasicMessageChannel> channel_;
    std::unique_ptr<viewforge::KRRenderer> renderer_;
};

} // namespace kelvo::run
