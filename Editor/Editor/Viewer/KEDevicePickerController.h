// KEDevicePickerController: the device picker's menu. It lists the phones attached by USB, the current
// device (marked, not choosable), and every device of the device library grouped by kind ("Watch",
// "Phone", "Tablet", "Computer", "Television" in submenus, "Window" devices directly in the menu, "Custom"
// after a separator), each device with a submenu of its frame colours when it has two or more. Choosing an
// entry is reported to the delegate; the picker changes nothing itself.
//
// Attached devices are plain records here (the USB discovery reports them): status 1 is ready, 2 is not
// listed, any other is listed but not choosable; a ready device whose viewer speaks another protocol
// version than 123 is listed disabled, with a suffix naming the side to upgrade.
//
// Main thread only.

#pragma once

#include "RemoteDevices/KERemoteDevice.h"
#include "Viewer/KEDeviceInfo.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QToolButton;

class KEDevicePickerController;

class KEDevicePickerControllerDelegate {
  public:
    virtual void devicePickerPickedRealDevice(KEDevicePickerController& picker,
                                              const KERemoteDevice& device) = 0;
    virtual void devicePickerPickedSimulatedDevice(KEDevicePickerController& picker,
                                                   const KEDeviceInfoRef& device) = 0;
    virtual void devicePickerPickedDeviceColor(KEDevicePickerController& picker,
                                               const std::string& colour) = 0;

  protected:
    ~KEDevicePickerControllerDelegate() = default;
};

class KEDevicePickerController final : public QObject {
  public:
    // The kinds in menu order, and their titles.
    static const std::vector<std::string>& orderedTypes();
    static QString titleForType(const std::string& type);
    // The kind a device is listed under: its type lower-cased, "custom" for any other.
    static std::string kindOfDevice(const KEDeviceInfo& device);
    // The colour names of a device, sorted without regard to case.
    static std::vector<std::string> sortedColors(const KEDeviceInfo& device);
    // The colour marked for the current device: `colour` when it has it, else "White", else the first sorted.
    static std::optional<std::string> selectedColor(const KEDeviceInfo& device, const std::string& colour);

    explicit KEDevicePickerController(QObject* parent = nullptr);
    ~KEDevicePickerController() override;

    void setDelegate(KEDevicePickerControllerDelegate* delegate) { delegate_ = delegate; }

    void setSimulatedDevices(std::vector<KEDeviceInfoRef> devices);
    void setRealDevices(std::vector<KERemoteDevice> devices);
    void setDevice(KEDeviceInfoRef device);
    void setDeviceColor(std::string colour);
    void setOwnedDevice(std::optional<KERemoteDevice> device);
    // The button that shows the menu and the selected item's title.
    void setDevicePickerButton(QToolButton* button);

    const KEDeviceInfoRef& device() const { return device_; }
    const std::string& deviceColor() const { return deviceColor_; }
    const std::vector<KERemoteDevice>& realCompatibleDevices() const { return realCompatibleDevices_; }
    // Made on first use.
    QMenu* devicePickerMenu();
    QAction* selectedDeviceMenuItem() const { return selected_; }

    // Rebuilds the menu (when it exists) and the button's title.
    void updateButton();

    // What choosing an item does (the items' triggered signals call these).
    void pickRealDevice(const KERemoteDevice& device);
    void pickSimulatedDevice(const KEDeviceInfoRef& device, const std::optional<std::string>& colour);

  private:
    void updateMenu();
    bool addDevices(const std::vector<KEDeviceInfoRef>& devices, QMenu* menu);

    KEDevicePickerControllerDelegate* delegate_ = nullptr;
    std::vector<KEDeviceInfoRef> simulatedDevices_;
    std::vector<KERemoteDevice> realDevices_;
    std::vector<KERemoteDevice> realCompatibleDevices_;
    KEDeviceInfoRef device_;
    std::string deviceColor_;
    std::optional<KERemoteDevice> ownedDevice_;
    QMenu* menu_ = nullptr;
    QAction* selected_ = nullptr;
    QPointer<QToolButton> button_;
};
