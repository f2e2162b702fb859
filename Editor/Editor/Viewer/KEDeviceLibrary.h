// KEDeviceLibrary: the devices a prototype can be previewed on: the built-in device bundles installed with
// the program, then the user's own (in "Kelvo/Devices" of the user's XDG data folder), then those
// registered while the program runs. It names the default device of each document platform and tells
// observers when a device is registered (KEDeviceLibraryUpdatedNotification, posted on the default
// notification centre with the library as sender).
//
// Bundles are found anywhere below the two folders by the exact extension "lattixdevice"; hidden entries are
// skipped and bundles are not entered. Each folder is walked in name order, so the list is the same on every
// start. A bundle that does not read is left out (its reader logged why).
//
// Installing a bundle (the user opened one) copies it into the user's folder, reads the copy and registers
// it; a bundle of the same key replaces the devices of that key until the program quits.
//
// Main thread only, except for the folder walk, which any thread may run.

#pragma once

#include "Viewer/KEDeviceInfo.h"

#include "Outcome/KEError.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Document/KEDocumentPlatform.h"

class QWidget;

inline constexpr const char* KEDeviceLibraryUpdatedNotification = "com.orvanta.Kelvo.DeviceLibraryUpdated";


class KEDeviceLibrary {
  public:
    // The library of the built-in folder and the user's folder (created when missing).
    static KEDeviceLibrary& sharedLibrary();
    // A library of the bundles below these folders (either may be empty).
    KEDeviceLibrary(const std::filesystem::path& builtinFolder, const std::filesystem::path& userFolder);

    // Every bundle below `folder` that reads, in walk order; an empty folder path gives none.
    static std::vector<KEDeviceInfoRef> loadDevicesAtPath(const std::filesystem::path& folder);
    // "Kelvo/Devices" in $XDG_DATA_HOME (else ~/.local/share), created when missing.
    static KEResult<std::filesystem::path> findOrCreateUserDeviceDirectory();

    // The list is replaced, never changed in place: a list handed out stays valid.
    std::shared_ptr<const std::vector<KEDeviceInfoRef>> devices() const { return devices_; }

    // The list as the engine bridge asks for it: callable from any thread, it follows registrations. The
    // library must outlive it (the shared library lives as long as the program).
    KEDeviceList deviceList() const;

    KEDeviceInfoRef defaultDevice() const;
    KEDeviceInfoRef defaultDeviceForPlatform(std::uint64_t platform) const;
    // The first device of that key; else logs "Couldn't find default device <key>" and gives the first
    // device.
    KEDeviceInfoRef deviceMatchingKeyOrFirstDevice(const std::string& key) const;
    // The device of that key, or none.
    KEDeviceInfoRef deviceWithKey(const std::string& key) const;

    // Drops every device of the new one's key, appends the new one and posts the notification.
    void registerDevice(KEDeviceInfoRef device);

    // Copies the bundle at `bundle` into `userFolder`, reads the copy and registers it. A bundle whose copy
    // does not read is refused and leaves the folder as it was (an installed device of the same name
    // stays). Symbolic links inside the bundle are not copied.
    KEResult<KEDeviceInfoRef> installDevice(const std::filesystem::path& bundle,
                                            const std::filesystem::path& userFolder);

  private:
    mutable std::mutex listMutex_; // only the main thread changes devices_; other threads read it under this
    std::shared_ptr<const std::vector<KEDeviceInfoRef>> devices_;
};

// Installs the bundle into the user's device folder of the shared library and tells the user: "Device
// Added" / "Saved <name> to your devices", or the error, in a message box over `parent`.
bool KEInstallDeviceBundle(const std::filesystem::path& bundle, QWidget* parent);

// Installs every device bundle among `items` (each as KEInstallDeviceBundle does) and takes it out of the
// list, leaving the items to open as documents. The program does this where it runs: a launch that hands
// its items to a running program leaves the bundles to that one, whose editors then offer the devices.
struct KEDeviceBundleInstalls {
    int bundles = 0;
    int installed = 0;
};
KEDeviceBundleInstalls KEInstallDeviceBundlesAmong(std::vector<std::string>& items, QWidget* parent);
