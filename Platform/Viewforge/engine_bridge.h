// KRRendererEngineBridge: a renderer's link to one universe of an engine, over the renderer-side end of a
// channel pair whose other end is attached to the universe's renderer bridge.
//
// Input setters each replace one part of the renderer's input; the whole input goes out as one
// UpdateInput request before the next step whenever something changed since it last went out. A frame
// (stepFrame) sends that input, asks for a Step (which advances the engine when this renderer is the
// primary one), then fetches the layers, the sounds and haptics, and the capture wishes. Resources are
// fetched with their bytes on demand.
//
// All channel work runs on the queue given at construction (the engine queue: the local channels of a
// viewer have no callback queue of their own, so the engine answers inside each send), or on the calling
// thread when there is none. Replies are taken as they arrive; a frame reports what has arrived by the
// end of its requests, which for the local channels is the answer to each of them; a frame whose layers
// are those of the frame before gives the same tree record. Replies come from the
// engine, a peer: one that does not decode is dropped. An engine in this process hands its layer tree
// over beside the answer's bytes, as the immutable tree it shares with its other renderers. The setters and
// the readers may be called from any thread.
//
// Text editing: sendUpdateText stamps the edit with the number of the frame about to be evaluated (the
// last one seen, plus one), which the text-input layer requires to take it; setTextFieldEnterPressed sends
// the same text again with the enter flag. The browser buttons are pressed for one frame.

#pragma once

#include "Viewforge/abstract_touch.h"
#include "Viewforge/media_store.h"

#include "Wire/renderer_records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelvo {
class BasicMessageChannel;
class RendererAnswerReader;
namespace dispatch {
class Queue;
}
} // namespace kelvo

namespace kelvo::viewforge {

class KRRendererEngineBridge final : public KRResourceSource {
  public:
    // What one frame brought back.
    struct Frame {
        std::shared_ptr<const engine::RenderLayerHierarchy> hierarchy; // never null
        engine::RendererBrowserInfo browserInfo;
        engine::RendererTextInputStatus textInputStatus;
        std::int64_t frameNumber = 0; // the engine's last evaluated frame
        engine::WireGetSoundsResponse sounds;
        engine::WireGetMediaCapturesResponse captures;
        bool isPrimary = false;
        bool answered = false; // the layers arrived
        // The engine is paused, or its frame changed nothing and the next cannot unless the input or the
        // graph changes.
        bool atRest = false;
        // The tree as an engine in this process handed it over, with what changed since the tree it handed
        // over before; null for a tree decoded from bytes. Trees handed over at different addresses differ
        // (the engine shares one tree per version); trees decoded from bytes may be equal at different
        // addresses.
        std::shared_ptr<const engine::SharedRenderTree> handedOver;
    };

    // `channel`: the renderer-side end, connected to the engine-side end; the bridge installs its receive
    // handler. `queue`: where channel work runs; it must outlive the bridge. Null runs it on the caller.
    KRRendererEngineBridge(std::shared_ptr<BasicMessageChannel> channel, dispatch::Queue* queue);
    ~KRRendererEngineBridge() override;
    KRRendererEngineBridge(const KRRendererEngineBridge&) = delete;
    KRRendererEngineBridge& operator=(const KRRendererEngineBridge&) = delete;

    // Input. A touch list of none sends no touches, as an empty one does.
    void setTouches(std::optional<std::vector<KRAbstractTouch>> touches);
    void setTrackpadTouches(std::optional<std::vector<KRAbstractTouch>> touches);
    void setMouseHovers(std::optional<std::vector<KRAbstractTouch>> touches);
    void setMousePosition(std::optional<KRAbstractTouch> touch);
    void setKeysDown(std::vector<std::string> keys);
    void sendUpdateText(std::string text, std::uint64_t layerId);
    void setTextFieldEnterPressed();
    void setBrowserBackButtonClicked();
    void setBrowserForwardButtonClicked();
    // Called after every change of the input, on the changing thread with the bridge's lock held (it must
    // not call the bridge): a renderer that rests wakes up.
    void setInputObserver(std::function<void()> observer);
    // The frame number with which text was last sent; 0 before any.
    std::int64_t textFieldLastChanged() const;
    // The text last sent for the layer, if the last edit sent was for it.
    std::optional<std::string> lastSentText(std::uint64_t layerId) const;

    // Sends and receives nothing from now on.
    void disconnect();

    // One frame; `frameRenderTime` is how long the renderer took to draw the previous one, in seconds.
    Frame stepFrame(double frameRenderTime);

    // The resource with the bytes of its main file; none when the engine has no such resource, has no
    // bytes for it, or has not answered.
    std::optional<engine::WireGetResourceResponse> fetchResource(std::uint64_t resourceId) override;

  private:
    void run(const std::function<void()>& work);
    std::uint64_t send(engine::WireRendererRequest request); // returns the request's id; on the queue
    // `attachment`: the layer tree of a GetLayers answer, handed over beside its bytes by an engine in this
    // process; null for a message of bytes alone.
    void receive(const std::vector<std::uint8_t>& bytes,
                 const std::shared_ptr<const void>& attachment = nullptr);
    void inputDidChange(); // with mutex_ held
    // What a GetLayers answer brought besides its tree (mutex_ held).
    void tookLayers(const engine::WireRendererResponse& answer);

    std::shared_ptr<BasicMessageChannel> channel_;
    dispatch::Queue* queue_;
    // Reads the GetLayers answers, on the queue: a tree whose bytes are those of the tree before is not
    // decoded again, and keeps its record.
    std::unique_ptr<RendererAnswerReader> layersReader_;

    mutable std::mutex mutex_; // guards everything below
    bool connected_ = true;
    engine::WireRendererUpdateInputRequest input_;
    bool inputChanged_ = true;
    std::function<void()> inputObserver_;
    std::int64_t lastFrameNumber_ = 0;
    std::int64_t textFieldLastChanged_ = 0;
    std::int64_t textSequence_ = 0;
    std::uint64_t nextRequestId_ = 1;
    // The latest answers.
    Frame latest_;
    bool latestFromReader_ = false; // latest_.hierarchy is the tree of the reader's last answer
    std::optional<engine::WireRendererResponse> resourceReply_;
    engine::WireRendererResponse attachedAnswer_; // on the queue: the answer read beside an attached tree
};

} // namespace kelvo::viewforge
