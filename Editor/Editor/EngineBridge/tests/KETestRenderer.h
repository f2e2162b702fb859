// A renderer for tests and benchmarks of the engine bridge: it attaches a channel to the default universe
// of the bridge's real engine and steps its frames, as a viewer would.

#pragma once

#include "EngineBridge/KEEngineBridge.h"

#include "Dispatch/queue.h"
#include "Dispatch/serial_queue.h"
#include "Engine/engine.h"
#include "Engine/renderer/renderer_bridge.h"
#include "Wire/message_channel.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kebridgetest {

// The encoded renderer request of `type` with default fields.
inline std::vector<std::uint8_t> encodedRendererRequest(kelvo::engine::WireRendererRequestType type) {
    kelvo::engine::WireRendererRequest request;
    request.type = type;
    std::size_t length = 0;
    std::uint8_t* encoded = nullptr;
    kelvo::serialize(request, length, encoded);
    std::vector<std::uint8_t> bytes(encoded, encoded + length);
    std::free(encoded);
    return bytes;
}

// Waits until what was submitted to the engine queue has run, with the deliveries to the engine that it
// queued in turn (a request reaches the engine in a work item of its own). An idle queue's thread is not
// woken for the empty turns: the caller, the main thread included, takes them itself.
inline void settleEngineQueue(KEEngineBridge& bridge) {
    auto& queue =
        static_cast<kelvo::dispatch::SerialQueue&>(bridge.engineQueue()); // the bridge makes it serial
    queue.syncInlineWhenIdle([] {});
    queue.syncInlineWhenIdle([] {});
}

// The same, and then the completions handed to the callback queue.
inline void drain(KEEngineBridge& bridge) {
    settleEngineQueue(bridge);
    bridge.callbackQueue().sync([] {});
}

// The primary renderer of the bridge's default universe: steps its frames, as a viewer would.
class TestRenderer {
  public:
    explicit TestRenderer(KEEngineBridge& bridge)
        : bridge_(bridge), engineEnd_(std::make_shared<kelvo::BasicMessageChannel>()),
          rendererEnd_(std::make_shared<kelvo::BasicMessageChannel>()) {
        engineEnd_->connect(rendererEnd_);
        rendererEnd_->connect(engineEnd_);
        bridge_.engineQueue().sync(
            [&] { kelvo::engine::getDefaultRendererBridge(bridge_.engine())->addChannel(engineEnd_); });
    }
    ~TestRenderer() {
        bridge_.engineQueue().sync(
            [&] { kelvo::engine::getDefaultRendererBridge(bridge_.engine())->removeChannel(engineEnd_); });
        engineEnd_->disconnect();
        rendererEnd_->disconnect();
    }
    TestRenderer(const TestRenderer&) = delete;
    TestRenderer& operator=(const TestRenderer&) = delete;

    // One frame, on the engine queue, after the requests issued before; returns once it has been evaluated.
    void step() {
        settleEngineQueue(bridge_);
        bridge_.engineQueue().sync([&] { rendererEnd_->send(stepBytes_); });
    }

    const std::shared_ptr<kelvo::BasicMessageChannel>& rendererEnd() const { return rendererEnd_; }

  private:
    const std::vector<std::uint8_t> stepBytes_ =
        encodedRendererRequest(kelvo::engine::WireRendererRequestType::Step);
    KEEngineBridge& bridge_;
    std::shared_ptr<kelvo::BasicMessageChannel> engineEnd_;
    std::shared_ptr<kelvo::BasicMessageChannel> rendererEnd_;
};

} // namespace kebridgetest
