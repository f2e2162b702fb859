// KECanvasStateRenderer: the live screen of one canvas state. It owns a universe of its own in the
// document's engine, a pair of in-process channel ends whose engine end sits on that universe's renderer
// bridge, and a renderer that steps the universe through the other end. What pins the universe to its state
// is only the state's stasis, sent as override values on every update: the progress input of each layer
// combiner in the root takes the value it has in that state.
//
// Universe creation completes on the bridge's callback queue and hops to the main queue; a completion for
// a universe that is no longer this screen's (torn down, or replaced by a newer one) is ignored. Renderer-
// bridge lookups and channel changes run on the engine queue, never beside the engine's own work, and
// never for a universe that was not created yet. Tear-down breaks the link between the two channel ends so
// both are freed.
//
// Main thread only.

#pragma once

#include "Model/KEPatchAndValuesModel.h"

#include <cstdint>
#include <functional>
#include <memory>

class KEEngineBridge;
class KEPatchModel;
using KEPatchModelRef = std::shared_ptr<const KEPatchModel>;

namespace kelvo {
class BasicMessageChannel;
namespace viewforge {
class KRRenderer;
class KRRendererEngineBridge;
} // namespace viewforge
} // namespace kelvo

// The device's screen, in points and pixels per point; without a device, a 375 x 667 screen at 2x.
struct KECanvasScreen {
    double width = 375.0;
    double height = 667.0;
    double scale = 2.0;
};

class KECanvasStateRenderer final {
  public:
    // Told after every drawn frame, on the main thread: the frame's number.
    using FrameHandler = std::function<void(std::int64_t frameNumber)>;

    KECanvasStateRenderer(std::uint64_t state, std::shared_ptr<KEEngineBridge> engineBridge);
    ~KECanvasStateRenderer();
    KECanvasStateRenderer(const KECanvasStateRenderer&) = delete;
    KECanvasStateRenderer& operator=(const KECanvasStateRenderer&) = delete;

    std::uint64_t state() const { return state_; }
    std::uint64_t universe() const { return universe_; }
    // None until the universe exists.
    kelvo::viewforge::KRRenderer* renderer() const { return renderer_.get(); }

    void setFrameHandler(FrameHandler handler) { frameHandler_ = std::move(handler); }
    // `run`: whether the renderer draws on its own clock; tests draw frames with renderFrame().
    void setRunsOnItsOwn(bool run) { runsOnItsOwn_ = run; }

    // Asks for a universe (a fresh identifier each time the screen starts).
    void start();
    // Screen, hovered layer and stasis: the stasis is recomputed only when the root changed by value; the
    // override values go out on every update, to the universe current at the time.
    void update(const KEPatchModelRef& root, const KECanvasScreen& screen, std::uint64_t hoveredLayer);
    // Stops drawing, removes the channel, deletes the universe, frees the channel pair and the renderer.
    void tearDown();

    // Draws one frame now when a renderer exists; true when it did.
    bool renderFrame();
    // The stasis values last sent.
    const KEValuesMap& overrideValues() const;
    // How often the stasis was computed.
    int stasisComputations() const { return stasisComputations_; }

  private:
    struct Delegate;
    void universeCreated(std::uint64_t universe);
    void createRenderer();
    bool createRenderBridge();
    void applyScreen();

    const std::uint64_t state_;
    std::shared_ptr<KEEngineBridge> engineBridge_; // while a universe is wanted
    const std::weak_ptr<KEEngineBridge> documentBridge_;
    std::uint64_t universe_ = 0;
    bool universeCreated_ = false;
    std::unique_ptr<kelvo::viewforge::KRRenderer> renderer_;
    std::shared_ptr<kelvo::viewforge::KRRendererEngineBridge> renderEngineBridge_;
    std::shared_ptr<kelvo::BasicMessageChannel> engineChannel_;
    std::shared_ptr<kelvo::BasicMessageChannel> rendererChannel_;
    std::unique_ptr<Delegate> delegate_;
    // Late universe completions reach this only while it lives.
    std::shared_ptr<KECanvasStateRenderer*> alive_;

    KEPatchModelRef currentRoot_;
    KEPatchAndValuesModelRef stasis_;
    int stasisComputations_ = 0;
    KECanvasScreen screen_;
    std::uint64_t hoveredLayer_ = 0;
    bool runsOnItsOwn_ = true;
    FrameHandler frameHandler_;
};
