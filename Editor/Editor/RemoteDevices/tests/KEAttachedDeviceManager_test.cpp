#include "RemoteDevices/KEDeviceManager.h"
#include "RemoteDevices/KELoopbackTransport.h"
#include "RemoteDevices/KERemoteViewersManager.h"

#include "KELoopbackServer.h"

#include "Hopline/channel.h"
#include "Hopline/remote_device_protocol.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using kelvo::hopline::KNEncodeFrame;
using kelvo::hopline::KNFrame;

void sendHello(int socket, const std::string& json) {
    const auto frame = KNEncodeFrame(kelvo::hopline::KNFrameTypeDeviceHello, 0,
                                     std::vector<std::uint8_t>(json.begin(), json.end()));
    ::send(socket, frame.data(), frame.size(), MSG_NOSIGNAL);
}

// A device's viewer app at `peer`: it says `hello` on the manager's probe, which it then hangs up, and on
// the channel that follows, which it keeps open as `held`; each connection is counted in `accepted`.
std::thread viewerApp(KELoopbackServer& peer, std::string hello, std::atomic<int>& held,
                      std::atomic<int>& accepted) {
    return std::thread([&peer, hello = std::move(hello), &held, &accepted] {
        for (int i = 0; i < 2; ++i) {
            const int client = peer.accept();
            ++accepted;
            sendHello(client, hello);
            if (i == 0) {
                ::close(client);
            } else {
                held = client;
            }
        }
    });
}

// A manager's options that probe a silent device again after `retry`, soon enough for a test.
KEAttachedDeviceManager::Options probingAgainAfter(std::chrono::milliseconds retry) {
    KEAttachedDeviceManager::Options options;
    options.probeRetry = retry;
    return options;
}

// Points `manager` at the viewer app at `peer` alone.
void findOnlyAt(KEAttachedDeviceManager& manager, const KELoopbackServer& peer) {
    manager.addDiscoveryService(
        std::make_shared<KELoopbackTransport>(std::vector<std::uint16_t>{peer.port()}));
}

class RecordingObserver final : public KEDeviceManagerObserver {
  public:
    void discoveryDiscoveredDevice(const KERemoteDevice& device) override { found.push_back(device); }
    void discoveryLostDevice(const KERemoteDevice& device) override { lost.push_back(device); }
    void discoveryUpdatedDevice(const KERemoteDevice& updated, const KERemoteDevice&) override {
        this->updated.push_back(updated);
    }
    std::vector<KERemoteDevice> found, lost, updated;
};

TEST(KEDeviceFromHello, ReadsWhatTheDeviceSays) {
    struct Case {
        const char* name;
        std::string json;
        bool ok;
    };
    const Case cases[] = {
        {"full",
         R"({"name":"Pixel","apiVersion":123,"model":"P7","screenSize":[412,915],"screenScale":2.625})",
         true},
        {"minimal", R"({"name":"X","apiVersion":122})", true},
        {"not an object", R"([1,2])", false},
        {"no version", R"({"name":"X"})", false},
        {"version as text", R"({"name":"X","apiVersion":"123"})", false},
        {"not JSON", "{", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KERemoteDevice device{"before", 2, 0, "loopback:1"};
        auto read = KEDeviceFromHello(KNFrame{kelvo::hopline::KNFrameTypeDeviceHello, 0,
                                              std::vector<std::uint8_t>(c.json.begin(), c.json.end())},
                                      device);
        EXPECT_EQ(read.ok(), c.ok);
    }
    const std::string full =
        R"({"name":"Pixel","apiVersion":123,"model":"P7","screenSize":[412,915],"screenScale":2.625})";
    auto read = KEDeviceFromHello(KNFrame{100, 0, std::vector<std::uint8_t>(full.begin(), full.end())},
                                  KERemoteDevice{"before", 2, 0, "id"});
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value().name, "Pixel");
    EXPECT_EQ(read.value().apiVersion, 123);
    EXPECT_EQ(read.value().model, "P7");
    EXPECT_EQ(read.value().screenSize, (std::array<double, 2>{412, 915}));
    EXPECT_EQ(read.value().screenScale, 2.625);
    EXPECT_EQ(read.value().deviceIdentifier, "id");
    EXPECT_EQ(read.value().status, 2);
}

TEST(KELoopbackTransport, ParsesAListOfPorts) {
    EXPECT_EQ(KELoopbackTransport::parsePorts("2871,40000"), (std::vector<std::uint16_t>{2871, 40000}));
    EXPECT_EQ(KELoopbackTransport::parsePorts(""), std::vector<std::uint16_t>{});
    EXPECT_EQ(KELoopbackTransport::parsePorts("0"), std::nullopt);
    EXPECT_EQ(KELoopbackTransport::parsePorts("70000"), std::nullopt);
    EXPECT_EQ(KELoopbackTransport::parsePorts("12,x"), std::nullopt);
}

