#include "Sharing/KEEditorSharingHooks.h"

#include "Sharing/KEEditorSharing.h"
#include "Sharing/KEImagoraUpload.h"

#include "Editor/KEEditorToolbarController.h"
#include "Editor/KEEditorViewController.h"
#include "Recording/KERecordController.h"
#include "RemoteDevices/KERemoteViewersManager.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>

namespace {

// Kept as a child of its editor, so that it goes with it.
class EditorSharingAttachment final : public QObject {
  public:
    EditorSharingAttachment(KEEditorViewController& editor, KERemoteViewersManager& manager)
        : QObject(&editor), hook(manager), sharing(editor.document(), editor.window(), &hook) {
        setObjectName(QStringLiteral("KEEditorSharing"));
    }

    KERemoteViewersExportHook hook;
    KEEditorSharing sharing;
};

} // namespace

std::vector<std::shared_ptr<const KEExportDevice>> KERemoteViewersExportHook::compatibleAttachedDevices() {
    std::vector<std::shared_ptr<const KEExportDevice>> devices;
    for (const KERemoteDevice& device : manager_.allDevices()) {
        if (device.status != kKERemoteDeviceStatusReady || !device.isCompatible()) {
            continue;
        }
        // The same device keeps its object, so that an open menu's entry still finds it.
        const auto kept = std::find_if(offered_.begin(), offered_.end(), [&](const auto& offered) {
            return offered->identifier == device.deviceIdentifier && offered->name == device.name;
        });
        devices.push_back(kept != offered_.end() ? *kept
                                                 : std::make_shared<const KEExportDevice>(
                                                       KEExportDevice{device.name, device.deviceIdentifier}));
    }
    offered_ = devices;
    return devices;
}

void KERemoteViewersExportHook::sendComposition(const std::filesystem::path& package,
                                                const std::string& fileName, const KEExportDevice& device,
                                                Completion completion) {
    for (const KERemoteDevice& attached : manager_.allDevices()) {
        if (attached.deviceIdentifier == device.identifier) {
            manager_.sendCompositionPackage(package, std::filesystem::path(fileName).stem().string(),
                                            attached, std::move(completion));
            return;
        }
    }
    completion(KEError{"com.orvanta.kelvo",
                       -1,
                       QCoreApplication::translate("KEDeviceExport", "%1 is no longer attached.")
                           .arg(QString::fromStdString(device.name))
                           .toStdString(),
                       {}});
}

KEEditorSharing& KEEditorSharingOf(KEEditorViewController& editor, KERemoteViewersManager& manager) {
    auto* attachment = editor.findChild<EditorSharingAttachment*>(QStringLiteral("KEEditorSharing"),
                                                                  Qt::FindDirectChildrenOnly);
    if (attachment == nullptr) {
        attachment = new EditorSharingAttachment(editor, manager);
    }
    return attachment->sharing;
}

void KEInstallEditorSharing(KERemoteViewersManager* manager) {
    const auto sharingOf = [manager](KEEditorViewController& editor) -> KEEditorSharing& {
        return KEEditorSharingOf(editor,
                                 manager != nullptr ? *manager : KERemoteViewersManager::sharedInstance());
    };
    KEEditorToolbarHooks hooks = KEEditorToolbarHooks::installed();
    hooks.exportToDevice = [sharingOf](KEEditorViewController& editor, QWidget* sender) {
        sharingOf(editor).exportToDeviceClicked(sender);
    };
    hooks.nativeShare = [sharingOf](KEEditorViewController& editor, QWidget* sender) {
        sharingOf(editor).nativeShareClicked(sender);
    };
    hooks.exportItemMade = [sharingOf](KEEditorViewController& editor, QWidget* item) {
        sharingOf(editor).shareController().setExportToolbarItem(dynamic_cast<KEShareToolbarItem*>(item));
    };
    KEEditorToolbarHooks::install(std::move(hooks));
    // A recording posts through the same client as the share picker.
    KERecordController::installImagora(&KEImagoraUpload::client, &KEImagoraUpload::announcePost);
}
