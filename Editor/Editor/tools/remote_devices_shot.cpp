// remote-devices-shot PNG PORT...: the device picker's menu with the devices the remote viewers manager
// finds on the given loopback ports (kelvo-device peers), above the built-in device descriptions, written
// to PNG once every port has answered or five seconds have passed. The first device found is picked, so
// the menu shows it checked.

#include "RemoteDevices/KEDeviceManager.h"
#include "RemoteDevices/KELoopbackTransport.h"
#include "RemoteDevices/KERemoteViewersManager.h"
#include "Viewer/KEDeviceInfo.h"
#include "Viewer/KEDeviceLibrary.h"
#include "Viewer/KEDevicePickerController.h"

#include "Dispatch/qt_main_queue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <iostream>

namespace {

class Owner final : public KEViewerOwner {
  public:
    void didConnectToRemoteDeviceViewer(const KERemoteDevice&,
                                        const std::shared_ptr<kelvo::hopline::KNChannel>&) override {}
    void didDisconnectFromRemoteDeviceViewer(const KERemoteDevice&) override {}
    std::string viewerOwnerDescription() const override { return "screenshot"; }
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    kelvo::dispatch::bindMainQueueToQt();
    if (argc < 3) {
        std::cerr << "Usage: remote-devices-shot PNG PORT...\n";
        return 2;
    }
    std::string list;
    for (int i = 2; i < argc; ++i) {
        list += (i > 2 ? "," : "") + std::string(argv[i]);
    }
    const auto ports = KELoopbackTransport::parsePorts(list);
    if (!ports) {
        std::cerr << "remote-devices-shot: not a list of ports: " << list << "\n";
        return 2;
    }
    auto deviceManager = std::make_unique<KEAttachedDeviceManager>();
    deviceManager->addDiscoveryService(std::make_shared<KELoopbackTransport>(*ports));
    KERemoteViewersManager manager(std::move(deviceManager));
    QElapsedTimer clock;
    clock.start();
    const auto ready = [&] {
        std::size_t count = 0;
        for (const KERemoteDevice& device : manager.allDevices()) {
            count += device.status == kKERemoteDeviceStatusReady ? 1 : 0;
        }
        return count == ports->size();
    };
    while (!ready() && clock.elapsed() < 5000) {
        QTest::qWait(20);
    }
    Owner owner;
    if (const auto available = manager.firstAvailableDevice()) {
        manager.setDesiredDevice(available, owner);
    }

    KEDevicePickerController picker;
    QToolButton button;
    picker.setSimulatedDevices(*KEDeviceLibrary::sharedLibrary().devices());
    picker.setDevice(KEDeviceLibrary::sharedLibrary().devices()->front());
    picker.setRealDevices(manager.allDevices());
    picker.setOwnedDevice(manager.desiredDeviceForViewerOwner(owner));
    picker.setDevicePickerButton(&button);
    QMenu* menu = picker.devicePickerMenu();
    menu->popup({40, 40});
    QTest::qWait(100);
    const bool saved = menu->grab().save(QString::fromLocal8Bit(argv[1]));
    menu->close();
    return saved ? 0 : 1;
}
