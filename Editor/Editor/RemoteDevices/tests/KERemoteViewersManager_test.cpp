#include "RemoteDevices/KERemoteViewersManager.h"

#include "KEFakeDeviceManager.h"

#include "Hopline/channel.h"
#include "Hopline/remote_device_protocol.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kelvo::hopline::KNChannel;
using kelvo::hopline::KNRemoteDeviceCommandBecomeViewer;
using kelvo::hopline::KNRemoteDeviceCommandResignViewer;

using FakeChannel = KEFakeChannel;
using FakeDeviceManager = KEFakeDeviceManager;

class RecordingOwner final : public KEViewerOwner {
  public:
    explicit RecordingOwner(std::string name) : name_(std::move(name)) {}
    void didConnectToRemoteDeviceViewer(const KERemoteDevice& device,
                                        const std::shared_ptr<KNChannel>& channel) override {
        events.push_back("connect " + device.deviceIdentifier);
        this->channel = channel;
    }
    void didDisconnectFromRemoteDeviceViewer(const KERemoteDevice& device) override {
        events.push_back("disconnect " + device.deviceIdentifier);
    }
    std::string viewerOwnerDescription() const override { return name_; }

    std::vector<std::string> events;
    std::shared_ptr<KNChannel> channel;

  private:
    std::string name_;
};

class RecordingObserver final : public KERemoteViewersObserver {
  public:
    void remoteViewersManagerRemoteDevicesChanged(KERemoteViewersManager&,
                                                  const std::vector<KERemoteDevice>& devices) override {
        events.push_back("devices " + std::to_string(devices.size()));
    }
    void remoteViewersManagerOwnersChanged(KERemoteViewersManager&) override { events.push_back("owners"); }
    void remoteViewersManagerRemoteDeviceAvailable(KERemoteViewersManager&,
                                                   const KERemoteDevice& device) override {
        events.push_back("available " + device.deviceIdentifier);
    }
    std::vector<std::string> events;
};

KERemoteDevice device(const std::string& identifier, std::int64_t status = 1) {
    return KERemoteDevice{"Phone " + identifier, status, kKERemoteViewerAPIVersion, identifier};
}

struct Rig {
    FakeDeviceManager* fake = nullptr;
    std::unique_ptr<KERemoteViewersManager> manager;
    KELogCapture log;

    explicit Rig(std::vector<KERemoteDevice> devices) {
        auto made = std::make_unique<FakeDeviceManager>();
        fake = made.get();
        fake->devices = std::move(devices);
        manager = std::make_unique<KERemoteViewersManager>(std::move(made));
    }
    // Answers the connect request `index` with a new channel.
    std::shared_ptr<FakeChannel> connect(std::size_t index) {
        auto channel = std::make_shared<FakeChannel>("channel " + std::to_string(index));
        fake->requests.at(index).onConnect(channel);
        return channel;
    }
};

TEST(KERemoteViewersManager, ClaimingConnectsAndTheChannelMakesTheDeviceAViewer) {
    Rig rig({device("a")});
    RecordingOwner owner("A");
    RecordingObserver observer;
    rig.manager->addObserver(observer);
    observer.events.clear();

    rig.manager->setDesiredDevice(device("a"), owner);
    ASSERT_EQ(rig.fake->requests.size(), 1u);
    EXPECT_EQ(observer.events, std::vector<std::string>{"owners"});
    EXPECT_EQ(rig.manager->ownerForDevice(device("a")), &owner);
    EXPECT_EQ(rig.manager->desiredDeviceForViewerOwner(owner)->deviceIdentifier, "a");
    EXPECT_EQ(rig.manager->firstAvailableDevice(), std::nullopt);

    const auto channel = rig.connect(0);
    EXPECT_EQ(channel->sent, std::vector<std::uint32_t>{KNRemoteDeviceCommandBecomeViewer});
    EXPECT_EQ(owner.events, std::vector<std::string>{"connect a"});
    EXPECT_EQ(owner.channel, channel);
    EXPECT_EQ(rig.manager->channelForDevice(device("a")), channel);
    EXPECT_EQ(rig.log.count("Connected to remote device!"), 1u);
}

