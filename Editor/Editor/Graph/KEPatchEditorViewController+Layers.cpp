// The graph surface and the layers: a wire dragged from an output over the layers panel (the panel's
// target, its rows opened by resting on them, the connection made on the drop), and the new patches made
// for a layer: interactions, input bindings and output bindings.

#include "Graph/KEPatchEditorViewController.h"

#include "Editor/KEEditorUsageEvents.h"
#include "Model/KEPortBindingsState.h"
#include "Operations/KEInsertionModel.h"
#include "PatchLibrary/KEPatchLibrary.h"

#include "Preferences/size_multiplier.h"

namespace {

bool isLayerTarget(const KEConnectionDraggingTargetRef& target) {
    return target && target->responder() == KEEditorResponder::LayerHierarchy;
}

// The props' bindings, or none at all.
KEPortBindingsStateRef bindingsOf(const KEGraphPropsRef& props) {
    if (props && props->bindingsState()) {
        return props->bindingsState();
    }
    return KEPortBindingsState::stateWithBindings({}, {}, false, nullptr);
}

KEPortModelRef inputNamed(const KEPatchModel& patch, std::uint64_t port) {
    for (const KEPortModelRef& input : patch.inputs()) {
        if (input->identifier() == port) {
            return input;
        }
    }
    return nullptr;
}

} // namespace

KEConnectionDraggingTargetRef KEPatchEditorViewController::layerTargetAt(QPointF global) const {
    KEEditorControllerInterface* editor = this->editor();
    if (!editor || !gesture_.source || gesture_.source->isInput) {
        return nullptr; // only an output can feed a layer input
    }
    const QPointF point = mapFromGlobal(global);
    if (rect().contains(point.toPoint())) {
        return nullptr; // over the graph, its dots answer
    }
    KEConnectionDraggingTargetRef target = editor->connectionTargetForEditorViewPoint(point);
    return isLayerTarget(target) ? target : nullptr;
}

void KEPatchEditorViewController::setDragTarget(KEConnectionDraggingTargetRef target) {
    if (KEConnectionDraggingTarget::isEqual(target, gesture_.target)) {
        return;
    }
    const bool panelChanged = isLayerTarget(target) || isLayerTarget(gesture_.target);
    const std::uint64_t previousLayer = isLayerTarget(gesture_.target) ? gesture_.target->patch() : 0;
    gesture_.target = std::move(target);
    const std::uint64_t layer = isLayerTarget(gesture_.target) ? gesture_.target->patch() : 0;
    // The rest starts again on each new row, and moving between a row and its own inputs is no new row.
    if (layer == 0) {
        springTimer_.stop();
    } else if (layer != previousLayer) {
        springTimer_.start(kSpringLoadingDelay);
    }
    if (panelChanged && editor()) {
        editor()->invalidateProps();
    }
}

void KEPatchEditorViewController::springLoadTarget() {
    KEEditorControllerInterface* editor = this->editor();
    if (!editor || gesture_.kind != Gesture::DraggingWire || !isLayerTarget(gesture_.target)) {
        return;
    }
    const std::uint64_t layer = gesture_.target->patch();
    editor->expandPorts(layer, true);
    editor->expandAllPortCategoriesForPatch(layer);
    gesture_.springLoaded = true;
}

void KEPatchEditorViewController::endLayerTarget(const GestureState& ended) {
    springTimer_.stop();
    KEEditorControllerInterface* editor = this->editor();
    if (!editor) {
        return;
    }
    if (ended.springLoaded) {
        editor->collapseAllPorts();
    }
    if (isLayerTarget(ended.target)) {
        editor->invalidateProps();
    }
}

void KEPatchEditorViewController::connectToLayerPort(const KEGraphPortDot& output,
                                                     const KEConnectionDraggingTarget& target) {
    KEEditorControllerInterface* editor = this->editor();
    const KEInsertionModelRef model = editor ? editor->currentPatchInsertionModel() : nullptr;
    const KEPatchLibrary* library = patchLibrary();
    if (!model || !model->patch() || !library) {
        return;
    }
    const KEPatchModelRef layer = model->patch()->findPatchWithIdentifier(target.patch());
    const KEPortModelRef port = layer ? inputNamed(*layer, target.port()) : nullptr;
    if (!port) {
        return;
    }
    const KEPortBindingsStateRef bindings = bindingsOf(props());
    const bool useCombiners = bindings->isCanvasDocument();
    // A binding patch takes its source from the focus, a combiner its canvas state: the dragged output, or
    // the editor's focus.
    const KEEditorFocusRef focus =
        useCombiners ? this->focus() : KEEditorFocus::graphPort(output.port, output.patch, false);
    const KEInsertionModelRef connected = model->addConnectionToLayerPort(
        port, target.component(), layer, editor->valueForPort(port->identifier()), output.port, *bindings, *library,
        useCombiners, roundPatchPosition(insertionPointForOutputPort(output.port)), focus, kelvo::preferences::KESizeMultiplier());
    if (!connected || connected == model) {
        return;
    }
    editor->insertInsertionModel(connected);
    if (KEEditorUsageEvents* events = editor->usageEvents()) {
        events->track("layerBindingCreated");
    }
}
