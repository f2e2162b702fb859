#include "Viewer/KEDeviceLibrary.h"

#include "Viewer/KEViewerResources.h"

#include "Outcome/KELog.h"
#include "Toolbin/notification_center.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <functional>

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultDeviceKey = "iPhone6";
// A device bundle holds an "info.json" and a few images; anything far larger is not one.
constexpr std::uintmax_t kMaxBundleBytes = 64u << 20;
constexpr std::size_t kMaxBundleEntries = 1000;
constexpr int kMaxWalkDepth = 16;

bool hidden(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

bool isBundle(const fs::path& path) {
    return path.extension() == std::string(".") + kKEDeviceBundleExtension;
}

// A folder as shell completion writes it ("Handed.lattixdevice/") has an empty file name: its extension
// and name are read without the trailing separators.
fs::path withoutTrailingSeparators(const fs::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == fs::path::preferred_separator) {
        text.pop_back();
    }
    return text;
}

// Name order within each folder; bundles are not entered.
void walk(const fs::path& folder, int depth, std::vector<fs::path>& bundles) {
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path());
    }
    if (error) {
        KELog("Error reading device bundles: " + folder.string() + ": " + error.message());
        return;
    }
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        if (hidden(entry)) {
            continue;
        }
        if (isBundle(entry)) {
            bundles.push_back(entry);
        } else if (depth < kMaxWalkDepth && !fs::is_symlink(entry, error) && fs::is_directory(entry, error)) {
            walk(entry, depth + 1, bundles);
        }
    }
}

KEError installError(const std::string& message) {
    return KEError{"com.orvanta.Kelvo.device", 2, message, {}};
}

// Regular files and folders only, within the size limits.
// Copies the bundle and moves the copy to `to` only once `accept` takes it (read where it was written, so
// that what is accepted is what gets installed); a refused copy leaves nothing behind and `to` as it was.
KEResult<void> copyBundle(const fs::path& from, const fs::path& to,
                          const std::function<KEResult<void>(const fs::path& copy)>& accept) {
    std::error_code error;
    std::uintmax_t bytes = 0;
    std::size_t entries = 0;
    std::vector<std::pair<fs::path, bool>> plan; // relative path, is a folder
    for (fs::recursive_directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
        if (++entries > kMaxBundleEntries || it.depth() > kMaxWalkDepth) {
            return installError("The device bundle holds too many files.");
        }
        const fs::file_status status = it->symlink_status(error);
        if (fs::is_symlink(status)) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::path relative = fs::relative(it->path(), from, error);
        if (fs::is_directory(status)) {
            plan.emplace_back(relative, true);
        } else if (fs::is_regular_file(status)) {
            bytes += it->file_size(error);
            if (bytes > kMaxBundleBytes) {
                return installError("The device bundle is larger than 64 MiB.");
            }
            plan.emplace_back(relative, false);
        }
    }
    if (error) {
        return installError("The device bundle could not be read: " + error.message());
    }
    // Written beside the destination under its own name, then moved into place, so a failed or refused
    // copy leaves no half bundle.
    std::string stagingName = ".";
    stagingName += to.filename().string();
    stagingName += ".installing";
    const fs::path stagingFolder = to.parent_path() / stagingName;
    const fs::path staging = stagingFolder / to.filename();
    fs::remove_all(stagingFolder, error);
    fs::create_directories(staging, error);
    for (const auto& [relative, folder] : plan) {
        if (error) {
            break;
        }
        if (folder) {
            fs::create_directories(staging / relative, error);
        } else {
            fs::copy_file(from / relative, staging / relative, fs::copy_options::overwrite_existing, error);
        }
    }
    std::error_code ignored;
    if (!error) {
        if (KEResult<void> accepted = accept(staging); !accepted) {
            fs::remove_all(stagingFolder, ignored);
            return accepted.error();
        }
        fs::remove_all(to, error);
        if (!error) {
            fs::rename(staging, to, error);
        }
    }
    fs::remove_all(stagingFolder, ignored);
    if (error) {
        return installError("The device could not be copied to your devices: " + error.message());
    }
    return {};
}

} // namespace

KEDeviceLibrary& KEDeviceLibrary::sharedLibrary() {
    static KEDeviceLibrary* library = [] {
        KEResult<fs::path> user = findOrCreateUserDeviceDirectory();
        return new KEDeviceLibrary(KEViewerResourceFolder() / "Devices", user ? user.value() : fs::path());
    }();
    return *library;
}

KEDeviceLibrary::KEDeviceLibrary(const fs::path& builtinFolder, const fs::path& userFolder) {
    std::vector<KEDeviceInfoRef> devices = loadDevicesAtPath(builtinFolder);
    std::vector<KEDeviceInfoRef> user = loadDevicesAtPath(userFolder);
    devices.insert(devices.end(), user.begin(), user.end());
    devices_ = std::make_shared<const std::vector<KEDeviceInfoRef>>(std::move(devices));
}

std::vector<KEDeviceInfoRef> KEDeviceLibrary::loadDevicesAtPath(const fs::path& folder) {
    std::vector<KEDeviceInfoRef> devices;
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error)) {
        return devices;
    }
    std::vector<fs::path> bundles;
    walk(folder, 0, bundles);
    for (const fs::path& bundle : bundles) {
        if (KEResult<KEDeviceInfoRef> device = KEDeviceInfo::readBundle(bundle)) {
            devices.push_back(device.value());
        }
    }
    return devices;
}

