// Fakes for the remote viewers manager's tests: a device manager whose devices and connections the test
// decides, and a channel that records what is sent on it.

#pragma once

#include "RemoteDevices/KEDeviceManager.h"

#include "Hopline/channel.h"

#include <memory>
#include <string>
#include <vector>

class KEFakeChannel final : public kelvo::hopline::KNChannel {
  public:
    explicit KEFakeChannel(std::string name) : name_(std::move(name)) {}
    void sendFrame(std::uint32_t type, std::uint32_t, std::vector<std::uint8_t>) override {
        sent.push_back(type);
    }
    void setFrameHandler(std::uint32_t, kelvo::dispatch::Queue*, FrameHandler) override {}
    void setCloseHandler(const void*, kelvo::dispatch::Queue*, CloseHandler) override {}
    void close() override { open = false; }
    bool isOpen() const override { return open; }
    std::string description() const override { return name_; }

    std::vector<std::uint32_t> sent;
    bool open = true;

  private:
    std::string name_;
};

// Each connect request waits until the test answers it.
class KEFakeDeviceManager final : public KEDeviceManaging {
  public:
    struct Request {
        KERemoteDevice device;
        Requester requester;
        ConnectHandler onConnect;
        DisconnectHandler onDisconnect;
    };

    std::vector<KERemoteDevice> allDiscoveredDevices() const override { return devices; }
    void connectDevice(const KERemoteDevice& device, const Requester& requester, ConnectHandler onConnect,
                       DisconnectHandler onDisconnect) override {
        requests.push_back(Request{device, requester, std::move(onConnect), std::move(onDisconnect)});
    }
    void setObserver(KEDeviceManagerObserver* newObserver) override { observer = newObserver; }

    std::vector<KERemoteDevice> devices;
    std::vector<Request> requests;
    KEDeviceManagerObserver* observer = nullptr;
};
