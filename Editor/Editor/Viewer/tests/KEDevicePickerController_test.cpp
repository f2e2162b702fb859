// The device picker's menu: attached devices with their suffixes, the current device, the kinds in order,
// window devices directly in the menu, colour submenus and which colour is marked, and what picking does.

#include "Viewer/KEDevicePickerController.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QMenu>
#include <QToolButton>

#include <string>
#include <vector>

using nlohmann::json;

namespace {

KEDeviceInfoRef device(const std::string& key, const std::string& type,
                       std::vector<std::string> colours = {}) {
    json info{
        {"key", key}, {"displayName", key}, {"screenSize", {375, 667}}, {"screenScale", 2}, {"type", type}};
    for (const std::string& colour : colours) {
        info["deviceImages"][colour] = colour + ".png";
    }
    return KEDeviceInfo::fromSerializedRepresentation(info, "/b", "/s").value();
}

// The menu as lines: "-" for a separator, "[x] title" for a marked item, "(off) title" for a disabled one,
// a submenu's lines indented under its item.
std::vector<std::string> lines(const QMenu* menu, const std::string& indent = "") {
    std::vector<std::string> result;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            result.push_back(indent + "-");
            continue;
        }
        std::string line = indent;
        if (action->isChecked()) {
            line += "[x] ";
        }
        if (!action->isEnabled()) {
            line += "(off) ";
        }
        result.push_back(line + action->text().toStdString());
        if (action->menu() != nullptr) {
            for (std::string& sub : lines(action->menu(), indent + "  ")) {
                result.push_back(std::move(sub));
            }
        }
    }
    return result;
}

struct Recorder final : KEDevicePickerControllerDelegate {
    void devicePickerPickedRealDevice(KEDevicePickerController&, const KERemoteDevice& device) override {
        calls.push_back("real " + device.name);
    }
    void devicePickerPickedSimulatedDevice(KEDevicePickerController&,
                                           const KEDeviceInfoRef& device) override {
        calls.push_back("device " + device->key());
    }
    void devicePickerPickedDeviceColor(KEDevicePickerController&, const std::string& colour) override {
        calls.push_back("colour " + colour);
    }
    std::vector<std::string> calls;
};

TEST(KEDevicePickerController, NoAttachedDevicesStartsWithTheCurrentDeviceThenTheKinds) {
    KEDevicePickerController picker;
    const KEDeviceInfoRef phone = device("Phone", "phone");
    picker.setSimulatedDevices({device("Other", "weird"), phone, device("Watch", "watch"),
                                device("Big", "PHONE"), device("Win", "window"), device("Plain", ""),
                                device("TV", "tv")});
    picker.setDevice(phone);
    EXPECT_EQ(lines(picker.devicePickerMenu()), (std::vector<std::string>{
                                                    "[x] Phone",
                                                    "-",
                                                    "Watch",
                                                    "  Watch",
                                                    "[x] Phone",
                                                    "  [x] Phone",
                                                    "  Big",
                                                    "Television",
                                                    "  TV",
                                                    "Win",
                                                    "-",
                                                    "Custom",
                                                    "  Other",
                                                    "  Plain",
                                                }));
}

TEST(KEDevicePickerController, AttachedDevicesCarryTheirSuffixesAndState) {
    KEDevicePickerController picker;
    const KEDeviceInfoRef phone = device("Phone", "phone");
    const KERemoteDevice ready{"Ready", 1, 123, "r"};
    picker.setRealDevices(
        {ready, {"Old", 1, 122, "o"}, {"New", 1, 124, "n"}, {"Gone", 2, 123, "g"}, {"Busy", 3, 123, "b"}});
    picker.setOwnedDevice(ready);
    picker.setSimulatedDevices({phone});
    picker.setDevice(phone);
    EXPECT_EQ(lines(picker.devicePickerMenu()), (std::vector<std::string>{
                                                    "[x] Ready",
                                                    "(off) Old (Incompatible: Viewer Needs Upgrade)",
                                                    "(off) New (Incompatible: Loft Needs Upgrade)",
                                                    "(off) Busy",
                                                    "-",
                                                    "[x] Phone",
                                                    "-",
                                                    "[x] Phone",
                                                    "  [x] Phone",
                                                }));
    EXPECT_EQ(picker.realCompatibleDevices(), (std::vector<KERemoteDevice>{ready}));
    EXPECT_EQ(picker.selectedDeviceMenuItem()->text().toStdString(), "Ready");

    // Attached devices but no descriptions: no separator after them.
    KEDevicePickerController bare;
    bare.setRealDevices({ready});
    bare.setDevice(phone);
    EXPECT_EQ(lines(bare.devicePickerMenu()), (std::vector<std::string>{"Ready", "[x] Phone", "-"}));
    EXPECT_EQ(bare.selectedDeviceMenuItem()->text().toStdString(), "Phone");
}

