#include "RemoteDevices/KEDeviceManager.h"

#include "Hopline/channel.h"
#include "Hopline/renderer_delta.h"

#include "Dispatch/after.h"
#include "Dispatch/concurrent_queue.h"
#include "Dispatch/main_queue.h"
#include "Outcome/KELog.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>

using kelvo::hopline::KNChannel;
using kelvo::hopline::KNFrame;
using kelvo::hopline::KNSocketChannel;

namespace {

// Longest name or model a device may give; the rest is cut.
constexpr std::size_t kMaxNameLength = 200;

std::string cut(std::string text) {
    if (text.size() > kMaxNameLength) {
        text.resize(kMaxNameLength);
    }
    return text;
}

KEError helloError(const std::string& message) {
    return KEError{"com.orvanta.kelvo.remoteDevices", 1, message, {}};
}

// A stream to the device's viewer port and the hello read from it, or why not. Blocks.
struct Opened {
    int socket = -1;
    KEResult<KNFrame> hello = helloError("not connected");
};

Opened openAndReadHello(KEDeviceTransport& transport, const std::string& identifier, std::uint32_t port,
                        std::chrono::milliseconds timeout) {
    Opened opened;
    KEResult<int> socket = transport.connect(identifier, port);
    if (!socket) {
        opened.hello = socket.error();
        return opened;
    }
    opened.socket = socket.value();
    opened.hello = kelvo::hopline::KNReadOneFrame(opened.socket, kelvo::hopline::kKNMaxHelloBytes, timeout);
    if (opened.hello && opened.hello.value().type != kelvo::hopline::KNFrameTypeDeviceHello) {
        opened.hello = helloError("The device did not begin with its hello");
    }
    if (!opened.hello) {
        ::close(opened.socket);
        opened.socket = -1;
    }
    return opened;
}

bool sameRequester(const KEDeviceManaging::Requester& a, const KEDeviceManaging::Requester& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

KEResult<KERemoteDevice> KEDeviceFromHello(const KNFrame& frame, KERemoteDevice device) {
    const nlohmann::json hello =
        nlohmann::json::parse(frame.payload.begin(), frame.payload.end(), nullptr, false);
    if (!hello.is_object()) {
        return helloError("The device's hello is not a JSON object");
    }
    const auto name = hello.find("name");
    const auto version = hello.find("apiVersion");
    if (name == hello.end() || !name->is_string() || version == hello.end() ||
        !version->is_number_integer()) {
        return helloError("The device's hello lacks its name or protocol version");
    }
    device.name = cut(name->get<std::string>());
    device.apiVersion = version->get<std::int64_t>();
    device.model.reset();
    device.screenSize.reset();
    device.screenScale.reset();
    if (const auto model = hello.find("model"); model != hello.end() && model->is_string()) {
        device.model = cut(model->get<std::string>());
    }
    if (const auto size = hello.find("screenSize"); size != hello.end() && size->is_array() &&
                                                    size->size() == 2 && (*size)[0].is_number() &&
                                                    (*size)[1].is_number()) {
        device.screenSize = std::array<double, 2>{(*size)[0].get<double>(), (*size)[1].get<double>()};
    }
    if (const auto scale = hello.find("screenScale"); scale != hello.end() && scale->is_number()) {
        device.screenScale = scale->get<double>();
    }
    return device;
}

struct KEAttachedDeviceManager::Entry {
    KERemoteDevice device;
    std::shared_ptr<KEDeviceTransport> transport;
    std::string transportIdentifier;
    bool probing = false;
};

KEAttachedDeviceManager::KEAttachedDeviceManager() : KEAttachedDeviceManager(Options{}) {}

KEAttachedDeviceManager::KEAttachedDeviceManager(Options options)
    : options_(options), self_(std::make_shared<KEAttachedDeviceManager*>(this)) {}

KEAttachedDeviceManager::~KEAttachedDeviceManager() {
    self_.reset();
    for (const std::shared_ptr<KEDeviceTransport>& transport : transports_) {
        transport->stop();
    }
    for (const OpenChannel& open : openChannels_) {
        open.channel->setCloseHandler(this, nullptr, {});
        open.channel->close();
    }
}

void KEAttachedDeviceManager::addDiscoveryService(std::shared_ptr<KEDeviceTransport> transport) {
    transports_.push_back(transport);
    std::weak_ptr<KEAttachedDeviceManager*> weak = self_;
    std::weak_ptr<KEDeviceTransport> weakTransport = transport;
    transport->start([weak, weakTransport](const KEDeviceTransport::Event& event) {
        kelvo::dispatch::mainQueue().async([weak, weakTransport, event] {
            const auto self = weak.lock();
            const auto transport = weakTransport.lock();
            if (self && transport) {
                (*self)->transportEvent(transport, event);
            }
        });
    });
}

KEAttachedDeviceManager::Entry* KEAttachedDeviceManager::entryFor(const std::string& deviceIdentifier) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.device.deviceIdentifier == deviceIdentifier;
    });
    return found == entries_.end() ? nullptr : &*found;
}

