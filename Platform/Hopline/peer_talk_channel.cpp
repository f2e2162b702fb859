#include "Hopline/peer_talk_channel.h"

#include "Hopline/channel.h"
#include "Hopline/remote_device_protocol.h"
#include "Hopline/renderer_delta.h"

namespace kelvo {

using hopline::KNFrame;

std::shared_ptr<PeerTalkChannel> PeerTalkChannel::make(std::shared_ptr<hopline::KNChannel> channel) {
    std::shared_ptr<PeerTalkChannel> made(new PeerTalkChannel(std::move(channel)));
    made->installHandlers(nullptr);
    return made;
}

PeerTalkChannel::PeerTalkChannel(std::shared_ptr<hopline::KNChannel> channel)
    : channel_(std::move(channel)), deltasOffered_(channel_->peerTakesRendererDeltas()) {
    if (deltasOffered_) {
        deltas_ = std::make_unique<hopline::KNRendererDeltaEncoder>();
    }
}

PeerTalkChannel::~PeerTalkChannel() {
    channel_->setFrameHandler(hopline::KNFrameTypeRendererMessage, nullptr, {});
    if (deltasOffered_) {
        channel_->setFrameHandler(hopline::KNFrameTypeRendererDeltaReset, nullptr, {});
    }
    channel_->setCloseHandler(this, nullptr, {});
}

void PeerTalkChannel::installHandlers(dispatch::Queue* queue) {
    // Weak: the frame channel must not keep this wrapper alive.
    std::weak_ptr<PeerTalkChannel> weak = weak_from_this();
    channel_->setFrameHandler(hopline::KNFrameTypeRendererMessage, queue, [weak](const KNFrame& frame) {
        if (const std::shared_ptr<PeerTalkChannel> self = weak.lock()) {
            ReceiveHandler receive;
            {
                std::lock_guard lock(self->mutex_);
                receive = self->receive_;
            }
            if (receive) {
                receive(frame.payload);
            }
        }
    });
    if (deltasOffered_) {
        channel_->setFrameHandler(hopline::KNFrameTypeRendererDeltaReset, queue, [weak](const KNFrame&) {
            if (const std::shared_ptr<PeerTalkChannel> self = weak.lock()) {
                std::lock_guard lock(self->sendMutex_);
                self->deltas_ = std::make_unique<hopline::KNRendererDeltaEncoder>();
            }
        });
    }
    channel_->setCloseHandler(this, queue, [weak] {
        if (const std::shared_ptr<PeerTalkChannel> self = weak.lock()) {
            Handler disconnection;
            {
                std::lock_guard lock(self->mutex_);
                disconnection = self->disconnection_;
            }
            if (disconnection) {
                disconnection();
            }
        }
    });
}

void PeerTalkChannel::setCallbackQueue(dispatch::Queue* queue) {
    installHandlers(queue);
}

void PeerTalkChannel::setRecieveHandler(ReceiveHandler handler) {
    std::lock_guard lock(mutex_);
    receive_ = std::move(handler);
}

void PeerTalkChannel::setConnectionHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    connection_ = std::move(handler);
}

void PeerTalkChannel::setDisconnectionHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    disconnection_ = std::move(handler);
}

void PeerTalkChannel::send(const Bytes& bytes) {
    std::lock_guard lock(sendMutex_);
    ++traffic_.messages;
    traffic_.messageBytes += bytes.size();
    if (deltas_ != nullptr && hopline::KNIsLayersAnswer(bytes)) {
        std::vector<std::uint8_t> payload = deltas_->encode(bytes);
        ++traffic_.deltaMessages;
        traffic_.deltaMessageBytes += bytes.size();
        traffic_.deltaPayloadBytes += payload.size();
        traffic_.payloadBytes += payload.size();
        channel_->sendFrame(hopline::KNFrameTypeRendererDelta, 0, std::move(payload));
        return;
    }
    traffic_.payloadBytes += bytes.size();
    channel_->sendFrame(hopline::KNFrameTypeRendererMessage, 0, bytes);
}

PeerTalkChannel::Traffic PeerTalkChannel::traffic() const {
    std::lock_guard lock(sendMutex_);
    return traffic_;
}

} // namespace kelvo
