// Message channels: one end of a link that carries whole byte messages.
//
// Everything between the editor, the engine and the renderers travels as encoded records over such links.
// The channel knows nothing about the bytes: it neither frames, splits, queues nor acknowledges, and one
// `send` is one delivery of exactly those bytes. `IMessageChannel` is what endpoints talk to (channels to
// attached devices implement it elsewhere); `BasicMessageChannel` is the in-process end. A duplex link is
// two ends, each connected to the other.
//
// Delivery is decided by the SENDING end's callback queue: with one, the message is handed to the peer's
// handler as a work item on that queue; without one, the handler runs inside `send`. The editor relies on
// this: its end has the engine queue, so requests reach the engine there, while the engine's end has
// none, so replies arrive synchronously inside the engine's own processing.
//
// In one process a message may also carry an attachment: an object its receiver takes as it is, in place
// of a part the bytes would otherwise hold encoded (a frame's layer tree, shared rather than encoded and
// decoded again). Only an end whose receiver installed an attachment handler takes one, so a sender leaves
// a part out of the bytes only after asking its end, with peerTakesAttachments, whether the peer does.

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kelvo {

namespace dispatch {
class Queue;
}

class IMessageChannel {
  public:
    using Bytes = std::vector<std::uint8_t>;
    using ReceiveHandler = std::function<void(const Bytes&)>;
    using Handler = std::function<void()>;
    // Immutable once sent: sender and receiver may read it on different threads.
    using Attachment = std::shared_ptr<const void>;
    using AttachmentReceiveHandler = std::function<void(const Bytes&, const Attachment&)>;

    virtual ~IMessageChannel();

    // Not retained: whoever sets the queue keeps it alive while this end may send. Null removes it.
    virtual void setCallbackQueue(dispatch::Queue* queue) = 0;
    // (The spelling of this name is part of the interface.)
    virtual void setRecieveHandler(ReceiveHandler handler) = 0;
    virtual void setConnectionHandler(Handler handler) = 0;
    virtual void setDisconnectionHandler(Handler handler) = 0;
    virtual void send(const Bytes& bytes) = 0;
    // Whether a message sent now would reach a receiver that takes its attachment; none do by default.
    virtual bool peerTakesAttachments() const { return false; }
    // The bytes with an attachment, for a peer that takes attachments; any other gets the bytes alone.
    virtual void sendWithAttachment(const Bytes& bytes, Attachment attachment);

  protected:
    IMessageChannel() = default;
    IMessageChannel(const IMessageChannel&) = delete;
    IMessageChannel& operator=(const IMessageChannel&) = delete;
};

// Fields may be touched from one thread at a time only; the system sets everything up before the first
// send and then uses a link only from its document's engine queue.
//
// The peer reference is strong, so two ends connected to each other keep each other alive until one is
// disconnected. A receive handler that throws during a delivery on a callback queue is caught there and
// reported as one line on standard output; during a synchronous delivery it propagates out of `send`.
class BasicMessageChannel final : public IMessageChannel {
  public:
    BasicMessageChannel() = default;
    ~BasicMessageChannel() override;

    void setCallbackQueue(dispatch::Queue* queue) override;
    void setRecieveHandler(ReceiveHandler handler) override;
    void setConnectionHandler(Handler handler) override;
    void setDisconnectionHandler(Handler handler) override;

    // Dropped silently without a peer or when the peer has no receive handler. The delivery uses the
    // peer's handler as it is now and a copy of the bytes, so neither may change under it.
    void send(const Bytes& bytes) override;
    // Messages sent with an attachment reach this handler rather than the receive handler (which still
    // gets the others). Null removes it.
    void setAttachmentReceiveHandler(AttachmentReceiveHandler handler);
    bool peerTakesAttachments() const override;
    void sendWithAttachment(const Bytes& bytes, Attachment attachment) override;

    // One-directional: this end sends to `peer`. Replaces any earlier peer; calls no handler.
    void connect(std::shared_ptr<BasicMessageChannel> peer);
    // Forgets the peer (whose own peer reference is untouched); calls no handler.
    void disconnect();

  private:
    dispatch::Queue* callbackQueue = nullptr;
    // Shared, so that a delivery holds the handler it runs without copying it (a copy of a large handler
    // allocates on every message) while the handler may replace itself.
    std::shared_ptr<const ReceiveHandler> receiveHandler;
    std::shared_ptr<const AttachmentReceiveHandler> attachmentHandler;
    Handler connectionHandler;
    Handler disconnectionHandler;
    std::shared_ptr<BasicMessageChannel> peer;
};

} // namespace kelvo