KEResult<fs::path> KEDeviceLibrary::findOrCreateUserDeviceDirectory() {
    fs::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && fs::path(xdg).is_absolute()) {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        data = fs::path(home) / ".local" / "share";
    } else {
        return installError("There is no folder for your devices: neither XDG_DATA_HOME nor HOME is set.");
    }
    const fs::path folder = data / "Kelvo" / "Devices";
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return installError("The folder of your devices could not be made: " + error.message());
    }
    return folder;
}

KEDeviceInfoRef KEDeviceLibrary::deviceWithKey(const std::string& key) const {
    for (const KEDeviceInfoRef& device : *devices_) {
        if (device->key() == key) {
            return device;
        }
    }
    return nullptr;
}

KEDeviceInfoRef KEDeviceLibrary::deviceMatchingKeyOrFirstDevice(const std::string& key) const {
    if (KEDeviceInfoRef device = deviceWithKey(key)) {
        return device;
    }
    KELog("Couldn't find default device " + key);
    return devices_->empty() ? nullptr : devices_->front();
}

KEDeviceList KEDeviceLibrary::deviceList() const {
    return [this] {
        std::shared_ptr<const std::vector<KEDeviceInfoRef>> devices;
        {
            std::lock_guard lock(listMutex_);
            devices = devices_;
        }
        return std::vector<KEDeviceDescriptionRef>(devices->begin(), devices->end());
    };
}

KEDeviceInfoRef KEDeviceLibrary::defaultDevice() const {
    return deviceMatchingKeyOrFirstDevice(kDefaultDeviceKey);
}

KEDeviceInfoRef KEDeviceLibrary::defaultDeviceForPlatform(std::uint64_t platform) const {
    switch (platform) {
    case static_cast<std::uint64_t>(KEDocumentPlatform::Android):
        return deviceMatchingKeyOrFirstDevice("MotoG");
    case static_cast<std::uint64_t>(KEDocumentPlatform::DesktopWindow):
        return deviceMatchingKeyOrFirstDevice("MacWindow");
    default:
        return deviceMatchingKeyOrFirstDevice(kDefaultDeviceKey);
    }
}

void KEDeviceLibrary::registerDevice(KEDeviceInfoRef device) {
    if (!device) {
        return;
    }
    std::vector<KEDeviceInfoRef> devices;
    for (const KEDeviceInfoRef& existing : *devices_) {
        if (existing->key() != device->key()) {
            devices.push_back(existing);
        }
    }
    devices.push_back(std::move(device));
    {
        std::lock_guard lock(listMutex_);
        devices_ = std::make_shared<const std::vector<KEDeviceInfoRef>>(std::move(devices));
    }
    kelvo::toolbin::NotificationCenter::defaultCenter().post(KEDeviceLibraryUpdatedNotification, this);
}

KEResult<KEDeviceInfoRef> KEDeviceLibrary::installDevice(const fs::path& bundle, const fs::path& userFolder) {
    std::error_code error;
    const fs::path name = withoutTrailingSeparators(bundle).filename();
    if (!fs::is_directory(bundle, error) || !isBundle(name)) {
        std::string message = name.string();
        message += "\" is not a device bundle.";
        return installError("\"" + message);
    }
    if (userFolder.empty()) {
        return installError("There is no folder for your devices.");
    }
    const fs::path destination = userFolder / name;
    const auto readable = [](const fs::path& copy) -> KEResult<void> {
        if (KEResult<KEDeviceInfoRef> device = KEDeviceInfo::readBundle(copy); !device) {
            return device.error();
        }
        return {};
    };
    if (KEResult<void> copied = copyBundle(bundle, destination, readable); !copied) {
        return copied.error();
    }
    KEResult<KEDeviceInfoRef> device = KEDeviceInfo::readBundle(destination);
    if (!device) {
        return device.error();
    }
    registerDevice(device.value());
    return device.value();
}

KEDeviceBundleInstalls KEInstallDeviceBundlesAmong(std::vector<std::string>& items, QWidget* parent) {
    KEDeviceBundleInstalls counts;
    std::erase_if(items, [&](const std::string& item) {
        if (!isBundle(withoutTrailingSeparators(item))) {
            return false;
        }
        ++counts.bundles;
        counts.installed += KEInstallDeviceBundle(item, parent) ? 1 : 0;
        return true;
    });
    return counts;
}

bool KEInstallDeviceBundle(const fs::path& bundle, QWidget* parent) {
    KEResult<fs::path> folder = KEDeviceLibrary::findOrCreateUserDeviceDirectory();
    KEResult<KEDeviceInfoRef> installed =
        folder ? KEDeviceLibrary::sharedLibrary().installDevice(bundle, folder.value())
               : KEResult<KEDeviceInfoRef>(folder.error());
    if (!installed) {
        QMessageBox::warning(parent, QCoreApplication::translate("KEDeviceLibrary", "Device Not Added"),
                             QString::fromStdString(installed.error().message));
        return false;
    }
    const std::string name = withoutTrailingSeparators(bundle).filename().string();
    QMessageBox::information(parent, QCoreApplication::translate("KEDeviceLibrary", "Device Added"),
                             QCoreApplication::translate("KEDeviceLibrary", "Saved %1 to your devices")
                                 .arg(QString::fromStdString(name)));
    return true;
}
