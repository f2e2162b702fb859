// IRendererBridge: a universe's endpoint for renderers. A renderer attaches its channel to the bridge of
// the universe it shows; the bridge answers its requests, steps the universe's frames for the primary
// renderer and hands out layers, sounds, captures and resources. The host calls only these two operations;
// everything else travels as encoded messages on the channel.

#pragma once

#include <memory>

namespace kelvo {
class IMessageChannel;
}

namespace kelvo::engine {

class IRendererBridge {
  public:
    virtual ~IRendererBridge() = default;

    // Attaches the channel: the bridge installs its handlers on it and shares ownership until removed.
    virtual void addChannel(std::shared_ptr<IMessageChannel> channel) = 0;
    // Detaches the channel: its handlers are removed, so nothing it delivers later reaches the bridge.
    virtual void removeChannel(std::shared_ptr<IMessageChannel> channel) = 0;
};

} // namespace kelvo::engine
