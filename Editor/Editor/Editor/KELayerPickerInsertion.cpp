#include "Editor/KELayerPickerInsertion.h"

#include "LayerPicker/KELayerPickerModel.h"

#include "Editor/KEEditorToolbarController.h"
#include "Editor/KEEditorViewController.h"
#include "Viewer/KEDeviceInfo.h"

#include "Outcome/KELog.h"

#include <QPointer>

namespace {

constexpr std::uint64_t kImageMedia = 1;
constexpr std::uint64_t kVideoMedia = 3;

} // namespace

KELayerPickerInsertion::KELayerPickerInsertion(KEEditorViewController& editor)
    : QObject(&editor), editor_(editor), picker_(&editor.patchLibrary(), this) {
    picker_.setDelegate(this);
    picker_.setUsageEvents(editor.usageEvents());
    chooser_ = [this](std::uint64_t kind, std::function<void(std::optional<std::string>)> completion) {
        editor_.showMediaPickerForType(kind, editor_.window(), std::move(completion));
    };
    followCurrentPatch();
    editor.addCurrentPatchObserver(this, [this] { followCurrentPatch(); });
}

void KELayerPickerInsertion::followCurrentPatch() {
    const KEPatchModelRef& current = editor_.currentPatch();
    picker_.setCanInsertLayers(current && editor_.canInsertLayersInPatch(*current));
}

KELayerPickerInsertion& KELayerPickerInsertion::forEditor(KEEditorViewController& editor) {
    for (QObject* child : editor.children()) {
        if (auto* insertion = dynamic_cast<KELayerPickerInsertion*>(child)) {
            return *insertion;
        }
    }
    return *new KELayerPickerInsertion(editor);
}

std::optional<KESize> KELayerPickerInsertion::deviceScreenSize() const {
    const KEDeviceDescriptionRef device = editor_.device();
    if (const auto* info = dynamic_cast<const KEDeviceInfo*>(device.get())) {
        return info->screenSize();
    }
    return std::nullopt;
}

void KELayerPickerInsertion::show(QWidget* anchor, KELayerPickerController::Source source) {
    const KEDeviceDescriptionRef device = editor_.device();
    const auto* info = dynamic_cast<const KEDeviceInfo*>(device.get());
    picker_.setPlatform(info ? info->platform() : std::string());
    followCurrentPatch();
    editor_.ensureEditorWindowIsKey();
    picker_.showLayerPicker(anchor, source);
}

void KELayerPickerInsertion::layerPickerControllerShouldInsertLayerPatch(
    KELayerPickerController&, const KEPatchAndValuesModelRef& patch) {
    // The editor gives the copy its fresh identifiers and inserts it as one step.
    editor_.insertLibraryPatch(KELayerPickerModel::withDeviceSize(patch, deviceScreenSize()), nullptr,
                               KEPatchInsertionSource::Popover);
}

void KELayerPickerInsertion::layerPickerControllerShouldChooseImageAndInsertLayerPatch(
    KELayerPickerController&, const KEPatchAndValuesModelRef&, bool asLiveImage) {
    addMedia(kImageMedia, asLiveImage);
}

void KELayerPickerInsertion::layerPickerControllerShouldChooseVideoAndInsertLayerPatch(
    KELayerPickerController&, const KEPatchAndValuesModelRef&, bool asLiveFile) {
    addMedia(kVideoMedia, asLiveFile);
}

void KELayerPickerInsertion::layerPickerControllerShouldRunPluginAndInsertLayer(
    KELayerPickerController&, const std::string& prototype) {
    // The plug-in delivers its layers to the editor, which inserts them.
    if (prototype == "fake_builtin.layer.plugin.runeSet") {
        editor_.runRuneSetPlugin(nullptr);
    } else if (prototype == "fake_builtin.layer.plugin.panelSet") {
        editor_.runPanelSetPlugin(nullptr);
    }
}

void KELayerPickerInsertion::addMedia(std::uint64_t kind, bool live) {
    // The editor may be gone by the time the file is chosen.
    QPointer<KEEditorViewController> editor(&editor_);
    chooser_(kind, [editor, kind, live](std::optional<std::string> path) {
        if (path && editor) {
            editor->addResourcesFromFilesAsLayers({*path}, live, static_cast<std::uint8_t>(kind), {0, 0});
        }
    });
}

void KEInstallLayerPicker() {
    KEEditorToolbarHooks hooks = KEEditorToolbarHooks::installed();
    hooks.showLayerPicker = [](KEEditorViewController& editor, QWidget* button) {
        KELayerPickerInsertion::forEditor(editor).show(button, KELayerPickerController::Source::Toolbar);
    };
    hooks.layerPickerButtonMade = [](KEEditorViewController& editor, QWidget* button) {
        KELayerPickerInsertion::forEditor(editor).picker().setLayerPickerButton(button);
    };
    hooks.showLayerPickerFromMenu = [](KEEditorViewController& editor) {
        KELayerPickerInsertion& insertion = KELayerPickerInsertion::forEditor(editor);
        insertion.show(insertion.picker().layerPickerButton(), KELayerPickerController::Source::MenuItem);
    };
    KEEditorToolbarHooks::install(std::move(hooks));
}