void KEAttachedDeviceManager::transportEvent(const std::shared_ptr<KEDeviceTransport>& transport,
                                             const KEDeviceTransport::Event& event) {
    const std::string identifier = transport->name() + ":" + event.identifier;
    if (event.kind == KEDeviceTransport::Event::Kind::Detached) {
        const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
            return entry.device.deviceIdentifier == identifier;
        });
        if (found != entries_.end()) {
            const KERemoteDevice lost = found->device;
            entries_.erase(found);
            if (observer_ != nullptr) {
                observer_->discoveryLostDevice(lost);
            }
        }
        return;
    }
    if (entryFor(identifier) != nullptr) {
        return;
    }
    KERemoteDevice device;
    device.name = cut(event.name);
    device.status = kKERemoteDeviceStatusNotListed;
    device.deviceIdentifier = identifier;
    entries_.push_back(Entry{device, transport, event.identifier, false});
    if (observer_ != nullptr) {
        observer_->discoveryDiscoveredDevice(device);
    }
    probe(identifier);
}

void KEAttachedDeviceManager::probe(const std::string& deviceIdentifier) {
    Entry* entry = entryFor(deviceIdentifier);
    if (entry == nullptr || entry->probing || entry->device.status == kKERemoteDeviceStatusReady) {
        return;
    }
    entry->probing = true;
    std::weak_ptr<KEAttachedDeviceManager*> weak = self_;
    kelvo::dispatch::globalQueue().async([weak, transport = entry->transport, id = entry->transportIdentifier,
                                          deviceIdentifier, options = options_] {
        Opened opened = openAndReadHello(*transport, id, options.port, options.helloTimeout);
        if (opened.socket >= 0) {
            ::close(opened.socket);
        }
        kelvo::dispatch::mainQueue().async(
            [weak, deviceIdentifier, hello = std::move(opened.hello), options] {
                const auto self = weak.lock();
                Entry* entry = self ? (*self)->entryFor(deviceIdentifier) : nullptr;
                if (entry == nullptr) {
                    return;
                }
                entry->probing = false;
                KEResult<KERemoteDevice> updated =
                    hello ? KEDeviceFromHello(hello.value(), entry->device) : hello.error();
                if (!updated) {
                    // No viewer app answers yet: ask again while the device stays attached.
                    kelvo::dispatch::after(options.probeRetry, kelvo::dispatch::mainQueue(),
                                           [weak, deviceIdentifier] {
                                               if (const auto self = weak.lock()) {
                                                   (*self)->probe(deviceIdentifier);
                                               }
                                           });
                    return;
                }
                const KERemoteDevice stale = entry->device;
                entry->device = updated.value();
                entry->device.status = kKERemoteDeviceStatusReady;
                if ((*self)->observer_ != nullptr) {
                    (*self)->observer_->discoveryUpdatedDevice(entry->device, stale);
                }
            });
    });
}

std::vector<KERemoteDevice> KEAttachedDeviceManager::allDiscoveredDevices() const {
    std::vector<KERemoteDevice> devices;
    devices.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        devices.push_back(entry.device);
    }
    return devices;
}

