#include "Sharing/KEDeviceExport.h"

#include "SharedViews/KEUserErrors.h"

#include "Outcome/KELog.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace {

void removeFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

KEDeviceExport::Services KEDeviceExport::defaultServices(QWidget* window) {
    QPointer<QWidget> weakWindow(window);
    return {[weakWindow](const KEError& error) {
        QMessageBox alert(QMessageBox::Warning, QString::fromStdString(error.message),
                          QString::fromStdString(error.recoverySuggestion), QMessageBox::Ok, weakWindow);
        alert.exec();
    }};
}

KEDeviceExport::KEDeviceExport(KESharingDocument& document, KEDeviceExportHook* hook, Services services)
    : document_(document), hook_(hook), services_(std::move(services)) {}

std::vector<KEShareDestinationRef>
KEDeviceExport::provideShareDestinationsForShareController(KEShareController& controller) {
    std::vector<KEShareDestinationRef> destinations;
    if (hook_ == nullptr) {
        return destinations;
    }
    for (const std::shared_ptr<const KEExportDevice>& device : hook_->compatibleAttachedDevices()) {
        auto destination = std::make_shared<KEShareDestination>();
        destination->shareController = &controller;
        destination->title = QCoreApplication::translate("KEDeviceExport", "Export to %1")
                                 .arg(QString::fromStdString(device->name))
                                 .toStdString();
        destination->target = this;
        destination->action = [this](const KEShareDestination& chosen) { shareToDevice(chosen); };
        destination->representedObject = device;
        destinations.push_back(std::move(destination));
    }
    return destinations;
}

std::string KEDeviceExport::exportFileName(const std::optional<std::filesystem::path>& documentFile) {
    if (!documentFile || documentFile->filename().empty()) {
        return "Untitled.kelvo";
    }
    std::filesystem::path name = documentFile->filename();
    name.replace_extension(".kelvo");
    return name.string();
}

std::optional<std::filesystem::path> KEDeviceExport::makePrivateTemporaryFolder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        return std::nullopt;
    }
    std::string pattern = (base / "kelvo-export-XXXXXX").string();
    // mkdtemp makes the folder with mode 0700, under a name no one else can take.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

void KEDeviceExport::shareToDevice(const KEShareDestination& destination) {
    const std::shared_ptr<const KEExportDevice> device =
        std::static_pointer_cast<const KEExportDevice>(destination.representedObject.lock());
    if (device == nullptr || hook_ == nullptr) {
        return;
    }
    QPointer<KEShareController> controller = destination.shareController;
    const auto complete = [controller] {
        if (controller != nullptr) {
            controller->completeShareOperation();
        }
    };
    const std::optional<std::filesystem::path> folder = makePrivateTemporaryFolder();
    if (controller != nullptr) {
        controller->startShareOperationWithTitle(
            QCoreApplication::translate("KEDeviceExport", "Exporting...").toStdString());
    }
    if (!folder) {
        KELog("Failed to make a temporary folder for the export");
        complete();
        return;
    }
    const std::string fileName = exportFileName(document_.fileURLPath());
    const std::filesystem::path package = *folder / fileName;
    QPointer<KEDeviceExport> self(this);
    document_.saveCopyAsPackage(package, [self, device, folder = *folder, package, fileName,
                                          complete](KEResult<void> saved) {
        if (!saved || self == nullptr || self->hook_ == nullptr) {
            removeFolder(folder);
            complete();
            return;
        }
        std::error_code error;
        if (!std::filesystem::is_directory(package, error)) {
            KELog("Failed to get file wrapper with error " +
                  (error ? error.message() : std::string("the saved copy is missing")));
            removeFolder(folder);
            complete();
            return;
        }
        self->hook_->sendComposition(
            package, fileName, *device, [self, device, folder, complete](std::optional<KEError> sendError) {
                removeFolder(folder);
                if (sendError) {
                    if (self != nullptr && self->services_.showAlert) {
                        self->services_.showAlert(
                            KEUserErrors::failedToShareCompositionErrorWithDeviceName(device->name));
                    }
                    KELog("Failed to send composition to device with error " + sendError->message);
                }
                complete();
            });
    });
}
