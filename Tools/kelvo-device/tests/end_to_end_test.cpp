// The editor's remote viewers manager against kelvo-device over loopback: the device is found, claimed,
// made a viewer, and runs the composition the manager sends with the same values kelvo-run gives.

#include "RemoteDevices/KERemoteViewersManager.h"

#include "Hopline/channel.h"

#include "Dispatch/main_queue.h"

#include "../../../Editor/Editor/RemoteDevices/tests/KELoopbackServer.h"
#include "device_test_support.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kCounterToggle = kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "counter_toggle";

template <class Predicate> bool drainUntil(Predicate done) {
    return KEDrainMainQueueUntil(done, 60s);
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Owner final : public KEViewerOwner {
  public:
    void didConnectToRemoteDeviceViewer(const KERemoteDevice&,
                                        const std::shared_ptr<kelvo::hopline::KNChannel>& channel) override {
        this->channel = channel;
    }
    void didDisconnectFromRemoteDeviceViewer(const KERemoteDevice&) override { ++disconnections; }
    std::string viewerOwnerDescription() const override { return "test document"; }
    std::shared_ptr<kelvo::hopline::KNChannel> channel;
    int disconnections = 0;
};

class Observer final : public KERemoteViewersObserver {
  public:
    void remoteViewersManagerRemoteDevicesChanged(KERemoteViewersManager&,
                                                  const std::vector<KERemoteDevice>&) override {}
    void remoteViewersManagerOwnersChanged(KERemoteViewersManager&) override {}
    void remoteViewersManagerRemoteDeviceAvailable(KERemoteViewersManager&,
                                                   const KERemoteDevice& device) override {
        available = device;
    }
    std::optional<KERemoteDevice> available;
};

TEST(KelvoDeviceEndToEnd, TheDeviceRunsTheSentCompositionWithKelvoRunsValues) {
    const fs::path folder = fs::temp_directory_path() / ("kelvo-device-e2e-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path deviceValues = folder / "device-values.jsonl";
    const fs::path runValues = folder / "run-values.jsonl";

    Child run({kelvo::testing::builtPath(KELVO_RUN).string(), "-n", "12", "--values", runValues.string(),
               kCounterToggle.string()});
    ASSERT_EQ(run.wait(), 0);

    const fs::path frames = folder / "frames";
    Child device({kelvo::testing::builtPath(KELVO_DEVICE).string(), "--port", "0", "--name", "Loopback Phone",
                  "-n", "12", "--values", deviceValues.string(), "--png", frames.string()});
    const std::uint16_t port = listeningPort(device);
    ASSERT_NE(port, 0);

    const std::unique_ptr<KERemoteViewersManager> made = loopbackViewersManager(port);
    KERemoteViewersManager& manager = *made;
    Observer observer;
    manager.addObserver(observer);
    ASSERT_TRUE(drainUntil([&] { return observer.available.has_value(); }));
    EXPECT_EQ(observer.available->name, "Loopback Phone");
    EXPECT_TRUE(observer.available->isCompatible());

    Owner owner;
    manager.setDesiredDevice(observer.available, owner);
    ASSERT_TRUE(drainUntil([&] { return owner.channel != nullptr; }));
    EXPECT_TRUE(owner.channel->isOpen());

    std::optional<std::optional<KEError>> result;
    manager.sendCompositionPackage(kCounterToggle, "counter_toggle", observer.available,
                                   [&](std::optional<KEError> error) { result = std::move(error); });
    ASSERT_TRUE(drainUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(result->has_value()) << (*result)->message;

    const std::string expected = contents(runValues);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(contents(deviceValues), expected);
    EXPECT_EQ(expected, contents(kCounterToggle / "expected-values.jsonl"));
    // The device drew what it ran.
    EXPECT_TRUE(fs::is_regular_file(frames / "frame-00000.png"));
    EXPECT_TRUE(fs::is_regular_file(frames / "frame-00011.png"));

    // The device going away reaches the owner.
    ::kill(device.pid, SIGTERM);
    device.wait();
    ASSERT_TRUE(drainUntil([&] { return owner.disconnections > 0; }));
    EXPECT_EQ(manager.desiredDeviceForViewerOwner(owner), std::nullopt);
    fs::remove_all(folder);
}

} // namespace