void KEAttachedDeviceManager::connectDevice(const KERemoteDevice& device, const Requester& requester,
                                            ConnectHandler onConnect, DisconnectHandler onDisconnect) {
    Entry* entry = entryFor(device.deviceIdentifier);
    if (entry == nullptr) {
        kelvo::dispatch::mainQueue().async([requester, onDisconnect] {
            if (!requester.expired()) {
                onDisconnect(nullptr);
            }
        });
        return;
    }
    std::weak_ptr<KEAttachedDeviceManager*> weak = self_;
    for (OpenChannel& open : openChannels_) {
        if (open.deviceIdentifier == device.deviceIdentifier && open.channel->isOpen()) {
            // A device claimed again and again over one open channel keeps one handler per requester.
            std::erase_if(open.watchers, [&](const Watcher& watcher) {
                return watcher.requester.expired() || sameRequester(watcher.requester, requester);
            });
            open.watchers.push_back(Watcher{requester, std::move(onDisconnect)});
            // Asynchronous as a new connection would be, so callers see one order of events.
            kelvo::dispatch::mainQueue().async([channel = open.channel, onConnect] { onConnect(channel); });
            return;
        }
    }
    kelvo::dispatch::globalQueue().async([weak, transport = entry->transport, id = entry->transportIdentifier,
                                          deviceIdentifier = device.deviceIdentifier, options = options_,
                                          requester, onConnect = std::move(onConnect),
                                          onDisconnect = std::move(onDisconnect)] {
        Opened opened = openAndReadHello(*transport, id, options.port, options.helloTimeout);
        kelvo::dispatch::mainQueue().async([weak, deviceIdentifier, socket = opened.socket,
                                            hello = std::move(opened.hello), options, requester, onConnect,
                                            onDisconnect] {
            const auto self = weak.lock();
            if (!self) {
                if (socket >= 0) {
                    ::close(socket);
                }
                return;
            }
            KEAttachedDeviceManager& manager = **self;
            Entry* entry = manager.entryFor(deviceIdentifier);
            if (!hello) {
                KELog("Could not connect to " + deviceIdentifier + ": " + hello.error().message);
                // The viewer app went away: the device waits for it again.
                if (entry != nullptr && entry->device.status == kKERemoteDeviceStatusReady) {
                    const KERemoteDevice stale = entry->device;
                    entry->device.status = kKERemoteDeviceStatusNotListed;
                    if (manager.observer_ != nullptr) {
                        manager.observer_->discoveryUpdatedDevice(entry->device, stale);
                    }
                    manager.probe(deviceIdentifier);
                }
                if (!requester.expired()) {
                    onDisconnect(nullptr);
                }
                return;
            }
            KNSocketChannel::Options channelOptions;
            channelOptions.idleTimeout = options.idleTimeout;
            channelOptions.description = entry != nullptr ? entry->device.name : deviceIdentifier;
            channelOptions.peerTakesRendererDeltas =
                kelvo::hopline::KNHelloOffersRendererDeltas(hello.value().payload);
            auto channel = std::make_shared<KNSocketChannel>(socket, channelOptions);
            manager.openChannels_.push_back(
                OpenChannel{channel, deviceIdentifier, {Watcher{requester, onDisconnect}}});
            const KNChannel* key = channel.get();
            channel->setCloseHandler(&manager, &kelvo::dispatch::mainQueue(), [weak, key] {
                if (const auto self = weak.lock()) {
                    (*self)->channelClosed(key);
                }
            });
            channel->start();
            onConnect(channel);
        });
    });
}

void KEAttachedDeviceManager::channelClosed(const KNChannel* channel) {
    const auto found = std::find_if(openChannels_.begin(), openChannels_.end(),
                                    [&](const OpenChannel& open) { return open.channel.get() == channel; });
    if (found == openChannels_.end()) {
        return;
    }
    const OpenChannel closed = std::move(*found);
    openChannels_.erase(found);
    for (const Watcher& watcher : closed.watchers) {
        if (!watcher.requester.expired()) {
            watcher.onDisconnect(closed.channel);
        }
    }
}