TEST(KEAttachedDeviceManager, ADeviceIsReadyOnceItsViewerSaysHelloAndConnectionsBecomeChannels) {
    KELogCapture log;
    KELoopbackServer peer;
    std::atomic<int> accepted = 0;
    std::atomic<int> held = -1;
    // The channel stays open until the test ends it.
    std::thread device = viewerApp(peer, R"({"name":"Peer","apiVersion":123})", held, accepted);
    RecordingObserver observer;
    {
        KEAttachedDeviceManager manager(probingAgainAfter(50ms));
        manager.setObserver(&observer);
        findOnlyAt(manager, peer);
        ASSERT_TRUE(KEDrainMainQueueUntil([&] { return !observer.updated.empty(); }));
        ASSERT_EQ(observer.found.size(), 1u);
        EXPECT_EQ(observer.found[0].status, kKERemoteDeviceStatusNotListed);
        const std::string identifier = "loopback:" + std::to_string(peer.port());
        EXPECT_EQ(observer.found[0].deviceIdentifier, identifier);
        EXPECT_EQ(observer.updated[0].status, kKERemoteDeviceStatusReady);
        EXPECT_EQ(observer.updated[0].name, "Peer");
        ASSERT_EQ(manager.allDiscoveredDevices().size(), 1u);
        EXPECT_TRUE(manager.allDiscoveredDevices()[0].isCompatible());

        std::shared_ptr<kelvo::hopline::KNChannel> connected;
        const auto first = std::make_shared<int>(1);
        int disconnected = 0;
        manager.connectDevice(
            manager.allDiscoveredDevices()[0], first,
            [&](const std::shared_ptr<kelvo::hopline::KNChannel>& channel) { connected = channel; },
            [&](const std::shared_ptr<kelvo::hopline::KNChannel>& channel) {
                EXPECT_EQ(channel, connected);
                ++disconnected;
            });
        ASSERT_TRUE(KEDrainMainQueueUntil([&] { return connected != nullptr; }));
        EXPECT_TRUE(connected->isOpen());
        // A device already connected gives its open channel again. Each requester hears of its close once,
        // through the handler it gave last; a requester that has gone hears nothing.
        struct Claim {
            std::shared_ptr<int> requester;
            std::shared_ptr<kelvo::hopline::KNChannel> channel;
            int disconnected = 0;
        };
        const auto second = std::make_shared<int>(2);
        std::vector<Claim> claims{{first, nullptr, 0},
                                  {first, nullptr, 0},
                                  {second, nullptr, 0},
                                  {second, nullptr, 0},
                                  {std::make_shared<int>(3), nullptr, 0}};
        for (Claim& claim : claims) {
            manager.connectDevice(
                manager.allDiscoveredDevices()[0], claim.requester,
                [&claim](const std::shared_ptr<kelvo::hopline::KNChannel>& channel) {
                    claim.channel = channel;
                },
                [&claim](const std::shared_ptr<kelvo::hopline::KNChannel>&) { ++claim.disconnected; });
            ASSERT_TRUE(KEDrainMainQueueUntil([&] { return claim.channel != nullptr; }));
            EXPECT_EQ(claim.channel, connected);
        }
        claims[4].requester.reset();
        device.join();
        ::close(held);
        ASSERT_TRUE(
            KEDrainMainQueueUntil([&] { return claims[1].disconnected + claims[3].disconnected == 2; }));
        // Whatever else was queued for the close has run by now.
        kelvo::dispatch::mainQueue().drain();
        EXPECT_EQ(disconnected, 0);
        EXPECT_EQ(claims[0].disconnected, 0);
        EXPECT_EQ(claims[1].disconnected, 1);
        EXPECT_EQ(claims[2].disconnected, 0);
        EXPECT_EQ(claims[3].disconnected, 1);
        EXPECT_EQ(claims[4].disconnected, 0);
    }
    EXPECT_EQ(accepted, 2);
}

