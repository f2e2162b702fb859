// kelvo-device: a stand-in for a phone running the viewer app, on a loopback port. See deviceUsageText().

#include "device_options.h"
#include "device_peer.h"

#include <iostream>

int main(int argc, char** argv) {
    const kelvo::device::DeviceCommandLine commandLine = kelvo::device::parseDeviceCommandLine(argc, argv);
    switch (commandLine.action) {
    case kelvo::device::DeviceCommandLine::Action::Help:
        std::cout << kelvo::device::deviceUsageText();
        return 0;
    case kelvo::device::DeviceCommandLine::Action::UsageError:
        std::cerr << "kelvo-device: " << commandLine.error << "\n" << kelvo::device::deviceUsageText();
        return 2;
    case kelvo::device::DeviceCommandLine::Action::Listen:
        break;
    }
    kelvo::device::DevicePeer peer(commandLine.options);
    const KEResult<std::uint16_t> port = peer.listen();
    if (!port) {
        std::cerr << "kelvo-device: " << port.error().message << "\n";
        return 1;
    }
    std::cout << "listening on 127.0.0.1:" << port.value() << std::endl;
    peer.serve();
    return 1;
}