TEST(KEDevicePickerController, ColoursAreSortedAndTheCurrentOneIsMarked) {
    const struct {
        std::vector<std::string> colours;
        std::string current;
        std::vector<std::string> expected;
    } cases[] = {
        {{"White", "black", "Silver"}, "Gold", {"  black", "  Silver", "  [x] White"}},
        {{"Silver", "Black"}, "Gold", {"  [x] Black", "  Silver"}},
        {{"Silver", "Black"}, "Silver", {"  Black", "  [x] Silver"}},
    };
    for (const auto& c : cases) {
        KEDevicePickerController picker;
        const KEDeviceInfoRef phone = device("Phone", "window", c.colours);
        picker.setSimulatedDevices({phone});
        picker.setDevice(phone);
        picker.setDeviceColor(c.current);
        std::vector<std::string> expected{"[x] Phone", "-", "[x] Phone"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(lines(picker.devicePickerMenu()), expected);
    }
    // One colour, or none: no submenu.
    KEDevicePickerController picker;
    const KEDeviceInfoRef single = device("Single", "window", {"White"});
    picker.setSimulatedDevices({single});
    picker.setDevice(single);
    EXPECT_EQ(lines(picker.devicePickerMenu()), (std::vector<std::string>{"[x] Single", "-", "[x] Single"}));
}

TEST(KEDevicePickerController, PickingReportsDevicesAndColours) {
    const KEDeviceInfoRef current = device("Current", "phone", {"Black", "Silver"});
    const KEDeviceInfoRef other = device("Other", "phone", {"Gold", "White"});
    const KEDeviceInfoRef plain = device("Plain", "phone", {"Rose", "Black"});
    const struct {
        KEDeviceInfoRef device;
        std::optional<std::string> colour;
        std::vector<std::string> calls;
    } cases[] = {
        // A colour of the current device changes only the colour; the current colour changes nothing.
        {current, "Silver", {"colour Silver"}},
        {current, "Black", {}},
        // Another device: the device, then a colour only when the current one is not available.
        {other, std::nullopt, {"device Other", "colour White"}},
        {plain, std::nullopt, {"device Plain"}},
        {other, "Gold", {"device Other", "colour Gold"}},
    };
    for (const auto& c : cases) {
        KEDevicePickerController picker;
        Recorder recorder;
        picker.setDelegate(&recorder);
        picker.setDevice(current);
        picker.setDeviceColor("Black");
        picker.pickSimulatedDevice(c.device, c.colour);
        EXPECT_EQ(recorder.calls, c.calls) << c.device->key();
    }
    KEDevicePickerController picker;
    Recorder recorder;
    picker.setDelegate(&recorder);
    picker.pickRealDevice({"USB", 1, 123, "u"});
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"real USB"}));
}

TEST(KEDevicePickerController, TheButtonShowsTheSelectedItem) {
    KEDevicePickerController picker;
    QToolButton button;
    const KEDeviceInfoRef phone = device("Phone", "phone");
    picker.setSimulatedDevices({phone});
    picker.setDevice(phone);
    picker.setDevicePickerButton(&button);
    EXPECT_EQ(button.text().toStdString(), "Phone");
    EXPECT_EQ(button.menu(), picker.devicePickerMenu());
    picker.setOwnedDevice(KERemoteDevice{"USB", 1, 123, "u"});
    picker.setRealDevices({{"USB", 1, 123, "u"}});
    EXPECT_EQ(button.text().toStdString(), "USB");
}

} // namespace
