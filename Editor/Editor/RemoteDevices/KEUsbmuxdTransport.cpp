#include "RemoteDevices/KEUsbmuxdTransport.h"

#include "Outcome/KELog.h"

#include <usbmuxd.h>

#include <cstring>

namespace {

void usbmuxdCallback(const usbmuxd_event_t* event, void* userData) {
    const usbmuxd_device_info_t& device = event->device;
    const std::string udid(device.udid, strnlen(device.udid, sizeof device.udid));
    static_cast<KEUsbmuxdTransport*>(userData)->deviceEvent(event->event, device.handle, udid,
                                                            device.conn_type == CONNECTION_TYPE_USB);
}

} // namespace

KEUsbmuxdTransport::~KEUsbmuxdTransport() {
    stop();
}

void KEUsbmuxdTransport::start(EventHandler handler) {
    {
        std::lock_guard lock(mutex_);
        if (subscription_ != nullptr) {
            return;
        }
        handler_ = std::move(handler);
    }
    usbmuxd_subscription_context_t context = nullptr;
    // libusbmuxd keeps trying in the background while no daemon runs.
    if (usbmuxd_events_subscribe(&context, usbmuxdCallback, this) != 0) {
        KELog("USB devices: could not watch usbmuxd");
        return;
    }
    std::lock_guard lock(mutex_);
    subscription_ = context;
}

void KEUsbmuxdTransport::stop() {
    void* subscription = nullptr;
    {
        std::lock_guard lock(mutex_);
        subscription = subscription_;
        subscription_ = nullptr;
    }
    if (subscription != nullptr) {
        usbmuxd_events_unsubscribe(static_cast<usbmuxd_subscription_context_t>(subscription));
    }
    std::lock_guard lock(mutex_);
    handler_ = nullptr;
}

void KEUsbmuxdTransport::deviceEvent(int kind, std::uint32_t handle, const std::string& udid, bool overUsb) {
    EventHandler handler;
    Event event;
    {
        std::lock_guard lock(mutex_);
        if (!handler_ || udid.empty()) {
            return;
        }
        handler = handler_;
        if (kind == UE_DEVICE_ADD && overUsb) {
            handles_[udid] = handle;
            event = Event{Event::Kind::Attached, udid, "USB device"};
        } else if (kind == UE_DEVICE_REMOVE && handles_.erase(udid) > 0) {
            event = Event{Event::Kind::Detached, udid, {}};
        } else {
            return;
        }
    }
    handler(event);
}

KEResult<int> KEUsbmuxdTransport::connect(const std::string& identifier, std::uint32_t port) {
    std::uint32_t handle = 0;
    {
        std::lock_guard lock(mutex_);
        const auto found = handles_.find(identifier);
        if (found == handles_.end()) {
            return KEError{"com.orvanta.kelvo.remoteDevices", 2, "The USB device is no longer attached", {}};
        }
        handle = found->second;
    }
    if (port > 0xFFFF) {
        return KEError{"com.orvanta.kelvo.remoteDevices", 3, "No such port", {}};
    }
    const int socket = usbmuxd_connect(handle, static_cast<unsigned short>(port));
    if (socket < 0) {
        return KEPosixError(-socket, "Could not reach the viewer on the USB device");
    }
    return socket;
}
