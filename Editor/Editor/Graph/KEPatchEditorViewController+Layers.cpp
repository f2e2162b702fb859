// The graph surface and the layers: a wire dragged from an output over the layers panel (the panel's
// target, its rows opened by resting on them, the connection made on the drop), and the new patches made
// for a layer: interactions, input bindings and output bindings.

#include "Graph/KEPatchEditorViewController.h"

#include "EditorSurface/KEEditorUsageEvents.h"
#include "Model/KEPortBindingsState.h"
#include "Operations/KEInsertionModel.h"
#include "Operations/KELayerVecBindingEdits.h"
#include "Outcome/KELog.h"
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

bool KEPatchEditorViewController::wireIsOverAnotherSurface() const {
    return gesture_.kind == Gesture::DraggingWire && !rect().contains(mapFromGlobal(gesture_.lastGlobal).toPoint());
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
                                                     const KEConnectionDraggingTarget& target,
                                                     const std::optional<KEConnectionModel>& detached) {
    KEEditorControllerInterface* editor = this->editor();
    KEInsertionModelRef model = editor ? editor->currentPatchInsertionModel() : nullptr;
    if (model && model->patch() && detached) {
        model = model->insertionModelWithPatch(model->patch()->modelByDeletingConnection(*detached));
    }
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
    editor->insertInsertionModelPlacingNewPatchesApart(connected);
    if (KEEditorUsageEvents* events = editor->usageEvents()) {
        events->track("layerBindingCreated");
    }
}

// ======== New patches for a layer

KEPatchModelRef KEPatchEditorViewController::layerForNewPatches(std::uint64_t layer) const {
    KEEditorControllerInterface* editor = this->editor();
    const KEPatchModelRef& patch = currentPatch();
    if (!editor || !patch || !patchLibrary() || !editor->canInsertLayersInPatch(*patch)) {
        return nullptr;
    }
    for (const KEPatchModelRef& subpatch : patch->subpatches()) {
        if (subpatch->identifier() == layer) {
            return subpatch->isLayer() ? subpatch : nullptr;
        }
    }
    return nullptr;
}

void KEPatchEditorViewController::insertForLayer(const KEInsertionModelRef& before, const KEInsertionModelRef& after) {
    if (after && after != before && editor()) {
        editor()->insertInsertionModelPlacingNewPatchesApart(
            after->focusInsertedLayersSinceInsertionModel(*before));
    }
}

void KEPatchEditorViewController::addLayerInteraction(std::uint64_t layer, const std::string& prototype,
                                                      std::int64_t component) {
    const KEPatchModelRef layerPatch = layerForNewPatches(layer);
    const KEInsertionModelRef model = layerPatch ? editor()->currentPatchInsertionModel() : nullptr;
    if (!model || !model->patch()) {
        return;
    }
    const KEPatchLibrary& library = *patchLibrary();
    const KEPoint point = centerInsertionPoint();
    // A selected input of the graph is fed by the new patch.
    std::uint64_t toPatch = 0;
    std::uint64_t toPort = 0;
    if (focus() && focus()->target() == KEEditorFocusTarget::InputPort && focus()->selectedPort() != 0) {
        toPort = focus()->selectedPort();
        toPatch = model->findPatchForPort(toPort);
    }
    KEInsertionModelRef result;
    if (prototype == "builtin.layer.interaction") {
        result = model->addTapForLayer(layerPatch, library, point, toPatch, toPort);
    } else if (prototype == "builtin.layer.hover") {
        result = model->addHoverForLayer(layerPatch, library, point, toPatch, toPort);
    } else if (prototype == "lattix.longPress") {
        result = model->addLongPressForLayer(layerPatch, library, point, toPatch, toPort);
    } else if (prototype == "lattix.doubleTap") {
        result = model->addDoubleTapForLayer(layerPatch, library, point, toPatch, toPort);
    } else if ((prototype == "lattix.scroll" || prototype == "lattix.kineticSwitch") && (component == 0 || component == 1)) {
        static const KEInsertionModelLayerVecBindingEdits edits;
        const KEValuesMap values = props() && props()->portValues() ? props()->portValues()->toMap() : KEValuesMap{};
        const KEPortBindingsStateRef bindings = bindingsOf(props());
        const auto axis = static_cast<std::size_t>(component);
        result = prototype == "lattix.scroll"
                     ? model->addScrollPatchForLayer(layerPatch, library, values, *bindings, point, axis, edits)
                     : model->addKineticSwitchPatchForLayer(layerPatch, library, values, *bindings, point, axis, edits);
    } else {
        KELog("No layer interaction \"" + prototype + "\" with component " + std::to_string(component) + ".");
        return;
    }
    insertForLayer(model, result);
}

