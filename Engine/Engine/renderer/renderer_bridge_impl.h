// RendererBridgeImpl: the renderer endpoint of one universe. Renderers (the editor's viewer, an attached
// phone, a test harness) attach a message channel; each gets a renderer id, and every message arriving on
// its channel is decoded as a renderer request, carried out against the universe's evaluator, the shared
// composition and its resource store, and answered on the same channel with exactly one response.
//
// The engine has no clock: frames advance only when the primary renderer, the front of the renderer order,
// sends Step. A renderer becomes primary by attaching to an empty order, by ForcePrimary, or when the one
// in front of it leaves (its channel is removed or reports a disconnection).
//
// A renderer in this process (its channel's peer takes attachments) is handed each frame's layer tree as an
// immutable tree shared by every such renderer of the universe (Evaluator::sharedRenderHierarchy), rather
// than encoded for it; its answer's bytes carry the rest.
//
// Everything a renderer sends is outside input: a message that does not decode is dropped with a printed
// line, resource ids, names and byte ranges are checked, and captured files are named by the engine.
//
// Single-threaded: channels deliver on the engine's queue and addChannel/removeChannel are called there.
// Handlers installed on channels refer to the bridge only through an anchor that the destructor clears,
// so a channel that outlives the bridge reaches nothing.

#pragma once

#include "Engine/renderer/renderer_bridge.h"

#include "Base/patch.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace kelvo {
class IMessageChannel;
}

namespace kelvo::engine {

class Composition;
class EngineConfig;
class Evaluator;
struct WireRendererRequest;
struct WireRendererResponse;
struct RenderLayerHierarchy;
struct WireGetLayersRequest;
struct WireGetLayersResponse;
struct WireGetSoundsRequest;
struct WireGetSoundsResponse;
struct WireGetMediaCapturesRequest;
struct WireGetMediaCapturesResponse;
struct WireGetResourceRequest;
struct WireGetResourceResponse;
struct WirePutResourceRequest;
struct WirePutResourceResponse;
struct WireStepRequest;
struct WireStepResponse;
struct WireRendererUpdateInputRequest;
struct WireRendererSetTouchesResponse;
struct WireGetConfigRequest;
struct WireGetConfigResponse;

class RendererBridgeImpl final : public IRendererBridge {
  public:
    using ChannelPtr = std::shared_ptr<IMessageChannel>;

    // None of the three is owned; all outlive the bridge.
    RendererBridgeImpl(Composition* composition, Evaluator* evaluator, EngineConfig* config);
    // Empties the handlers of every attached channel and cuts the others' link to the bridge.
    ~RendererBridgeImpl() override;
    RendererBridgeImpl(const RendererBridgeImpl&) = delete;
    RendererBridgeImpl& operator=(const RendererBridgeImpl&) = delete;

    // Gives the channel a fresh renderer id (unique among the ids in use), appends it to the renderer
    // order and installs the receive and disconnection handlers. A null channel is refused with a line.
    void addChannel(ChannelPtr channel) override;
    // Empties the channel's handlers and forgets it; its renderer ids leave the order (the next renderer
    // becomes primary) and their input leaves the evaluator.
    void removeChannel(ChannelPtr channel) override;

    bool isPrimaryRenderer(std::uint64_t rendererId) const;
    // The renderer order, the primary renderer first.
    const std::vector<std::uint64_t>& rendererIds() const { return rendererIds_; }

    // Carries out one decoded request and answers it on the channel.
    void processRequest(WireRendererRequest request, std::uint64_t rendererId, const ChannelPtr& channel);
    // Encodes and sends the answer; with `hierarchy`, that tree goes out in place of the answer's own
    // GetLayers hierarchy (so the frame's tree is not copied). The bytes are written into a buffer the
    // bridge keeps, so answering every frame allocates nothing once it is large enough.
    void deliverResponse(const WireRendererResponse& response, const ChannelPtr& channel,
                         const RenderLayerHierarchy* hierarchy = nullptr);

    // Fills everything but the hierarchy, which processRequest sends straight from the evaluator.
    void processGetLayersRequest(const WireGetLayersRequest& request, const ChannelPtr& channel,
                                 WireGetLayersResponse& response);
    void processGetSoundsRequest(const WireGetSoundsRequest& request, const ChannelPtr& channel,
                                 WireGetSoundsResponse& response);
    void processGetMediaCapturesRequest(const WireGetMediaCapturesRequest& request, const ChannelPtr& channel,
                                        WireGetMediaCapturesResponse& response);
    void processGetResourceRequest(const WireGetResourceRequest& request, const ChannelPtr& channel,
                                   WireGetResourceResponse& response);
    void processPutResourceRequest(const WirePutResourceRequest& request, const ChannelPtr& channel,
                                   WirePutResourceResponse& response);
    void processStepRequest(const WireStepRequest& request, std::uint64_t rendererId,
                            const ChannelPtr& channel, WireStepResponse& response);
    void processUpdateInputRequest(const WireRendererUpdateInputRequest& request, std::uint64_t rendererId,
                                   const ChannelPtr& channel, WireRendererSetTouchesResponse& response);
    void processGetConfigRequest(const WireGetConfigRequest& request, std::uint64_t rendererId,
                                 const ChannelPtr& channel, WireGetConfigResponse& response);
    // Moves the renderer to the front of the order when it is in it; otherwise nothing changes.
    void processForcePrimaryRequest(std::uint64_t rendererId, const ChannelPtr& channel);

  private:
    // What the channels' handlers hold: the bridge while it lives, null afterwards.
    struct Anchor {
        RendererBridgeImpl* bridge = nullptr;
    };
    struct Attached {
        ChannelPtr channel;
        std::uint64_t rendererId = 0;
    };

    void receive(const std::vector<std::uint8_t>& bytes, std::uint64_t rendererId, const ChannelPtr& channel);
    void disconnected(std::uint64_t rendererId);
    // Removes every occurrence; true when there was one.
    bool removeRendererId(std::uint64_t rendererId);
    std::uint64_t drawRendererId();
    bool rendererIdInUse(std::uint64_t rendererId) const;

    std::vector<std::uint64_t> rendererIds_;
    std::vector<Attached> channels_;
    Composition* composition_;
    Evaluator* evaluator_;
    EngineConfig* config_;
    std::shared_ptr<Anchor> anchor_;
    std::mt19937_64 idGenerator_;
    // The parent of the root in every frame: always empty.
    EvalPatch rootParent_;
    // The encoded answer being sent; a send that answers from inside its own delivery uses a fresh one.
    std::vector<std::uint8_t> sendBuffer_;
    // The same for GetLayers answers, which keep the tree's bytes while the tree stays the one sent last
    // (a copy of it, valid when hierarchySent_ is set).
    std::vector<std::uint8_t> layersBuffer_;
    KeptHierarchy keptHierarchy_;
    RenderLayerHierarchy sentHierarchy_;
    bool hierarchySent_ = false;
    std::size_t changedTrees_ = 0; // trees sent since one was the same as the tree before
    // The evaluator's version of the tree whose bytes layersBuffer_ holds, when versionSent_ is set.
    std::uint64_t sentVersion_ = 0;
    bool versionSent_ = false;
    bool sending_ = false;
};

} // namespace kelvo::engine
