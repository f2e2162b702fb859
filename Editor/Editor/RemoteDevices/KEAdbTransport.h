// KEAdbTransport: Android devices attached by USB, through the adb server on this machine (loopback port
// 5037 unless told otherwise). A thread keeps a "host:track-devices" request open and turns the server's
// device lists into attach and detach events; while no server runs it asks again every few seconds. A
// stream to a port on a device is a new request: "host:transport:<serial>", then "tcp:<port>".
//
// The server's answers are read with their lengths checked (at most 64 KiB, as its four hex digits allow)
// and serial numbers with control characters are passed over.

#pragma once

#include "RemoteDevices/KEDeviceTransport.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

class KEAdbTransport final : public KEDeviceTransport {
  public:
    static constexpr std::uint16_t kDefaultServerPort = 5037;

    explicit KEAdbTransport(std::uint16_t serverPort = kDefaultServerPort,
                            std::chrono::milliseconds retry = std::chrono::milliseconds(3000))
        : serverPort_(serverPort), retry_(retry) {}
    ~KEAdbTransport() override;

    // The serial numbers of the devices that are ready ("device" state) in one list of the server.
    static std::set<std::string> readyDevices(std::string_view list);

    std::string name() const override { return "adb"; }
    void start(EventHandler handler) override;
    void stop() override;
    KEResult<int> connect(const std::string& identifier, std::uint32_t port) override;

  private:
    void track();
    void report(const std::set<std::string>& now);

    std::uint16_t serverPort_;
    std::chrono::milliseconds retry_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int trackingSocket_ = -1;
    EventHandler handler_;
    std::set<std::string> attached_;
    std::thread thread_;
};