void KEPatchEditorViewController::addLayerBindingForPort(const KEPortModelRef& port, const KEPatchModelRef& layerPatch) {
    addLayerBinding(port, KENotFound, layerPatch);
}

void KEPatchEditorViewController::addLayerBindingForPort(const KEPortModelRef& port, std::size_t component,
                                                         const KEPatchModelRef& layerPatch) {
    addLayerBinding(port, component, layerPatch);
}

void KEPatchEditorViewController::addLayerBinding(const KEPortModelRef& port, std::uint64_t component,
                                                  const KEPatchModelRef& layerPatch) {
    const KEPatchModelRef layer = port && layerPatch ? layerForNewPatches(layerPatch->identifier()) : nullptr;
    const KEInsertionModelRef model = layer ? editor()->currentPatchInsertionModel() : nullptr;
    if (!model || !model->patch()) {
        return;
    }
    const KEPatchLibrary& library = *patchLibrary();
    const KEPortBindingsStateRef bindings = bindingsOf(props());
    const KEValueRef value = editor()->valueForPort(port->identifier());
    const KEPoint point = centerInsertionPoint();
    const KEEditorFocusRef& focused = focus();
    KEInsertionModelRef result;
    if (!bindings->isCanvasDocument()) {
        result = component == KENotFound
                     ? model->l_addLayerBindingForLayerPort(port, layer, point, value, library, focused.get(),
                                                            kelvo::preferences::KESizeMultiplier())
                     : model->l_addLayerVecBindingForPort(port, component,
                                                          editor()->valueForPort(port->identifier(), component), value,
                                                          layer, bindings->bindingForLayerPort(port->identifier(), layer->identifier()),
                                                          point, library);
    } else if (component != KENotFound) {
        const double componentValue = editor()->valueForPort(port->identifier(), component);
        result = model->addLayerVecBindingForPort(
            port, component, componentValue, componentValue, value, layer,
            focused ? focused->selectedCanvasState().value_or(0) : 0,
            bindings->bindingForLayerPort(port->identifier(), layer->identifier()), point, library);
    } else if (focused && focused->target() == KEEditorFocusTarget::OutputPort && focused->selectedPort() != 0) {
        // Canvas documents bind a whole input through a combiner of the focused state, fed by the selected
        // output.
        result = model->addConnectionToLayerPort(port, KENotFound, layer, value, focused->selectedPort(), *bindings,
                                                 library, true, point, focused, kelvo::preferences::KESizeMultiplier());
    } else {
        KELog("A whole layer input is bound from a selected output in this document; none is selected.");
        return;
    }
    if (result && result != model) {
        if (KEEditorUsageEvents* events = editor()->usageEvents()) {
            events->track("layerBindingCreated");
        }
    }
    insertForLayer(model, result);
}

void KEPatchEditorViewController::addOutputBindingForPort(const KEPortModelRef& port, const KEPatchModelRef& layerPatch) {
    const KEPatchModelRef layer = port && layerPatch ? layerForNewPatches(layerPatch->identifier()) : nullptr;
    const KEInsertionModelRef model = layer ? editor()->currentPatchInsertionModel() : nullptr;
    if (!model || !model->patch()) {
        return;
    }
    insertForLayer(model, model->addOutputBindingForLayerPort(*port, *layer, centerInsertionPoint(), *patchLibrary(),
                                                              focus().get()));
}
