#include "device_peer.h"

#include "runner.h"

#include "Hopline/channel.h"
#include "Hopline/remote_device_protocol.h"
#include "Hopline/renderer_delta.h"
#include "Hopline/renderer_relay.h"

#include "Dispatch/serial_queue.h"
#include "Viewforge/engine_bridge.h"
#include "Viewforge/image.h"
#include "Viewforge/renderer.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <thread>

namespace kelvo::device {

namespace {

namespace fs = std::filesystem;
using hopline::KNFrame;
using hopline::KNSocketChannel;

constexpr int kMaxSessions = 4;

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// A private folder for one received composition, removed with the object.
class ReceivedFolder {
  public:
    ReceivedFolder() {
        std::string pattern = (fs::temp_directory_path() / "kelvo-device-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ReceivedFolder() {
        if (!path_.empty()) {
            std::error_code error;
            fs::remove_all(path_, error);
        }
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Runs one received archive; the error text, or empty when it ran.
std::string runReceived(const std::vector<std::uint8_t>& archive, const run::RunOptions& runOptions) {
    ReceivedFolder folder;
    if (folder.path().empty()) {
        return "kelvo-device: could not make a folder for the composition";
    }
    const fs::path file = folder.path() / "received.lattix";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(archive.data()),
                  static_cast<std::streamsize>(archive.size()));
        if (!out.flush()) {
            return "kelvo-device: could not store the composition";
        }
    }
    run::RunOptions options = runOptions;
    options.path = file.string();
    const int status = run::runComposition(options);
    if (status != run::kExitDone) {
        return "kelvo-device: the composition did not run (status " + std::to_string(status) +
               "; the reason is on the device's standard error)";
    }
    return {};
}

// The editor's engine drawn over the connection. The renderer's channel work has a queue of its own, so
// that the session may stop the renderer from its queue while the renderer waits for channel work.
class Viewer final : public viewforge::KRRendererDelegate {
  public:
    Viewer(const std::shared_ptr<KNSocketChannel>& channel, const run::RunOptions& options)
        : options_(options),
          queue_(std::make_unique<dispatch::SerialQueue>("com.orvanta.kelvo.device.viewer")),
          relay_(std::make_unique<hopline::KNRendererRelay>(channel, *queue_)) {
        renderer_ = viewforge::KRRenderer::rendererWithType(
            viewforge::KRRendererTypeCoreAnimation,
            std::make_shared<viewforge::KRRendererEngineBridge>(relay_->rendererEnd(), queue_.get()));
        renderer_->setScreenSize({options.screenWidth, options.screenHeight});
        renderer_->setScreenScale(options.screenScale);
        renderer_->setDelegate(this);
        renderer_->startRunning();
    }
    ~Viewer() override {
        renderer_->stopRunning();
        renderer_->setDelegate(nullptr);
        renderer_.reset();
        relay_.reset();
    }

    void rendererUpdatedInfo(viewforge::KRRenderer&, const viewforge::KRRendererInfo&) override {}
    void rendererDidRenderTime(viewforge::KRRenderer& renderer, double, std::int64_t frameNumber) override {
        if (options_.pngFolder.empty() || frameNumber < 0 ||
            static_cast<std::uint64_t>(frameNumber) >= options_.frames) {
            return;
        }
        char name[40];
        std::snprintf(name, sizeof name, "viewer-%05lld.png", static_cast<long long>(frameNumber));
        std::error_code error;
        fs::create_directories(options_.pngFolder, error);
        if (const auto image = renderer.outputImage()) {
            if (const auto failed =
                    viewforge::KRWritePNG(*image, (fs::path(options_.pngFolder) / name).string())) {
                std::cerr << "kelvo-device: " << *failed << "\n";
            }
        }
    }

  private:
    run::RunOptions options_;
    std::unique_ptr<dispatch::SerialQueue> queue_;
    std::unique_ptr<hopline::KNRendererRelay> relay_;
    std::unique_ptr<viewforge::KRRenderer> renderer_;
};

} // namespace

DevicePeer::~DevicePeer() {
    if (listener_ >= 0) {
        ::close(listener_);
    }
}

KEResult<std::uint16_t> DevicePeer::listen() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        return KEPosixError(errno, "Could not make a socket");
    }
    const int reuse = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options_.port);
    // Loopback only: nothing outside this machine reaches the peer.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0) {
        return KEPosixError(errno, "Could not listen on 127.0.0.1:" + std::to_string(options_.port));
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

void DevicePeer::serve() {
    for (;;) {
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            std::cerr << "kelvo-device: accept failed: " << std::strerror(errno) << "\n";
            return;
        }
        if (sessions_ >= kMaxSessions) {
            ::close(socket);
            continue;
        }
        ++sessions_;
        std::thread([this, socket] {
            serveConnection(socket);
            --sessions_;
        }).detach();
    }
}

void DevicePeer::serveConnection(int socket) {
    dispatch::SerialQueue queue("com.orvanta.kelvo.device.session");
    KNSocketChannel::Options channelOptions;
    channelOptions.maxPayload = hopline::kKNMaxCompositionBytes;
    channelOptions.description = "the editor";
    auto channel = std::make_shared<KNSocketChannel>(socket, channelOptions);
    std::unique_ptr<Viewer> viewer;
    std::promise<void> closed;

    channel->setFrameHandler(hopline::KNFrameTypeComposition, &queue, [&](const KNFrame& frame) {
        std::cerr << "kelvo-device: received a composition of " << frame.payload.size() << " bytes\n";
        const std::string error = runReceived(frame.payload, options_.run);
        channel->sendFrame(hopline::KNFrameTypeCompositionResult, frame.tag, bytesOf(error));
    });
    channel->setFrameHandler(hopline::KNRemoteDeviceCommandBecomeViewer, &queue, [&](const KNFrame&) {
        if (viewer == nullptr) {
            std::cerr << "kelvo-device: now a viewer of the editor\n";
            viewer = std::make_unique<Viewer>(channel, options_.run);
        }
    });
    channel->setFrameHandler(hopline::KNRemoteDeviceCommandResignViewer, &queue, [&](const KNFrame&) {
        if (viewer != nullptr) {
            std::cerr << "kelvo-device: no longer a viewer\n";
            viewer.reset();
        }
    });
    channel->setCloseHandler(this, &queue, [&] { closed.set_value(); });

    const nlohmann::json hello = {{"name", options_.name},
                                  {"apiVersion", hopline::KNRemoteViewerAPIVersion},
                                  {"model", "kelvo-device"},
                                  {"screenSize", {options_.run.screenWidth, options_.run.screenHeight}},
                                  {"screenScale", options_.run.screenScale},
                                  // Its relay rebuilds the editor's deltas.
                                  {hopline::KNHelloKeyRendererDeltas, hopline::KNRendererDeltaFormat}};
    channel->sendFrame(hopline::KNFrameTypeDeviceHello, 0, bytesOf(hello.dump()));
    channel->start();
    closed.get_future().wait();
    // The viewer's renderer uses the queue; it goes before the queue and the channel do.
    queue.sync([&] { viewer.reset(); });
    for (const std::uint32_t type :
         {hopline::KNFrameTypeComposition, hopline::KNRemoteDeviceCommandBecomeViewer,
          hopline::KNRemoteDeviceCommandResignViewer}) {
        channel->setFrameHandler(type, nullptr, {});
    }
}

} // namespace kelvo::device
