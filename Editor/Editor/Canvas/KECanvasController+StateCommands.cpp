// KECanvasController, state commands and drops: adding, selecting and renaming canvas states, renaming an
// artboard, and files dropped on a state's screen becoming layers there.

#include "Canvas/KECanvasController.h"

#include "Model/KECanvasStateModel.h"
#include "Model/KEEditorFocus.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"
#include "Operations/KEInsertionModel.h"
#include "PatchLibrary/KEPatchLibrary.h"

#include "Viewforge/renderer.h"

#include <string_view>

using kelvo::viewforge::KRRenderer;

// ======== State commands and drops

void KECanvasController::canvasAddState(bool kinetic) {
    KEEditorControllerInterface* editor = this->editor();
    const KEInsertionModelRef model = editor ? editor->currentPatchInsertionModel() : nullptr;
    if (!model || !patchLibrary()) {
        return;
    }
    KECanvasStateModelRef basedOn;
    if (currentPatch_ && currentPatch_->editorData() && currentPatch_->editorData()->canvasStates()) {
        for (const KECanvasStateModelRef& state : *currentPatch_->editorData()->canvasStates()) {
            if (state && state->identifier() == selectedStateId_) {
                basedOn = state;
                break;
            }
        }
    }
    const std::string_view key = kinetic ? "lattix.kineticSwitch" : "builtin.switch";
    if (const KEInsertionModelRef added =
            model->addNewCanvasStateWithSwitchAnimation(key, basedOn, *patchLibrary())) {
        editor->insertInsertionModel(added);
    }
}

void KECanvasController::selectCanvasState(std::uint64_t state) {
    if (editor()) {
        editor()->focusCanvasState(state);
    }
}

void KECanvasController::beginRenamingState(std::uint64_t) {
    if (editor() && !renamingState_) {
        renamingState_ = true;
        editor()->beginUndoGrouping();
    }
}

void KECanvasController::changedNameForState(const std::string& name, std::uint64_t state,
                                             const KEPatchModelRef& switchModel) {
    KEEditorControllerInterface* editor = this->editor();
    if (!editor) {
        return;
    }
    if (switchModel) {
        editor->insertInsertionModel(KEInsertionModel::modelWithPatch(switchModel->modelByChangingName(name),
                                                                      {}, nullptr, std::nullopt, {}));
    }
    const KEInsertionModelRef model = editor->currentPatchInsertionModel();
    if (!model || !model->patch() || !model->patch()->editorData()) {
        return;
    }
    if (const KEPatchEditorDataRef renamed =
            model->patch()->editorData()->modelByRenamingCanvasState(state, name)) {
        editor->insertInsertionModel(
            KEInsertionModel::modelWithPatch(model->patch()->modelByApplyingEditorData(renamed), {},
                                             KEEditorFocus::canvas(), std::nullopt, {}));
    }
}

void KECanvasController::endRenamingState() {
    if (editor() && renamingState_) {
        renamingState_ = false;
        endGestureUndoGroup();
        editor()->focusCanvas();
    }
}

void KECanvasController::changedNameForArtboard(const std::string& name, std::uint64_t artboard) {
    KEEditorControllerInterface* editor = this->editor();
    const KEInsertionModelRef model = editor ? editor->currentPatchInsertionModel() : nullptr;
    if (!model || !model->patch()) {
        return;
    }
    if (const KEPatchModelRef found = model->patch()->findPatchWithIdentifier(artboard)) {
        editor->insertInsertionModel(model->insertionModelWithPatch(
            model->patch()->modelWithUpdate(found->modelByChangingName(name))));
    }
}

void KECanvasController::addedResourceFiles(std::uint64_t state, const std::vector<std::string>& paths,
                                            std::uint8_t type, KEPoint point, bool live) {
    KEEditorControllerInterface* editor = this->editor();
    if (!editor) {
        return;
    }
    editor->focusCanvasState(state);
    KEPoint content;
    if (const KRRenderer* renderer = rendererForState(state)) {
        const kelvo::viewforge::KRPoint converted = renderer->convertPoint({point.x, point.y}, 0, 0);
        content = {converted.x, converted.y};
    }
    editor->addResourcesFromFilesAsLayers(paths, live, type, content);
}
