// PeerTalkChannel: a renderer channel (IMessageChannel) over an attached device's frame channel, so that
// the device can be added to an engine's renderer bridge like a local renderer. Each message is one
// RendererMessage frame, but for a device that offered renderer deltas in its hello, which gets each
// answer to GetLayers as a RendererDelta frame against the answer before it (renderer_delta.h), and
// after a RendererDeltaReset from the device, against none. The device's messages are handed to the
// receive handler on the callback queue (the engine queue), and the end of the connection to the
// disconnection handler there.
//
// The handlers may be replaced while frames arrive (the renderer bridge installs and later empties
// them); a message goes to the handler current when it is delivered.

#pragma once

#include "Wire/message_channel.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace kelvo::hopline {
class KNChannel;
class KNRendererDeltaEncoder;
} // namespace kelvo::hopline

namespace kelvo {

class PeerTalkChannel final : public IMessageChannel, public std::enable_shared_from_this<PeerTalkChannel> {
  public:
    static std::shared_ptr<PeerTalkChannel> make(std::shared_ptr<hopline::KNChannel> channel);
    ~PeerTalkChannel() override;

    // Frames that arrive before a queue is set wait for none: they go to the handler on the reading thread.
    void setCallbackQueue(dispatch::Queue* queue) override;
    void setRecieveHandler(ReceiveHandler handler) override;
    void setConnectionHandler(Handler handler) override;
    void setDisconnectionHandler(Handler handler) override;
    void send(const Bytes& bytes) override;

    const std::shared_ptr<hopline::KNChannel>& deviceChannel() const { return channel_; }

    // What went to the device so far: the messages and their bytes, and the frames' payload bytes
    // that carried them (less than the messages' where deltas went); then the same of the messages that
    // went as deltas alone.
    struct Traffic {
        std::uint64_t messages = 0;
        std::uint64_t messageBytes = 0;
        std::uint64_t payloadBytes = 0;
        std::uint64_t deltaMessages = 0;
        std::uint64_t deltaMessageBytes = 0;
        std::uint64_t deltaPayloadBytes = 0;
    };
    Traffic traffic() const;

  private:
    explicit PeerTalkChannel(std::shared_ptr<hopline::KNChannel> channel);
    void installHandlers(dispatch::Queue* queue);

    std::shared_ptr<hopline::KNChannel> channel_;
    mutable std::mutex mutex_;
    ReceiveHandler receive_;
    Handler connection_;
    Handler disconnection_;
    const bool deltasOffered_;
    // Only for a device that offered deltas; replaced afresh when the device asks.
    std::unique_ptr<hopline::KNRendererDeltaEncoder> deltas_;
    mutable std::mutex sendMutex_;
    Traffic traffic_;
};

} // namespace kelvo
