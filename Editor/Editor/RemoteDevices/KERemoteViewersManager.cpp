#include "RemoteDevices/KERemoteViewersManager.h"

#include "RemoteDevices/KEAdbTransport.h"
#include "RemoteDevices/KELoopbackTransport.h"
#include "RemoteDevices/KEUsbmuxdTransport.h"

#include "Hopline/channel.h"
#include "Hopline/remote_composition_writer.h"
#include "Hopline/remote_device_protocol.h"

#include "Dispatch/main_queue.h"
#include "Outcome/KELog.h"

#include <algorithm>
#include <cstdlib>

using kelvo::hopline::KNChannel;
using kelvo::hopline::KNRemoteCompositionWriter;

namespace {

void sendCommand(KNChannel& channel, std::uint32_t command) {
    channel.sendFrame(command, 0, {});
}

std::string describe(const KERemoteDevice& device) {
    return device.name + " (" + device.deviceIdentifier + ")";
}

} // namespace

KERemoteViewersManager& KERemoteViewersManager::sharedInstance() {
    static KERemoteViewersManager* const shared = [] {
        auto deviceManager = std::make_unique<KEAttachedDeviceManager>();
        deviceManager->addDiscoveryService(std::make_shared<KEUsbmuxdTransport>());
        deviceManager->addDiscoveryService(std::make_shared<KEAdbTransport>());
        if (const char* ports = std::getenv("KELVO_DEVICE_PORTS"); ports != nullptr && *ports != '\0') {
            if (auto parsed = KELoopbackTransport::parsePorts(ports)) {
                deviceManager->addDiscoveryService(std::make_shared<KELoopbackTransport>(std::move(*parsed)));
            } else {
                KELog("KELVO_DEVICE_PORTS is not a list of ports: " + std::string(ports));
            }
        }
        // Lives as long as the process.
        return new KERemoteViewersManager(std::move(deviceManager));
    }();
    return *shared;
}

KERemoteViewersManager::KERemoteViewersManager(std::unique_ptr<KEDeviceManaging> deviceManager)
    : deviceManager_(std::move(deviceManager)), self_(std::make_shared<KERemoteViewersManager*>(this)) {
    deviceManager_->setObserver(this);
}

KERemoteViewersManager::~KERemoteViewersManager() {
    deviceManager_->setObserver(nullptr);
}

template <class Call> void KERemoteViewersManager::notify(Call call) {
    // A copy: an observer may add or remove observers while it is told.
    const std::vector<ObserverRef> observers = observers_;
    for (const ObserverRef& ref : observers) {
        if (!ref.alive.expired() && ref.observer != nullptr) {
            call(*ref.observer);
        }
    }
}

void KERemoteViewersManager::dropGoneOwners() const {
    std::erase_if(desiredDevices_, [](const Wish& wish) { return wish.alive.expired(); });
}

std::vector<KERemoteDevice> KERemoteViewersManager::allDevices() const {
    return deviceManager_->allDiscoveredDevices();
}

std::optional<KERemoteDevice> KERemoteViewersManager::firstAvailableDevice() const {
    for (const KERemoteDevice& device : allDevices()) {
        if (device.status == kKERemoteDeviceStatusReady && ownerForDevice(device) == nullptr) {
            return device;
        }
    }
    return std::nullopt;
}

std::optional<KERemoteDevice>
KERemoteViewersManager::desiredDeviceForViewerOwner(const KEViewerOwner& owner) const {
    dropGoneOwners();
    for (const Wish& wish : desiredDevices_) {
        if (wish.owner == &owner) {
            return wish.device;
        }
    }
    return std::nullopt;
}

KEViewerOwner* KERemoteViewersManager::ownerForDevice(const std::optional<KERemoteDevice>& device) const {
    if (!device) {
        return nullptr;
    }
    dropGoneOwners();
    for (const Wish& wish : desiredDevices_) {
        if (wish.device.isSameDevice(*device)) {
            return wish.owner;
        }
    }
    return nullptr;
}

void KERemoteViewersManager::removeWish(const KEViewerOwner& owner) {
    std::erase_if(desiredDevices_, [&](const Wish& wish) { return wish.owner == &owner; });
}

void KERemoteViewersManager::tellOwnerOfDisconnection(KEViewerOwner& owner, const KERemoteDevice& device) {
    KELog("Should disconnect document " + owner.viewerOwnerDescription() +
          " using device: " + describe(device));
    owner.didDisconnectFromRemoteDeviceViewer(device);
}