// A viewer app built to the protocol before renderer deltas says nothing of them: its channel carries
// every renderer message whole. Only a hello that offers them turns them on.
TEST(KEAttachedDeviceManager, AChannelTakesRendererDeltasOnlyWhenItsDevicesHelloOfferedThem) {
    struct Case {
        const char* hello;
        bool deltas;
    };
    for (const Case& hello : {Case{R"({"name":"Peer","apiVersion":123})", false},
                              Case{R"({"name":"Peer","apiVersion":123,"rendererDeltas":2})", false},
                              Case{R"({"name":"Peer","apiVersion":123,"rendererDeltas":1})", true}}) {
        KELoopbackServer peer;
        std::atomic<int> held = -1;
        std::atomic<int> accepted = 0;
        std::thread device = viewerApp(peer, hello.hello, held, accepted);
        RecordingObserver observer;
        {
            KEAttachedDeviceManager manager(probingAgainAfter(50ms));
            manager.setObserver(&observer);
            findOnlyAt(manager, peer);
            ASSERT_TRUE(KEDrainMainQueueUntil([&] { return !observer.updated.empty(); })) << hello.hello;
            std::shared_ptr<kelvo::hopline::KNChannel> connected;
            const auto requester = std::make_shared<int>(1);
            manager.connectDevice(
                manager.allDiscoveredDevices()[0], requester,
                [&](const std::shared_ptr<kelvo::hopline::KNChannel>& channel) { connected = channel; },
                [](const std::shared_ptr<kelvo::hopline::KNChannel>&) {});
            ASSERT_TRUE(KEDrainMainQueueUntil([&] { return connected != nullptr; })) << hello.hello;
            EXPECT_EQ(connected->peerTakesRendererDeltas(), hello.deltas) << hello.hello;
            device.join();
            ::close(held);
        }
    }
}

TEST(KEAttachedDeviceManager, ADeviceWithoutAViewerStaysUnlistedAndAFailedConnectEndsAtOnce) {
    KELogCapture log;
    KELoopbackServer peer;
    // Accepts and hangs up without a hello, as a port without the viewer app would.
    std::atomic<bool> stop = false;
    std::thread device([&] {
        while (!stop) {
            const int client = peer.accept();
            if (client < 0) {
                return;
            }
            ::close(client);
        }
    });
    RecordingObserver observer;
    {
        KEAttachedDeviceManager manager(probingAgainAfter(20ms));
        manager.setObserver(&observer);
        findOnlyAt(manager, peer);
        ASSERT_TRUE(KEDrainMainQueueUntil([&] { return !observer.found.empty(); }));
        bool failed = false;
        const auto requester = std::make_shared<int>();
        manager.connectDevice(
            observer.found[0], requester, [&](const auto&) { ADD_FAILURE() << "no hello, no channel"; },
            [&](const std::shared_ptr<kelvo::hopline::KNChannel>& channel) {
                EXPECT_EQ(channel, nullptr);
                failed = true;
            });
        ASSERT_TRUE(KEDrainMainQueueUntil([&] { return failed; }));
        EXPECT_TRUE(observer.updated.empty());
        EXPECT_EQ(manager.allDiscoveredDevices()[0].status, kKERemoteDeviceStatusNotListed);
    }
    stop = true;
    peer.shutdown();
    device.join();
}

class LoopbackViewerOwner final : public KEViewerOwner {
  public:
    void didConnectToRemoteDeviceViewer(const KERemoteDevice&,
                                        const std::shared_ptr<kelvo::hopline::KNChannel>&) override {
        ++connects;
    }
    void didDisconnectFromRemoteDeviceViewer(const KERemoteDevice&) override { ++disconnects; }
    std::string viewerOwnerDescription() const override { return "owner"; }
    int connects = 0;
    int disconnects = 0;
};

TEST(KEAttachedDeviceManager, AnOwnerThatClaimsItsDeviceAgainAndAgainHearsOfTheCloseOnce) {
    KELogCapture log;
    KELoopbackServer peer;
    std::atomic<int> held = -1;
    std::atomic<int> accepted = 0;
    std::thread device = viewerApp(peer, R"({"name":"Peer","apiVersion":123})", held, accepted);
    auto made = std::make_unique<KEAttachedDeviceManager>(probingAgainAfter(50ms));
    findOnlyAt(*made, peer);
    KERemoteViewersManager manager(std::move(made));
    ASSERT_TRUE(KEDrainMainQueueUntil([&] { return manager.firstAvailableDevice().has_value(); }));
    const KERemoteDevice phone = *manager.firstAvailableDevice();
    LoopbackViewerOwner owner;
    for (int claim = 1; claim <= 4; ++claim) {
        manager.setDesiredDevice(phone, owner);
        ASSERT_TRUE(KEDrainMainQueueUntil([&] { return owner.connects == claim; }));
        if (claim < 4) {
            manager.setDesiredDevice(std::nullopt, owner);
        }
    }
    const int disconnectsBefore = owner.disconnects;
    device.join();
    ::close(held);
    ASSERT_TRUE(KEDrainMainQueueUntil([&] { return log.count("Disconnected from remote device!") > 0; }));
    kelvo::dispatch::mainQueue().drain();
    EXPECT_EQ(log.count("Disconnected from remote device!"), 1u);
    EXPECT_EQ(owner.disconnects, disconnectsBefore + 1);
    EXPECT_FALSE(manager.desiredDeviceForViewerOwner(owner).has_value());
}

} // namespace
