#include "Hopline/renderer_relay.h"

#include "Hopline/channel.h"
#include "Hopline/remote_device_protocol.h"

#include "Wire/message_channel.h"

namespace kelvo::hopline {

KNRendererRelay::KNRendererRelay(const std::shared_ptr<KNChannel>& channel, dispatch::Queue& queue)
    : channel_(channel), relay_(std::make_shared<BasicMessageChannel>()),
      rendererEnd_(std::make_shared<BasicMessageChannel>()) {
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
}

KNRendererRelay::~KNRendererRelay() {
    if (const std::shared_ptr<KNChannel> channel = channel_.lock()) {
        channel->setFrameHandler(KNFrameTypeRendererMessage, nullptr, {});
    }
    relay_->setRecieveHandler({});
    relay_->disconnect();
    rendererEnd_->disconnect();
}

} // namespace kelvo::hopline
