// KEDeviceTransport: one way of finding attached devices and of opening a stream to a port on one of
// them. The USB transports are usbmuxd (KEUsbmuxdTransport) and the adb server (KEAdbTransport); a device
// peer on this machine is reached on loopback (KELoopbackTransport). Each is small on purpose: what a
// device is, whether it is ready and what it says, the device manager finds out over the stream itself.

#pragma once

#include "Outcome/KEError.h"

#include <cstdint>
#include <functional>
#include <string>

class KEDeviceTransport {
  public:
    struct Event {
        enum class Kind { Attached, Detached };
        Kind kind = Kind::Attached;
        // Unique within the transport (a USB serial number, a port).
        std::string identifier;
        // What to call the device until it names itself; empty on Detached.
        std::string name;
    };
    using EventHandler = std::function<void(const Event& event)>;

    virtual ~KEDeviceTransport() = default;

    // The prefix of the device identifiers this transport reports ("usb", "adb", "loopback").
    virtual std::string name() const = 0;
    // Starts watching; `handler` may be called on any thread, also after stop() has begun but never after
    // it has returned. Attached devices already there are reported as attached.
    virtual void start(EventHandler handler) = 0;
    virtual void stop() = 0;
    // Opens a stream to `port` on the device: a connected socket the caller owns, or why not. Blocks; any
    // thread.
    virtual KEResult<int> connect(const std::string& identifier, std::uint32_t port) = 0;

  protected:
    KEDeviceTransport() = default;
    KEDeviceTransport(const KEDeviceTransport&) = delete;
    KEDeviceTransport& operator=(const KEDeviceTransport&) = delete;
};

// Connects to 127.0.0.1:`port`: a connected socket or the error. For transports that reach a local
// server or peer.
KEResult<int> KEConnectToLoopback(std::uint16_t port);
