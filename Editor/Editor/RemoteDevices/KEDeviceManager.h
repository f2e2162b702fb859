// The device manager: the devices every transport has found, with what each said of itself, and the
// connections opened to them. KERemoteViewersManager talks to it through KEDeviceManaging, so that its
// tests put a fake in its place; KEAttachedDeviceManager is the real one.
//
// A device that a transport reports is listed at once as not listed (status 2). The manager then opens a
// stream to the viewer port and reads the device's hello: a device that answers becomes ready (status 1)
// with the name, protocol version and screen it gave; one that does not is asked again a little later,
// as long as it stays attached. Every connection starts the same way, so a connection becomes a channel
// only after its hello.
//
// Main thread only; every observer call and handler runs on the main queue.

#pragma once

#include "RemoteDevices/KEDeviceTransport.h"
#include "RemoteDevices/KERemoteDevice.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kelvo::hopline {
class KNChannel;
struct KNFrame;
} // namespace kelvo::hopline

class KEDeviceManagerObserver {
  public:
    virtual void discoveryDiscoveredDevice(const KERemoteDevice& device) = 0;
    virtual void discoveryLostDevice(const KERemoteDevice& device) = 0;
    // `updated` replaces `stale` (the same identifier).
    virtual void discoveryUpdatedDevice(const KERemoteDevice& updated, const KERemoteDevice& stale) = 0;

  protected:
    ~KEDeviceManagerObserver() = default;
};

class KEDeviceManaging {
  public:
    using ChannelRef = std::shared_ptr<kelvo::hopline::KNChannel>;
    using ConnectHandler = std::function<void(const ChannelRef& channel)>;
    // The channel that closed; none when the connection could not be made.
    using DisconnectHandler = std::function<void(const ChannelRef& channel)>;
    // Who asks for a connection, watched for its end: a device can be claimed again and again while its
    // channel stays open, and only the latest disconnect handler of each requester still alive is kept.
    using Requester = std::weak_ptr<const void>;

    virtual ~KEDeviceManaging() = default;
    virtual std::vector<KERemoteDevice> allDiscoveredDevices() const = 0;
    // Connects to the device for `requester`: `onConnect` with the channel, then `onDisconnect` once when
    // it closes; only `onDisconnect` when no connection can be made. A device already connected gives its
    // open channel again, and `onDisconnect` then replaces the one this requester gave for that channel
    // before. A requester that has gone is not called. The manager keeps the channel open until it closes.
    virtual void connectDevice(const KERemoteDevice& device, const Requester& requester,
                               ConnectHandler onConnect, DisconnectHandler onDisconnect) = 0;
    // Not owned; null stops the reports.
    virtual void setObserver(KEDeviceManagerObserver* observer) = 0;
};

// Reads a device's hello into the record: name, protocol version and screen; the error when the payload
// is not a hello. The status is left alone.
KEResult<KERemoteDevice> KEDeviceFromHello(const kelvo::hopline::KNFrame& frame, KERemoteDevice device);

class KEAttachedDeviceManager final : public KEDeviceManaging {
  public:
    struct Options {
        std::uint32_t port = kelvo::hopline::KelvoPeerTalkPortNumber;
        std::chrono::milliseconds helloTimeout{3000};
        std::chrono::milliseconds probeRetry{3000};
        std::chrono::milliseconds idleTimeout{10000};
    };

    KEAttachedDeviceManager();
    explicit KEAttachedDeviceManager(Options options);
    ~KEAttachedDeviceManager() override;

    // Starts the transport; its devices join the list.
    void addDiscoveryService(std::shared_ptr<KEDeviceTransport> transport);

    std::vector<KERemoteDevice> allDiscoveredDevices() const override;
    void connectDevice(const KERemoteDevice& device, const Requester& requester, ConnectHandler onConnect,
                       DisconnectHandler onDisconnect) override;
    void setObserver(KEDeviceManagerObserver* observer) override { observer_ = observer; }

  private:
    struct Entry;
    struct Watcher {
        Requester requester;
        DisconnectHandler onDisconnect;
    };
    struct OpenChannel {
        ChannelRef channel;
        std::string deviceIdentifier;
        std::vector<Watcher> watchers;
    };

    void transportEvent(const std::shared_ptr<KEDeviceTransport>& transport,
                        const KEDeviceTransport::Event& event);
    void probe(const std::string& deviceIdentifier);
    void channelClosed(const kelvo::hopline::KNChannel* channel);
    Entry* entryFor(const std::string& deviceIdentifier);

    Options options_;
    std::vector<std::shared_ptr<KEDeviceTransport>> transports_;
    std::vector<Entry> entries_;
    std::vector<OpenChannel> openChannels_;
    KEDeviceManagerObserver* observer_ = nullptr;
    // Work that comes back to the main queue checks that the manager still lives.
    std::shared_ptr<KEAttachedDeviceManager*> self_;
};
