#include "Viewer/KEDevicePickerController.h"

#include <QCoreApplication>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <map>

namespace {

QString localized(const char* text) {
    return QCoreApplication::translate("KEDevicePickerController", text);
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

} // namespace

const std::vector<std::string>& KEDevicePickerController::orderedTypes() {
    static const std::vector<std::string> types{"watch", "phone",  "tablet", "computer",
                                                "tv",    "window", "custom"};
    return types;
}

QString KEDevicePickerController::titleForType(const std::string& type) {
    static const std::map<std::string, const char*> titles{
        {"watch", "Watch"},   {"phone", "Phone"},   {"tablet", "Tablet"}, {"computer", "Computer"},
        {"tv", "Television"}, {"window", "Window"}, {"custom", "Custom"}};
    const auto found = titles.find(type);
    return found == titles.end() ? QString() : localized(found->second);
}

std::string KEDevicePickerController::kindOfDevice(const KEDeviceInfo& device) {
    const std::string type = lowered(device.type());
    const auto& types = orderedTypes();
    return std::find(types.begin(), types.end(), type) == types.end() ? "custom" : type;
}

std::vector<std::string> KEDevicePickerController::sortedColors(const KEDeviceInfo& device) {
    std::vector<std::string> colours;
    for (const auto& [name, file] : device.deviceImages()) {
        colours.push_back(name);
    }
    std::stable_sort(colours.begin(), colours.end(), [](const std::string& a, const std::string& b) {
        return QString::compare(QString::fromStdString(a), QString::fromStdString(b), Qt::CaseInsensitive) <
               0;
    });
    return colours;
}

std::optional<std::string> KEDevicePickerController::selectedColor(const KEDeviceInfo& device,
                                                                   const std::string& colour) {
    const std::vector<std::string> colours = sortedColors(device);
    for (const std::string& wanted : {colour, std::string(kDeviceDefaultColor)}) {
        if (std::find(colours.begin(), colours.end(), wanted) != colours.end()) {
            return wanted;
        }
    }
    return colours.empty() ? std::nullopt : std::optional<std::string>(colours.front());
}

KEDevicePickerController::KEDevicePickerController(QObject* parent) : QObject(parent) {}

KEDevicePickerController::~KEDevicePickerController() {
    delete menu_;
}

void KEDevicePickerController::setSimulatedDevices(std::vector<KEDeviceInfoRef> devices) {
    simulatedDevices_ = std::move(devices);
    updateButton();
}

void KEDevicePickerController::setRealDevices(std::vector<KERemoteDevice> devices) {
    realDevices_ = std::move(devices);
    updateButton();
}

void KEDevicePickerController::setDevice(KEDeviceInfoRef device) {
    if (device != device_) {
        device_ = std::move(device);
        updateButton();
    }
}

void KEDevicePickerController::setDeviceColor(std::string colour) {
    if (colour != deviceColor_) {
        deviceColor_ = std::move(colour);
        updateButton();
    }
}

void KEDevicePickerController::setOwnedDevice(std::optional<KERemoteDevice> device) {
    if (device != ownedDevice_) {
        ownedDevice_ = std::move(device);
        updateButton();
    }
}

void KEDevicePickerController::setDevicePickerButton(QToolButton* button) {
    if (button != button_) {
        button_ = button;
        updateButton();
    }
}

QMenu* KEDevicePickerController::devicePickerMenu() {
    if (menu_ == nullptr) {
        menu_ = new QMenu(localized("Menu"));
        updateMenu();
    }
    return menu_;
}

void KEDevicePickerController::updateButton() {
    if (menu_ != nullptr) {
        updateMenu();
    }
    if (button_ == nullptr) {
        return;
    }
    button_->setMenu(devicePickerMenu());
    button_->setPopupMode(QToolButton::InstantPopup);
    if (selected_ != nullptr) {
        button_->setText(selected_->text());
    }
}

void KEDevicePickerController::updateMenu() {
    realCompatibleDevices_.clear();
    menu_->clear();
    selected_ = nullptr;
    std::vector<KERemoteDevice> compatible;
    for (const KERemoteDevice& device : realDevices_) {
        if (device.status == 2) {
            continue;
        }
        QString title = QString::fromStdString(device.name);
        bool enabled = false;
        if (device.status == 1 && device.isCompatible()) {
            enabled = true;
            compatible.push_back(device);
        } else if (device.status == 1) {
            title += device.apiVersion < kKERemoteViewerAPIVersion
                         ? localized(" (Incompatible: Viewer Needs Upgrade)")
                         : localized(" (Incompatible: Loft Needs Upgrade)");
        }
        QAction* item = menu_->addAction(title);
        item->setEnabled(enabled);
        item->setCheckable(true);
        const bool owned = ownedDevice_ && ownedDevice_->deviceIdentifier == device.deviceIdentifier;
        item->setChecked(owned);
        if (owned) {
            selected_ = item;
        }
        connect(item, &QAction::triggered, this, [this, device] { pickRealDevice(device); });
    }
    if (!menu_->actions().isEmpty() && !simulatedDevices_.empty()) {
        menu_->addSeparator();
    }
    QAction* current = menu_->addAction(device_ ? QString::fromStdString(device_->displayName()) : QString());
    current->setCheckable(true);
    current->setChecked(true);
    if (selected_ == nullptr) {
        selected_ = current;
    }
    menu_->addSeparator();

    for (const std::string& kind : orderedTypes()) {
        std::vector<KEDeviceInfoRef> devices;
        for (const KEDeviceInfoRef& device : simulatedDevices_) {
            if (device && kindOfDevice(*device) == kind) {
                devices.push_back(device);
            }
        }
        if (devices.empty()) {
            continue;
        }
        if (kind == "custom") {
            menu_->addSeparator();
        }
        if (kind == "window") {
            addDevices(devices, menu_);
            continue;
        }
        auto* submenu = new QMenu(titleForType(kind), menu_);
        const bool holdsCurrent = addDevices(devices, submenu);
        QAction* item = menu_->addMenu(submenu);
        item->setCheckable(true);
        item->setChecked(holdsCurrent);
    }
    realCompatibleDevices_ = std::move(compatible);
}

bool KEDevicePickerController::addDevices(const std::vector<KEDeviceInfoRef>& devices, QMenu* menu) {
    bool holdsCurrent = false;
    for (const KEDeviceInfoRef& device : devices) {
        const bool isCurrent = KEDeviceInfoEqual(device, device_);
        holdsCurrent = holdsCurrent || isCurrent;
        const QString name = QString::fromStdString(device->displayName());
        const std::vector<std::string> colours = sortedColors(*device);
        QAction* item = nullptr;
        if (colours.size() >= 2) {
            auto* submenu = new QMenu(name, menu);
            const std::optional<std::string> selected =
                isCurrent ? selectedColor(*device, deviceColor_) : std::nullopt;
            for (const std::string& colour : colours) {
                QAction* colourItem = submenu->addAction(QString::fromStdString(colour));
                colourItem->setCheckable(true);
                colourItem->setChecked(selected == colour);
                connect(colourItem, &QAction::triggered, this,
                        [this, device, colour] { pickSimulatedDevice(device, colour); });
            }
            item = menu->addMenu(submenu);
            // A device with colours is chosen by its colours; its own item chooses it too.
            connect(item, &QAction::triggered, this,
                    [this, device] { pickSimulatedDevice(device, std::nullopt); });
        } else {
            item = menu->addAction(name);
            connect(item, &QAction::triggered, this,
                    [this, device] { pickSimulatedDevice(device, std::nullopt); });
        }
        item->setCheckable(true);
        item->setChecked(isCurrent);
    }
    return holdsCurrent;
}

void KEDevicePickerController::pickRealDevice(const KERemoteDevice& device) {
    if (delegate_ != nullptr) {
        delegate_->devicePickerPickedRealDevice(*this, device);
    }
}

void KEDevicePickerController::pickSimulatedDevice(const KEDeviceInfoRef& device,
                                                   const std::optional<std::string>& colour) {
    std::optional<std::string> chosen = colour;
    if (device && !KEDeviceInfoEqual(device, device_)) {
        if (delegate_ != nullptr) {
            delegate_->devicePickerPickedSimulatedDevice(*this, device);
        }
        if (!colour) {
            const auto& images = device->deviceImages();
            if (images.count(deviceColor_) != 0) {
                chosen = std::nullopt;
            } else if (images.count(kDeviceDefaultColor) != 0) {
                chosen = kDeviceDefaultColor;
            } else if (!images.empty()) {
                chosen = images.begin()->first;
            }
        }
    }
    if (chosen && *chosen != deviceColor_ && delegate_ != nullptr) {
        delegate_->devicePickerPickedDeviceColor(*this, *chosen);
    }
}