std::shared_ptr<KNChannel> KERemoteViewersManager::channelForDevice(const KERemoteDevice& device) const {
    for (const ChannelEntry& entry : channelsForDevices_) {
        if (entry.first.isSameDevice(device)) {
            return entry.second.lock();
        }
    }
    return nullptr;
}

void KERemoteViewersManager::storeChannel(const KERemoteDevice& device,
                                          const std::shared_ptr<KNChannel>& channel) {
    std::erase_if(channelsForDevices_,
                  [&](const ChannelEntry& entry) { return entry.first.isSameDevice(device); });
    channelsForDevices_.emplace_back(device, channel);
}

void KERemoteViewersManager::removeChannel(const KERemoteDevice& device,
                                           const std::shared_ptr<KNChannel>& closed) {
    // A newer channel of the device stays; so does the entry when the connection was never made.
    std::erase_if(channelsForDevices_, [&](const ChannelEntry& entry) {
        if (!entry.first.isSameDevice(device)) {
            return false;
        }
        const std::shared_ptr<KNChannel> stored = entry.second.lock();
        return stored == nullptr || stored == closed;
    });
}

void KERemoteViewersManager::setDesiredDevice(const std::optional<KERemoteDevice>& device,
                                              KEViewerOwner& owner) {
    const std::optional<KERemoteDevice> previous = desiredDeviceForViewerOwner(owner);
    KEViewerOwner* current = ownerForDevice(device);
    if (current == &owner) {
        return;
    }
    if (current != nullptr) {
        tellOwnerOfDisconnection(*current, *device);
        removeWish(*current);
    }
    if (previous) {
        tellOwnerOfDisconnection(owner, *previous);
    }
    if (device) {
        removeWish(owner);
        desiredDevices_.push_back(Wish{&owner, owner.alive_, *device});
        cullUnownedConnections();
        std::weak_ptr<KERemoteViewersManager*> weak = self_;
        std::weak_ptr<char> ownerAlive = owner.alive_;
        KEViewerOwner* ownerPointer = &owner;
        const KERemoteDevice wanted = *device;
        // One disconnect handler per owner: an owner that claims the device again replaces its own.
        deviceManager_->connectDevice(
            wanted, KEDeviceManaging::Requester(owner.alive_),
            [weak, wanted](const std::shared_ptr<KNChannel>& channel) {
                const auto self = weak.lock();
                if (!self) {
                    return;
                }
                KELog("Connected to remote device!");
                sendCommand(*channel, kelvo::hopline::KNRemoteDeviceCommandBecomeViewer);
                (*self)->storeChannel(wanted, channel);
                if (KEViewerOwner* owner = (*self)->ownerForDevice(wanted)) {
                    owner->didConnectToRemoteDeviceViewer(wanted, channel);
                }
            },
            [weak, wanted, ownerAlive, ownerPointer](const std::shared_ptr<KNChannel>& channel) {
                const auto self = weak.lock();
                if (!self) {
                    return;
                }
                KELog("Disconnected from remote device!");
                (*self)->removeChannel(wanted, channel);
                // Only an owner that still wants this device loses it: one that has moved on to another
                // device keeps that one and its channel.
                if (ownerAlive.expired()) {
                    return;
                }
                const std::optional<KERemoteDevice> wish =
                    (*self)->desiredDeviceForViewerOwner(*ownerPointer);
                if (wish && wish->isSameDevice(wanted)) {
                    (*self)->tellOwnerOfDisconnection(*ownerPointer, wanted);
                    (*self)->removeWish(*ownerPointer);
                }
            });
    } else {
        removeWish(owner);
        cullUnownedConnections();
    }
    notify([this](KERemoteViewersObserver& observer) { observer.remoteViewersManagerOwnersChanged(*this); });
}

void KERemoteViewersManager::cullUnownedConnections() {
    for (const ChannelEntry& entry : channelsForDevices_) {
        if (ownerForDevice(entry.first) != nullptr) {
            continue;
        }
        if (const std::shared_ptr<KNChannel> channel = entry.second.lock()) {
            KELog("Culling unowned channel: " + channel->description());
            sendCommand(*channel, kelvo::hopline::KNRemoteDeviceCommandResignViewer);
        }
    }
}