TEST(KERemoteViewersManager, AssigningTheDeviceAnOwnerAlreadyHasDoesNothing) {
    Rig rig({device("a")});
    RecordingOwner owner("A");
    RecordingObserver observer;
    rig.manager->setDesiredDevice(device("a"), owner);
    rig.manager->addObserver(observer);
    observer.events.clear();
    rig.manager->setDesiredDevice(device("a"), owner);
    EXPECT_EQ(rig.fake->requests.size(), 1u);
    EXPECT_TRUE(observer.events.empty());
    EXPECT_TRUE(owner.events.empty());
}

TEST(KERemoteViewersManager, MovingADeviceToAnotherOwnerReconnectsForTheNewOwner) {
    Rig rig({device("a")});
    RecordingOwner first("A");
    RecordingOwner second("B");
    rig.manager->setDesiredDevice(device("a"), first);
    rig.connect(0);
    rig.manager->setDesiredDevice(device("a"), second);
    EXPECT_EQ(first.events, (std::vector<std::string>{"connect a", "disconnect a"}));
    EXPECT_EQ(rig.manager->desiredDeviceForViewerOwner(first), std::nullopt);
    EXPECT_EQ(rig.manager->ownerForDevice(device("a")), &second);
    // A connect even though the device has an open channel; the new owner gets the new one.
    ASSERT_EQ(rig.fake->requests.size(), 2u);
    EXPECT_TRUE(second.events.empty());
    const auto channel = rig.connect(1);
    EXPECT_EQ(second.events, std::vector<std::string>{"connect a"});
    EXPECT_EQ(second.channel, channel);
    EXPECT_EQ(rig.log.count("Should disconnect document A using device: Phone a (a)"), 1u);
}

TEST(KERemoteViewersManager, GivingAnOwnerNoDeviceKeepsTheChannelAndSendsResign) {
    Rig rig({device("a")});
    RecordingOwner owner("A");
    RecordingObserver observer;
    rig.manager->addObserver(observer);
    rig.manager->setDesiredDevice(device("a"), owner);
    const auto channel = rig.connect(0);
    observer.events.clear();
    rig.manager->setDesiredDevice(std::nullopt, owner);
    EXPECT_EQ(owner.events, (std::vector<std::string>{"connect a", "disconnect a"}));
    EXPECT_EQ(channel->sent, (std::vector<std::uint32_t>{KNRemoteDeviceCommandBecomeViewer,
                                                         KNRemoteDeviceCommandResignViewer}));
    EXPECT_TRUE(channel->open);
    EXPECT_EQ(rig.manager->channelForDevice(device("a")), channel);
    EXPECT_EQ(observer.events, std::vector<std::string>{"owners"});
    EXPECT_EQ(rig.manager->firstAvailableDevice()->deviceIdentifier, "a");
    EXPECT_EQ(rig.log.count("Culling unowned channel: channel 0"), 1u);
}

TEST(KERemoteViewersManager, GivingNoDeviceToAnOwnerThatWantsNoneStillNotifies) {
    Rig rig({device("a")});
    RecordingOwner owner("A");
    RecordingObserver observer;
    rig.manager->addObserver(observer);
    observer.events.clear();
    rig.manager->setDesiredDevice(std::nullopt, owner);
    EXPECT_EQ(observer.events, std::vector<std::string>{"owners"});
    EXPECT_TRUE(owner.events.empty());
}

