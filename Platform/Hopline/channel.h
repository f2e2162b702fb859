// KNChannel: an open connection to an attached device that carries frames (frame.h), the stand-in for the
// device framework's channel object. KNSocketChannel is the one over a connected stream socket; tests of
// its users put a fake in its place.
//
// Frames are handed to the handler registered for their type, on the queue given with it (or on the
// channel's reading thread without one); frames of a type nobody handles are dropped. The close handlers
// run once, when the connection ends for whatever reason: closed here, closed by the peer, a broken
// frame, or a peer that said nothing for longer than the idle timeout.

#pragma once

#include "Hopline/frame.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::dispatch {
class Queue;
class SerialQueue;
} // namespace kelvo::dispatch

namespace kelvo::hopline {

class KNChannel {
  public:
    using FrameHandler = std::function<void(const KNFrame& frame)>;
    using CloseHandler = std::function<void()>;

    virtual ~KNChannel();
    KNChannel(const KNChannel&) = delete;
    KNChannel& operator=(const KNChannel&) = delete;

    // Queued; sends on a closed channel are dropped. Any thread.
    virtual void sendFrame(std::uint32_t type, std::uint32_t tag, std::vector<std::uint8_t> payload) = 0;
    // Replaces the handler of `type`; an empty handler removes it. `queue` is not owned and must outlive
    // the channel. Any thread.
    virtual void setFrameHandler(std::uint32_t type, dispatch::Queue* queue, FrameHandler handler) = 0;
    // Several parties may want to hear of the close: each keeps its own handler under a key of its own
    // (usually its address). An empty handler removes the key's.
    virtual void setCloseHandler(const void* key, dispatch::Queue* queue, CloseHandler handler) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // For logs.
    virtual std::string description() const = 0;
    // The largest payload this end takes: what a frame may rebuild at most.
    virtual std::uint32_t maxPayload() const { return kKNDefaultMaxPayload; }
    // Whether the device offered renderer deltas in its hello (renderer_delta.h).
    virtual bool peerTakesRendererDeltas() const { return false; }

  protected:
    KNChannel() = default;
};

class KNSocketChannel final : public KNChannel {
  public:
    struct Options {
        std::uint32_t maxPayload = kKNDefaultMaxPayload;
        // Nothing heard for this long drops the connection.
        std::chrono::milliseconds idleTimeout{10000};
        // A Ping goes out after this long without anything sent.
        std::chrono::milliseconds pingInterval{2000};
        std::string description = "the device";
        // What the device's hello offered.
        bool peerTakesRendererDeltas = false;
    };

    // Takes over `socket`, a connected stream socket. Nothing is read before start().
    KNSocketChannel(int socket, Options options);
    ~KNSocketChannel() override;

    // Starts reading, once the handlers that must see the first frames are set.
    void start();

    void sendFrame(std::uint32_t type, std::uint32_t tag, std::vector<std::uint8_t> payload) override;
    void setFrameHandler(std::uint32_t type, dispatch::Queue* queue, FrameHandler handler) override;
    void setCloseHandler(const void* key, dispatch::Queue* queue, CloseHandler handler) override;
    void close() override;
    bool isOpen() const override;
    std::string description() const override { return options_.description; }
    std::uint32_t maxPayload() const override { return options_.maxPayload; }
    bool peerTakesRendererDeltas() const override { return options_.peerTakesRendererDeltas; }

  private:
    struct Handler {
        dispatch::Queue* queue = nullptr;
        FrameHandler handler;
    };

    void readLoop();
    void deliver(KNFrame frame);
    void finish(const std::string& reason);
    void writeAll(const std::vector<std::uint8_t>& bytes);

    int socket_;
    Options options_;
    mutable std::mutex mutex_;
    std::map<std::uint32_t, Handler> handlers_;
    struct CloseEntry {
        dispatch::Queue* queue = nullptr;
        CloseHandler handler;
    };
    std::map<const void*, CloseEntry> closeHandlers_;
    bool open_ = true;
    bool closeReported_ = false;
    bool closedHere_ = false; // by close(), which needs no log line
    std::chrono::steady_clock::time_point lastSent_;
    std::unique_ptr<dispatch::SerialQueue> writeQueue_;
    std::thread reader_;
};

// Reads one whole frame from a connected socket, waiting at most `timeout` for all of it: the device's
// hello, read before the connection becomes a channel.
KEResult<KNFrame> KNReadOneFrame(int socket, std::uint32_t maxPayload, std::chrono::milliseconds timeout);

} // namespace kelvo::hopline