void KERemoteViewersManager::sendCompositionPackage(const std::filesystem::path& package,
                                                    const std::string& name,
                                                    const std::optional<KERemoteDevice>& device,
                                                    CompletionHandler completion) {
    if (!device) {
        return;
    }
    if (const std::shared_ptr<KNChannel> channel = channelForDevice(*device)) {
        std::shared_ptr<KNRemoteCompositionWriter> writer =
            KNRemoteCompositionWriter::initWithCompositionPackage(package, name);
        remoteCompositionWriter_ = writer;
        std::weak_ptr<KERemoteViewersManager*> weak = self_;
        KNRemoteCompositionWriter* key = writer.get();
        writer->sendCompositionOverChannel(
            channel, kelvo::dispatch::mainQueue(), [weak, key, completion](std::optional<KEError> error) {
                if (completion) {
                    completion(std::move(error));
                }
                if (const auto self = weak.lock(); self && (*self)->remoteCompositionWriter_.get() == key) {
                    (*self)->remoteCompositionWriter_.reset();
                }
            });
        return;
    }
    std::weak_ptr<KERemoteViewersManager*> weak = self_;
    const KERemoteDevice target = *device;
    deviceManager_->connectDevice(
        target, KEDeviceManaging::Requester(self_),
        [weak, target, package, name, completion](const std::shared_ptr<KNChannel>& channel) {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            KELog("Connected to remote device!");
            (*self)->storeChannel(target, channel);
            if (KEViewerOwner* owner = (*self)->ownerForDevice(target)) {
                owner->didConnectToRemoteDeviceViewer(target, channel);
            }
            if ((*self)->channelForDevice(target) != nullptr) {
                (*self)->sendCompositionPackage(package, name, target, completion);
            } else if (completion) {
                completion(KEError{kelvo::hopline::KNCompositionErrorDomain,
                                   5,
                                   "The device went away before it answered",
                                   {}});
            }
        },
        [weak, target, completion](const std::shared_ptr<KNChannel>& channel) {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            KELog("Disconnected from remote device!");
            (*self)->removeChannel(target, channel);
            KELog("Should disconnect document (null) using device: " + describe(target));
            // A connection that could not be made would otherwise leave the caller waiting for ever.
            if (channel == nullptr && completion) {
                completion(KEError{
                    kelvo::hopline::KNCompositionErrorDomain, 6, "Could not connect to " + target.name, {}});
            }
        });
}

void KERemoteViewersManager::addObserver(KERemoteViewersObserver& observer) {
    observers_.push_back(ObserverRef{&observer, observer.alive_});
    observer.remoteViewersManagerRemoteDevicesChanged(*this, allDevices());
    if (const std::optional<KERemoteDevice> available = firstAvailableDevice()) {
        observer.remoteViewersManagerRemoteDeviceAvailable(*this, *available);
    }
}

void KERemoteViewersManager::removeObserver(const KERemoteViewersObserver& observer) {
    for (ObserverRef& ref : observers_) {
        if (ref.observer == &observer) {
            ref = ObserverRef{};
        }
    }
}

void KERemoteViewersManager::disconnectDeviceIfOwned(const KERemoteDevice& device) {
    if (KEViewerOwner* owner = ownerForDevice(device)) {
        setDesiredDevice(std::nullopt, *owner);
    }
}

void KERemoteViewersManager::discoveryDiscoveredDevice(const KERemoteDevice& device) {
    KELog("Remote viewers manager - found: " + describe(device));
    const std::vector<KERemoteDevice> devices = allDevices();
    notify([&](KERemoteViewersObserver& observer) {
        observer.remoteViewersManagerRemoteDevicesChanged(*this, devices);
    });
}

void KERemoteViewersManager::discoveryLostDevice(const KERemoteDevice& device) {
    KELog("Remote viewers manager - lost: " + describe(device));
    disconnectDeviceIfOwned(device);
    const std::vector<KERemoteDevice> devices = allDevices();
    notify([&](KERemoteViewersObserver& observer) {
        observer.remoteViewersManagerRemoteDevicesChanged(*this, devices);
    });
}

void KERemoteViewersManager::discoveryUpdatedDevice(const KERemoteDevice& updated,
                                                    const KERemoteDevice& stale) {
    if (updated.status != kKERemoteDeviceStatusReady) {
        disconnectDeviceIfOwned(updated);
    }
    const std::vector<KERemoteDevice> devices = allDevices();
    notify([&](KERemoteViewersObserver& observer) {
        observer.remoteViewersManagerRemoteDevicesChanged(*this, devices);
    });
    if (updated.status != stale.status && updated.status == kKERemoteDeviceStatusReady &&
        ownerForDevice(updated) == nullptr) {
        notify([&](KERemoteViewersObserver& observer) {
            observer.remoteViewersManagerRemoteDeviceAvailable(*this, updated);
        });
    }
    for (ChannelEntry& entry : channelsForDevices_) {
        if (entry.first.isSameDevice(stale)) {
            entry.first = updated;
        }
    }
    for (Wish& wish : desiredDevices_) {
        if (wish.device.isSameDevice(stale)) {
            wish.device = updated;
        }
    }
}