TEST(KERemoteViewersManager, ANewObserverHearsOfAllDevicesAndTheFirstAvailable) {
    struct Case {
        const char* name;
        std::vector<KERemoteDevice> devices;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"none", {}, {"devices 0"}},
        {"one not ready", {device("a", 2)}, {"devices 1"}},
        {"a ready one after another",
         {device("a", 3), device("b"), device("c")},
         {"devices 3", "available b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.devices);
        RecordingObserver observer;
        rig.manager->addObserver(observer);
        EXPECT_EQ(observer.events, c.expected);
    }
}

TEST(KERemoteViewersManager, ARemovedOrGoneObserverHearsNothing) {
    Rig rig({device("a")});
    RecordingOwner owner("A");
    RecordingObserver kept;
    RecordingObserver removed;
    auto gone = std::make_unique<RecordingObserver>();
    rig.manager->addObserver(kept);
    rig.manager->addObserver(removed);
    rig.manager->addObserver(*gone);
    gone.reset();
    rig.manager->removeObserver(removed);
    kept.events.clear();
    removed.events.clear();
    rig.manager->setDesiredDevice(device("a"), owner);
    EXPECT_EQ(kept.events, std::vector<std::string>{"owners"});
    EXPECT_TRUE(removed.events.empty());
}

TEST(KERemoteViewersManager, AnUpdatedDeviceKeepsItsChannelAndBecomesAvailable) {
    Rig rig({device("a", 2), device("b")});
    RecordingOwner owner("A");
    RecordingObserver observer;
    rig.manager->setDesiredDevice(device("b"), owner);
    const auto channel = rig.connect(0);
    rig.manager->addObserver(observer);
    observer.events.clear();

    // b renamed, still ready: its channel moves to the new record; nothing becomes available.
    KERemoteDevice renamed = device("b");
    renamed.name = "Renamed";
    rig.fake->devices[1] = renamed;
    rig.fake->observer->discoveryUpdatedDevice(renamed, device("b"));
    EXPECT_EQ(rig.manager->channelForDevice(renamed), channel);
    EXPECT_EQ(rig.manager->desiredDeviceForViewerOwner(owner)->name, "Renamed");
    EXPECT_EQ(observer.events, std::vector<std::string>{"devices 2"});

    // a becomes ready and has no owner: available.
    observer.events.clear();
    rig.fake->devices[0] = device("a");
    rig.fake->observer->discoveryUpdatedDevice(device("a"), device("a", 2));
    EXPECT_EQ(observer.events, (std::vector<std::string>{"devices 2", "available a"}));
}

TEST(KERemoteViewersManager, ADeviceLeavingReadyLosesItsOwner) {
    Rig rig({device("a")});
    RecordingOwner owner("A");
    RecordingObserver observer;
    rig.manager->setDesiredDevice(device("a"), owner);
    rig.manager->addObserver(observer);
    observer.events.clear();
    rig.fake->devices[0] = device("a", 2);
    rig.fake->observer->discoveryUpdatedDevice(device("a", 2), device("a"));
    EXPECT_EQ(owner.events, std::vector<std::string>{"disconnect a"});
    EXPECT_EQ(rig.manager->desiredDeviceForViewerOwner(owner), std::nullopt);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"owners", "devices 1"}));
}

TEST(KERemoteViewersManager, TheOwnerOfALostDeviceIsToldAndLosesItsWish) {
    Rig rig({device("a")});
    RecordingOwner owner("A");
    RecordingObserver observer;
    rig.manager->setDesiredDevice(device("a"), owner);
    rig.connect(0);
    rig.manager->addObserver(observer);
    observer.events.clear();
    rig.fake->devices.clear();
    rig.fake->observer->discoveryLostDevice(device("a"));
    EXPECT_EQ(owner.events, (std::vector<std::string>{"connect a", "disconnect a"}));
    EXPECT_EQ(rig.manager->desiredDeviceForViewerOwner(owner), std::nullopt);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"owners", "devices 0"}));
    EXPECT_EQ(rig.log.count("Remote viewers manager - lost: Phone a (a)"), 1u);
}

TEST(KERemoteViewersManager, AClosedConnectionTellsTheOwnerButNotTheObservers) {
    Rig rig({device("a")});
    RecordingOwner owner("A");
    RecordingObserver observer;
    rig.manager->setDesiredDevice(device("a"), owner);
    const auto channel = rig.connect(0);
    rig.manager->addObserver(observer);
    observer.events.clear();
    rig.fake->requests[0].onDisconnect(channel);
    EXPECT_EQ(owner.events, (std::vector<std::string>{"connect a", "disconnect a"}));
    EXPECT_EQ(rig.manager->desiredDeviceForViewerOwner(owner), std::nullopt);
    EXPECT_EQ(rig.manager->channelForDevice(device("a")), nullptr);
    EXPECT_TRUE(observer.events.empty());
}

