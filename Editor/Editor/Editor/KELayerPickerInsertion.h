// KELayerPickerInsertion: an editor's side of its layer picker. One per editor, made on first use as a child
// of the editor: it keeps the picker's canInsertLayers (and so its button) in step with the editor's
// current patch, opens the picker for the editor's device, and carries out what a pick asks: a fresh copy of the layer patch inserted into the current patch as one undoable step
// (a group layer or viewfinder sized to the device's screen), or an image or video file chosen and inserted
// as a layer (linked when live). Plug-ins that make layers are not part of this program: such a pick is
// logged and changes nothing.
//
// Main thread only.

#pragma once

#include "LayerPicker/KELayerPickerController.h"

#include "Model/KEGeometry.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class KEEditorViewController;

class KELayerPickerInsertion final : public QObject, private KELayerPickerControllerDelegate {
  public:
    // How a media file is chosen: the editor's media picker, unless a test puts its own in.
    using MediaChooser = std::function<void(std::uint64_t kind,
                                            std::function<void(std::optional<std::string> path)> completion)>;

    // The editor's own, made on first use; it goes with the editor.
    static KELayerPickerInsertion& forEditor(KEEditorViewController& editor);

    KELayerPickerController& picker() { return picker_; }
    void setMediaChooser(MediaChooser chooser) { chooser_ = std::move(chooser); }

    // Opens (or closes) the picker at `anchor` for the editor's current patch and device.
    void show(QWidget* anchor, KELayerPickerController::Source source);

    // The device's screen size, when the document's device has one.
    std::optional<KESize> deviceScreenSize() const;

    void layerPickerControllerShouldInsertLayerPatch(KELayerPickerController& picker,
                                                     const KEPatchAndValuesModelRef& patch) override;
    void layerPickerControllerShouldChooseImageAndInsertLayerPatch(KELayerPickerController& picker,
                                                                   const KEPatchAndValuesModelRef& patch,
                                                                   bool asLiveImage) override;
    void layerPickerControllerShouldChooseVideoAndInsertLayerPatch(KELayerPickerController& picker,
                                                                   const KEPatchAndValuesModelRef& patch,
                                                                   bool asLiveFile) override;
    void layerPickerControllerShouldRunPluginAndInsertLayer(KELayerPickerController& picker,
                                                            const std::string& prototype) override;

  private:
    explicit KELayerPickerInsertion(KEEditorViewController& editor);
    void followCurrentPatch();
    void addMedia(std::uint64_t kind, bool live);

    KEEditorViewController& editor_;
    KELayerPickerController picker_;
    MediaChooser chooser_;
};

// Hooks the layer picker into every editor window made from now on: the toolbar's "New Layer" button and
// the editor's menu command open it. Call after the toolbar hooks are installed.
void KEInstallLayerPicker();
