// KEDockedViewerSurface: the editor surface that holds a document's live viewer, docked in the editor
// window (where the window system cannot place windows; KEFloatingViewerController builds on it to show the
// viewer in a window of its own). The device picker (whose button the editor toolbar shows) reports here;
// the surface keeps the chosen (base) device and its colour, derives the working device from them (a device
// whose screen is the viewer window takes the viewer's size) and hands it to the document's model
// controller and to the viewer. It follows the device library: a re-registered device of the same key
// replaces the chosen one. A press in the viewer gives the viewer the editor's focus. It follows the remote
// viewers manager too: the picker lists the attached devices, and an attached device mirrors this viewer
// only once the user has picked it there (a device picked before is claimed again when it comes back).
// A device or colour picked by the user is an edit of the document (which stores the device): one undo
// step puts the previous device and colour back.
//
// Main thread only.

#pragma once

#include "EditorSurface/KEEditorSurfaceViewController.h"
#include "Viewer/KEDevicePickerController.h"
#include "Viewer/KEViewerController.h"

#include "Toolbin/notification_center.h"

#include <memory>

class KEDockedViewerSurface : public KEEditorSurfaceViewController,
                              public KEDevicePickerControllerDelegate,
                              public KEViewerEditorInterface,
                              public KERemoteViewersObserver {
  public:
    KEDockedViewerSurface(KEEditorSurfaceContext context, QWidget* parent = nullptr);
    ~KEDockedViewerSurface() override;

    KEViewerController* viewerController() const { return viewer_.get(); }
    const KEEditorRendererBridge* rendererBridge() const override;
    KEDevicePickerController& devicePicker() { return picker_; }
    const KEDeviceInfoRef& baseDevice() const { return baseDevice_; }
    const KEDeviceInfoRef& workingDevice() const { return workingDevice_; }

    void setBaseDevice(KEDeviceInfoRef device);
    void setDeviceColor(const std::string& colour);
    // The viewer's size, for a device whose screen is the viewer window.
    void setDeviceScreenSize(KESize size);

    // The viewer shows the editor's running state.
    void setPaused(bool paused) override;
    // A new root: the viewer draws again if it rested on a still frame.
    void rootWillChange(const KEPatchModelRef& root) override;
    bool recordingMode() const override;
    void recordStopOrCancelRequested() override;

    void documentIsReadyForInteraction() override;
    void documentWillClose() override;

    // KEViewerEditorInterface: each goes to the editor.
    void focusViewer() override;
    void addResourcesFromFiles(const std::vector<std::string>& paths, bool live, std::uint8_t type,
                               kelvo::viewforge::KRPoint point) override;
    void pasteFromPasteboard(const QMimeData* data, kelvo::viewforge::KRPoint point, bool alternate) override;
    void viewerRecordingModeDidChange() override;

    // KEDevicePickerControllerDelegate
    void devicePickerPickedRealDevice(KEDevicePickerController& picker,
                                      const KERemoteDevice& device) override;
    void devicePickerPickedSimulatedDevice(KEDevicePickerController& picker,
                                           const KEDeviceInfoRef& device) override;
    void devicePickerPickedDeviceColor(KEDevicePickerController& picker, const std::string& colour) override;

    // The manager this surface follows once the document is ready; the process-wide one unless set before.
    void setRemoteViewersManager(KERemoteViewersManager* manager) { remoteViewers_ = manager; }

    // KERemoteViewersObserver
    void remoteViewersManagerRemoteDevicesChanged(KERemoteViewersManager& manager,
                                                  const std::vector<KERemoteDevice>& devices) override;
    void remoteViewersManagerOwnersChanged(KERemoteViewersManager& manager) override;
    void remoteViewersManagerRemoteDeviceAvailable(KERemoteViewersManager& manager,
                                                   const KERemoteDevice& device) override;

  protected:
    enum class Placement { InSurface, Elsewhere };
    // `Elsewhere`: the subclass places the viewer's view.
    KEDockedViewerSurface(KEEditorSurfaceContext context, Placement placement, QWidget* parent);

    void deviceWillChange(const KEDeviceDescriptionRef& device) override;
    void hoveredLayerWillChange(std::uint64_t layer) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void updateDeviceFromBase();
    // One undo step back to `device` and `colour`; its undo registers the way forward again.
    void registerDeviceUndo(KEDeviceInfoRef device, std::string colour);
    void simulatedDevicesUpdated();
    void updateRemoteDevices(KERemoteViewersManager& manager);

    std::unique_ptr<KEViewerController> viewer_;
    // Whether the viewer's view sits in this surface (and keeps the size the editor gives it).
    bool viewInSurface_ = true;
    KEDevicePickerController picker_;
    KEDeviceInfoRef baseDevice_;
    KEDeviceInfoRef workingDevice_;
    std::string deviceColor_;
    KESize viewerSize_;
    kelvo::toolbin::NotificationToken libraryToken_;
    KERemoteViewersManager* remoteViewers_ = nullptr;
    // The attached device the user picked for this viewer, claimed whenever it is available.
    std::string chosenRemoteDevice_;
};
