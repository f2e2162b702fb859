// KERemoteViewersManager: the process-wide manager of attached devices that mirror a document's prototype.
// It keeps, for every viewer owner (a document's live viewer), the device that owner wants, and lets each
// device have at most one owner at a time. It connects to a device when an owner wants it, tells the
// device to become a viewer and hands the device's channel to the owner; it tells devices that no longer
// have an owner to resign, and reports devices and owners to its observers. It can also send a whole
// composition package to a device.
//
// Owners and observers are held weakly: one that goes away drops out by itself. Channels are held weakly
// too: the device manager keeps a connection open until it closes.
//
// Main thread only; observers and owners are called there.

#pragma once

#include "RemoteDevices/KEDeviceManager.h"
#include "RemoteDevices/KERemoteDevice.h"

#include "Outcome/KEError.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::hopline {
class KNChannel;
class KNRemoteCompositionWriter;
} // namespace kelvo::hopline

class KERemoteViewersManager;

// What the manager's weak references watch: an object's liveness token, gone with the object.
class KERemoteViewersWeakTarget {
  public:
    KERemoteViewersWeakTarget(const KERemoteViewersWeakTarget&) = delete;
    KERemoteViewersWeakTarget& operator=(const KERemoteViewersWeakTarget&) = delete;

  protected:
    KERemoteViewersWeakTarget() : alive_(std::make_shared<char>()) {}
    ~KERemoteViewersWeakTarget() = default;

  private:
    friend class KERemoteViewersManager;
    std::shared_ptr<char> alive_;
};

class KERemoteViewersObserver : public KERemoteViewersWeakTarget {
  public:
    virtual void remoteViewersManagerRemoteDevicesChanged(KERemoteViewersManager& manager,
                                                          const std::vector<KERemoteDevice>& devices) = 0;
    virtual void remoteViewersManagerOwnersChanged(KERemoteViewersManager& manager) = 0;
    virtual void remoteViewersManagerRemoteDeviceAvailable(KERemoteViewersManager& manager,
                                                           const KERemoteDevice& device) = 0;

  protected:
    ~KERemoteViewersObserver() = default;
};

class KEViewerOwner : public KERemoteViewersWeakTarget {
  public:
    virtual void
    didConnectToRemoteDeviceViewer(const KERemoteDevice& device,
                                   const std::shared_ptr<kelvo::hopline::KNChannel>& channel) = 0;
    virtual void didDisconnectFromRemoteDeviceViewer(const KERemoteDevice& device) = 0;
    // How the logs name the owner.
    virtual std::string viewerOwnerDescription() const = 0;

  protected:
    ~KEViewerOwner() = default;
};

class KERemoteViewersManager final : public KEDeviceManagerObserver {
  public:
    using CompletionHandler = std::function<void(std::optional<KEError> error)>;

    // The one manager, made on first use: USB devices through usbmuxd and the adb server, and the device
    // peers on the loopback ports that KELVO_DEVICE_PORTS lists (comma-separated), if it is set.
    static KERemoteViewersManager& sharedInstance();

    explicit KERemoteViewersManager(std::unique_ptr<KEDeviceManaging> deviceManager);
    ~KERemoteViewersManager();
    KERemoteViewersManager(const KERemoteViewersManager&) = delete;
    KERemoteViewersManager& operator=(const KERemoteViewersManager&) = delete;

    std::vector<KERemoteDevice> allDevices() const;
    // The first ready device that has no owner.
    std::optional<KERemoteDevice> firstAvailableDevice() const;
    std::optional<KERemoteDevice> desiredDeviceForViewerOwner(const KEViewerOwner& owner) const;
    KEViewerOwner* ownerForDevice(const std::optional<KERemoteDevice>& device) const;
    void setDesiredDevice(const std::optional<KERemoteDevice>& device, KEViewerOwner& owner);

    // Sends the ".kelvo" package folder `package` of the document `name`; nothing happens without a
    // device. `completion` runs on the main queue with the error, none on success.
    void sendCompositionPackage(const std::filesystem::path& package, const std::string& name,
                                const std::optional<KERemoteDevice>& device, CompletionHandler completion);

    // Tells the new observer at once of every device, and of the first available one if there is one.
    void addObserver(KERemoteViewersObserver& observer);
    void removeObserver(const KERemoteViewersObserver& observer);

    // The open channel of a device, for tests and diagnostics.
    std::shared_ptr<kelvo::hopline::KNChannel> channelForDevice(const KERemoteDevice& device) const;

    // KEDeviceManagerObserver
    void discoveryDiscoveredDevice(const KERemoteDevice& device) override;
    void discoveryLostDevice(const KERemoteDevice& device) override;
    void discoveryUpdatedDevice(const KERemoteDevice& updated, const KERemoteDevice& stale) override;

  private:
    struct Wish {
        KEViewerOwner* owner = nullptr;
        std::weak_ptr<char> alive;
        KERemoteDevice device;
    };
    struct ObserverRef {
        KERemoteViewersObserver* observer = nullptr;
        std::weak_ptr<char> alive;
    };
    using ChannelEntry = std::pair<KERemoteDevice, std::weak_ptr<kelvo::hopline::KNChannel>>;

    void dropGoneOwners() const;
    void removeWish(const KEViewerOwner& owner);
    void cullUnownedConnections();
    void disconnectDeviceIfOwned(const KERemoteDevice& device);
    void tellOwnerOfDisconnection(KEViewerOwner& owner, const KERemoteDevice& device);
    void storeChannel(const KERemoteDevice& device,
                      const std::shared_ptr<kelvo::hopline::KNChannel>& channel);
    void removeChannel(const KERemoteDevice& device,
                       const std::shared_ptr<kelvo::hopline::KNChannel>& closed);
    template <class Call> void notify(Call call);

    std::unique_ptr<KEDeviceManaging> deviceManager_;
    mutable std::vector<Wish> desiredDevices_;
    std::vector<ChannelEntry> channelsForDevices_;
    std::vector<ObserverRef> observers_;
    std::shared_ptr<kelvo::hopline::KNRemoteCompositionWriter> remoteCompositionWriter_;
    // Held weakly by the connection handlers.
    std::shared_ptr<KERemoteViewersManager*> self_;
};
