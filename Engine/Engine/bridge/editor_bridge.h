// IEditorBridge: what the host sees of the engine's endpoint for the editor. The engine builds the bridge
// complete and then connects it to the engine's end of the editor channel; from then on the editor reaches
// the engine only through encoded transactions on that channel.

#pragma once

namespace kelvo {
class IMessageChannel;
}

namespace kelvo::engine {

class IEditorBridge {
  public:
    virtual ~IEditorBridge() = default;

    // Starts listening on the channel (not owned; it must outlive the bridge or be handed over first).
    virtual void setChannel(IMessageChannel* channel) = 0;
};

} // namespace kelvo::engine