TEST(KERemoteViewersManager, AnOwnerThatGoesAwayDropsOutByItself) {
    Rig rig({device("a")});
    auto owner = std::make_unique<RecordingOwner>("A");
    rig.manager->setDesiredDevice(device("a"), *owner);
    owner.reset();
    EXPECT_EQ(rig.manager->ownerForDevice(device("a")), nullptr);
    // The connection made for it arrives afterwards and is told to nobody.
    const auto channel = rig.connect(0);
    EXPECT_EQ(channel->sent, std::vector<std::uint32_t>{KNRemoteDeviceCommandBecomeViewer});
    rig.fake->requests[0].onDisconnect(channel);
    EXPECT_EQ(rig.manager->firstAvailableDevice()->deviceIdentifier, "a");
}

TEST(KERemoteViewersManager, SendingACompositionWithoutAChannelConnectsWithoutBecomingAViewer) {
    Rig rig({device("a")});
    RecordingOwner owner("A");
    rig.manager->sendCompositionPackage("/nonexistent/x.kelvo", "x", std::nullopt,
                                        [](std::optional<KEError>) { FAIL() << "no device, no completion"; });
    EXPECT_TRUE(rig.fake->requests.empty());

    std::optional<KEError> result;
    bool completed = false;
    rig.manager->sendCompositionPackage("/nonexistent/x.kelvo", "x", device("a"),
                                        [&](std::optional<KEError> error) {
                                            completed = true;
                                            result = std::move(error);
                                        });
    ASSERT_EQ(rig.fake->requests.size(), 1u);
    // A failed connect ends the transfer with an error instead of leaving it waiting.
    rig.fake->requests[0].onDisconnect(nullptr);
    EXPECT_TRUE(completed);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->code, 6);

    rig.manager->sendCompositionPackage("/nonexistent/x.kelvo", "x", device("a"), nullptr);
    ASSERT_EQ(rig.fake->requests.size(), 2u);
    const auto channel = rig.connect(1);
    EXPECT_TRUE(channel->sent.empty() || channel->sent.front() != KNRemoteDeviceCommandBecomeViewer);
    EXPECT_EQ(rig.manager->channelForDevice(device("a")), channel);
}

TEST(KERemoteViewersManager, AnOwnerThatMovedOnIsNotToldWhenItsOldDeviceCloses) {
    Rig rig({device("a"), device("b")});
    RecordingOwner owner("A");
    rig.manager->setDesiredDevice(device("a"), owner);
    const auto first = rig.connect(0);
    rig.manager->setDesiredDevice(device("b"), owner);
    const auto second = rig.connect(1);
    owner.events.clear();
    rig.fake->requests[0].onDisconnect(first);
    EXPECT_TRUE(owner.events.empty());
    EXPECT_EQ(rig.manager->desiredDeviceForViewerOwner(owner)->deviceIdentifier, "b");
    EXPECT_EQ(rig.manager->channelForDevice(device("b")), second);
}

TEST(KERemoteViewersManager, AnOlderChannelClosingLeavesTheNewerOne) {
    Rig rig({device("a")});
    RecordingOwner first("A");
    RecordingOwner second("B");
    rig.manager->setDesiredDevice(device("a"), first);
    const auto older = rig.connect(0);
    rig.manager->setDesiredDevice(device("a"), second);
    const auto newer = rig.connect(1);
    rig.fake->requests[0].onDisconnect(older);
    EXPECT_EQ(rig.manager->channelForDevice(device("a")), newer);
    EXPECT_EQ(rig.manager->ownerForDevice(device("a")), &second);
    EXPECT_EQ(second.events, std::vector<std::string>{"connect a"});
}

} // namespace
