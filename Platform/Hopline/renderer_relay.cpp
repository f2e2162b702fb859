#include "Hopline/renderer_relay.h"

#include "Hopline/channel.h"
#include "Hopline/remote_device_protocol.h"
#include "Hopline/renderer_delta.h"

#include "Outcome/KELog.h"
#include "Wire/message_channel.h"

namespace kelvo::hopline {

KNRendererRelay::KNRendererRelay(const std::shared_ptr<KNChannel>& channel, dispatch::Queue& queue)
    : channel_(channel), relay_(std::make_shared<BasicMessageChannel>()),
      rendererEnd_(std::make_shared<BasicMessageChannel>()),
      deltas_(std::make_shared<KNRendererDeltaDecoder>()) {
    relay_->connect(rendererEnd_);
    rendererEnd_->connect(relay_);
    std::weak_ptr<KNChannel> weak = channel;
    relay_->setRecieveHandler([weak](const IMessageChannel::Bytes& bytes) {
        if (const std::shared_ptr<KNChannel> channel = weak.lock()) {
            channel->sendFrame(KNFrameTypeRendererMessage, 0, bytes);
        }
    });
    // The relay end has no callback queue, so a send reaches the renderer's handler at once, on `queue`.
    std::weak_ptr<BasicMessageChannel> relay = relay_;
    channel->setFrameHandler(KNFrameTypeRendererMessage, &queue, [relay](const KNFrame& frame) {
        if (const std::shared_ptr<BasicMessageChannel> end = relay.lock()) {
            end->send(frame.payload);
        }
    });
    const std::uint32_t limit = channel->maxPayload();
    std::weak_ptr<KNRendererDeltaDecoder> decoder = deltas_;
    const auto rebuild = [weak, relay, decoder, limit](const KNFrame& frame) {
        const std::shared_ptr<BasicMessageChannel> end = relay.lock();
        const std::shared_ptr<KNRendererDeltaDecoder> deltas = decoder.lock();
        if (end == nullptr || deltas == nullptr) {
            return;
        }
        if (KEResult<void> rebuilt = deltas->decode(frame.payload, limit); !rebuilt) {
            KELog(rebuilt.error().message);
            if (const std::shared_ptr<KNChannel> channel = weak.lock()) {
                channel->sendFrame(KNFrameTypeRendererDeltaReset, 0, {});
            }
            return;
        }
        end->send(deltas->message());
    };
    channel->setFrameHandler(KNFrameTypeRendererDelta, &queue, rebuild);
}

KNRendererRelay::~KNRendererRelay() {
    if (const std::shared_ptr<KNChannel> channel = channel_.lock()) {
        channel->setFrameHandler(KNFrameTypeRendererMessage, nullptr, {});
        channel->setFrameHandler(KNFrameTypeRendererDelta, nullptr, {});
    }
    relay_->setRecieveHandler({});
    relay_->disconnect();
    rendererEnd_->disconnect();
}

} // namespace kelvo::hopline
