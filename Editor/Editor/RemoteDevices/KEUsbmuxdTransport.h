// KEUsbmuxdTransport: phones attached by USB through the usbmuxd daemon (libusbmuxd), which reports them
// as they come and go and relays a stream to a port on one of them. Devices are known by their UDID; only
// USB attachments count, not devices usbmuxd sees on the network.

#pragma once

#include "RemoteDevices/KEDeviceTransport.h"

#include <cstdint>
#include <map>
#include <mutex>

class KEUsbmuxdTransport final : public KEDeviceTransport {
  public:
    KEUsbmuxdTransport() = default;
    ~KEUsbmuxdTransport() override;

    std::string name() const override { return "usb"; }
    void start(EventHandler handler) override;
    void stop() override;
    KEResult<int> connect(const std::string& identifier, std::uint32_t port) override;

    // What libusbmuxd reports, one event at a time (its own thread).
    void deviceEvent(int kind, std::uint32_t handle, const std::string& udid, bool overUsb);

  private:
    std::mutex mutex_;
    EventHandler handler_;
    std::map<std::string, std::uint32_t> handles_; // UDID to usbmuxd's handle
    void* subscription_ = nullptr;
};
