// The editor toolbar's export and share buttons, made to work: each editor gets one KEEditorSharing, made
// when its window's toolbar hands over the export item (where a share shows its spinner) and kept with the
// editor, whose "Export to <device>" entries are the compatible devices attached through a remote viewers
// manager, and whose exports that manager sends.
//
// Main thread only.

#pragma once

#include "Sharing/KEDeviceExport.h"

class KEEditorSharing;
class KEEditorViewController;
class KERemoteViewersManager;

// The device export through the remote viewers manager: its ready, compatible devices (as the device
// picker lists them) and its sending of a composition package.
class KERemoteViewersExportHook final : public KEDeviceExportHook {
  public:
    // `manager` must outlive this.
    explicit KERemoteViewersExportHook(KERemoteViewersManager& manager) : manager_(manager) {}

    // The share menu holds its devices weakly: each stays here while it is offered.
    std::vector<std::shared_ptr<const KEExportDevice>> compatibleAttachedDevices() override;
    // A device no longer attached fails at once with an error.
    void sendComposition(const std::filesystem::path& package, const std::string& fileName,
                         const KEExportDevice& device, Completion completion) override;

  private:
    KERemoteViewersManager& manager_;
    std::vector<std::shared_ptr<const KEExportDevice>> offered_;
};

// Installs the toolbar's export and share hooks, and the media-hosting client a recording posts with;
// every other toolbar hook stays as installed. `manager`
// must outlive every editor; none means the process-wide one, made with the first editor window.
void KEInstallEditorSharing(KERemoteViewersManager* manager = nullptr);
// The sharing of `editor`, made on first use with the devices of `manager`.
KEEditorSharing& KEEditorSharingOf(KEEditorViewController& editor, KERemoteViewersManager& manager);
