// KNRendererRelay: the device's side of a renderer channel over frames. A renderer (its engine bridge)
// takes the in-process end `rendererEnd()`; what it sends goes out as RendererMessage frames, and the
// frames that come in are handed to it on the given queue, the queue its bridge does channel work on.
// RendererDelta frames are rebuilt into the messages they stand for (renderer_delta.h), which reach the
// renderer as if they had come whole; a delta that does not rebuild is dropped with a log line, and the
// editor is asked to start its deltas afresh.
// kelvo-device draws the editor's engine through it, as a phone's viewer app would.

#pragma once

#include <memory>

namespace kelvo {
class BasicMessageChannel;
namespace dispatch {
class Queue;
}
} // namespace kelvo

namespace kelvo::hopline {

class KNChannel;
class KNRendererDeltaDecoder;

class KNRendererRelay {
  public:
    // `queue` must outlive the relay.
    KNRendererRelay(const std::shared_ptr<KNChannel>& channel, dispatch::Queue& queue);
    // Stops relaying both ways.
    ~KNRendererRelay();
    KNRendererRelay(const KNRendererRelay&) = delete;
    KNRendererRelay& operator=(const KNRendererRelay&) = delete;

    const std::shared_ptr<BasicMessageChannel>& rendererEnd() const { return rendererEnd_; }

  private:
    std::weak_ptr<KNChannel> channel_;
    std::shared_ptr<BasicMessageChannel> relay_;
    std::shared_ptr<BasicMessageChannel> rendererEnd_;
    // On the queue only.
    std::shared_ptr<KNRendererDeltaDecoder> deltas_;
};

} // namespace kelvo::hopline
