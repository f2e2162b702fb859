// KELoopbackTransport: device peers on this machine (kelvo-device), each listening on a loopback port of
// its own. Every port given is reported as one attached device, "loopback:<port>"; whether a peer really
// listens there, the device manager learns when it asks for the hello.

#pragma once

#include "RemoteDevices/KEDeviceTransport.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class KELoopbackTransport final : public KEDeviceTransport {
  public:
    explicit KELoopbackTransport(std::vector<std::uint16_t> ports) : ports_(std::move(ports)) {}

    // The ports of a comma-separated list ("2871,2872"); none when any entry is not a port from 1 to 65535.
    static std::optional<std::vector<std::uint16_t>> parsePorts(std::string_view list);

    std::string name() const override { return "loopback"; }
    void start(EventHandler handler) override;
    void stop() override {}
    // The device's own port stands in for the viewer port.
    KEResult<int> connect(const std::string& identifier, std::uint32_t port) override;

  private:
    std::vector<std::uint16_t> ports_;
};
