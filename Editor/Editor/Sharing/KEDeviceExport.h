// KEDeviceExport: the share menu's "Export to <device>" entries, one per compatible attached device, and
// the export itself: a copy of the composition saved as a ".kelvo" package into a new private temporary
// folder (mode 0700), handed to the device viewers for sending, and removed once sent or failed.
//
// The attached devices and the sending belong to the device viewers; they reach the export through
// KEDeviceExportHook.
//
// Main thread only.

#pragma once

#include "Sharing/KEShareController.h"
#include "Sharing/KESharingDocument.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

struct KEExportDevice {
    std::string name;
    std::string identifier;
};

class KEDeviceExportHook {
  public:
    using Completion = std::function<void(std::optional<KEError> error)>;
    // In the device picker's order; incompatible devices are left out.
    virtual std::vector<std::shared_ptr<const KEExportDevice>> compatibleAttachedDevices() = 0;
    // Sends the package at `package` to the device under `fileName`; the completion runs on the main thread.
    virtual void sendComposition(const std::filesystem::path& package, const std::string& fileName,
                                 const KEExportDevice& device, Completion completion) = 0;

  protected:
    ~KEDeviceExportHook() = default;
};

class KEDeviceExport final : public QObject, public KEShareDestinationProvider {
  public:
    struct Services {
        std::function<void(const KEError& error)> showAlert;
    };
    static Services defaultServices(QWidget* window);

    // `document` must outlive this; `hook` may be null (no device is ever offered) and must outlive this.
    KEDeviceExport(KESharingDocument& document, KEDeviceExportHook* hook, Services services);

    std::vector<KEShareDestinationRef>
    provideShareDestinationsForShareController(KEShareController& controller) override;
    void shareToDevice(const KEShareDestination& destination);

    // "<document's name>.kelvo", or "Untitled.kelvo" for a document never saved.
    static std::string exportFileName(const std::optional<std::filesystem::path>& documentFile);
    // A new folder only its owner may enter, in the temporary folder; none when it cannot be made.
    static std::optional<std::filesystem::path> makePrivateTemporaryFolder();

  private:
    KESharingDocument& document_;
    KEDeviceExportHook* hook_;
    Services services_;
};
