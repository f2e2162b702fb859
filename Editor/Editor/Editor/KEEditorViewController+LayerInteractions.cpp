// KEEditorViewController layer interactions: the patches the layer interaction menu adds (tap, scroll,
// swipe, double tap, long press, hover) and the output binding that shows a layer output in the graph.
// Each is built as one insertion model from the current patch and inserted as one undo step.

#include "Editor/KEEditorViewController.h"

#include "Editor/KEPatchEditorSurface.h"
#include "Operations/KEInsertionModel.h"
#include "Operations/KELayerVecBindingEdits.h"
#include "PatchLibrary/KEPatchLibrary.h"

#include "Outcome/KELog.h"

namespace {

// The input port selected in the graph, which a new interaction feeds; zeros when none is.
struct FocusedInput {
    std::uint64_t patch = 0;
    std::uint64_t port = 0;
};

FocusedInput focusedGraphInput(const KEEditorFocusRef& focus) {
    if (focus && focus->target() == KEEditorFocusTarget::InputPort) {
        return {focus->selectedPatch(), focus->selectedPort()};
    }
    return {};
}

} // namespace

void KEEditorViewController::addLayerInteraction(std::uint64_t layer, const std::string& prototype,
                                                 std::int64_t component) {
    if (!currentPatch_ || !canInsertLayersInPatch(*currentPatch_)) {
        return;
    }
    KEPatchModelRef layerPatch;
    for (const KEPatchModelRef& subpatch : currentPatch_->subpatches()) {
        if (subpatch->identifier() == layer && subpatch->isLayer()) {
            layerPatch = subpatch;
        }
    }
    const KEInsertionModelRef start = currentPatchInsertionModel();
    if (!layerPatch || !start) {
        KELog("No layer " + std::to_string(layer) + " in the current patch to add " + prototype + " to.");
        return;
    }
    const FocusedInput input = focusedGraphInput(focus_);
    KEPoint point{};
    if (patchEditor_) {
        point = input.port != 0 ? patchEditor_->insertionPointForInputPort(input.port)
                                : patchEditor_->centerInsertionPoint();
    }
    const KEPatchLibrary& library = *patchLibrary_;
    const std::size_t axis = component == 1 ? 1 : 0;
    const KEValuesMap values = portValues_ ? *portValues_ : KEValuesMap{};
    static const KEInsertionModelLayerVecBindingEdits bindingEdits;
    KEInsertionModelRef model;
    if (prototype == "builtin.layer.interaction") {
        model = start->addTapForLayer(layerPatch, library, point, input.patch, input.port);
    } else if (prototype == "builtin.layer.hover") {
        model = start->addHoverForLayer(layerPatch, library, point, input.patch, input.port);
    } else if (prototype == "lattix.longPress") {
        model = start->addLongPressForLayer(layerPatch, library, point, input.patch, input.port);
    } else if (prototype == "lattix.doubleTap") {
        model = start->addDoubleTapForLayer(layerPatch, library, point, input.patch, input.port);
    } else if (prototype == "lattix.scroll" && bindingsState_ && component >= 0) {
        model = start->addScrollPatchForLayer(layerPatch, library, values, *bindingsState_, point, axis, bindingEdits);
    } else if (prototype == "lattix.kineticSwitch" && bindingsState_ && component >= 0) {
        model = start->addKineticSwitchPatchForLayer(layerPatch, library, values, *bindingsState_, point, axis,
                                                     bindingEdits);
    } else {
        KELog("No interaction " + prototype + " (component " + std::to_string(component) + ") for layers.");
        return;
    }
    if (model) {
        insertInsertionModel(model);
    }
}

void KEEditorViewController::addOutputBindingForPort(const KEPortModelRef& port, const KEPatchModelRef& layerPatch) {
    const KEInsertionModelRef start = currentPatchInsertionModel();
    if (!port || !layerPatch || !start || !currentPatch_ || !currentPatch_->findPatchWithIdentifier(layerPatch->identifier())) {
        return;
    }
    const KEPoint point = patchEditor_ ? patchEditor_->centerInsertionPoint() : KEPoint{};
    if (const KEInsertionModelRef model =
            start->addOutputBindingForLayerPort(*port, *layerPatch, point, *patchLibrary_, focus_.get())) {
        insertInsertionModel(model);
    }
}
