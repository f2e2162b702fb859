// KEInsertionModel connection mutations: a connection drag that ends on a port. A plain input is connected
// directly; a layer input is connected through its binding as the layer panel shows it: a combiner for the
// focused canvas state in canvas documents, a layer binding patch in the others, and a single component
// through the component binding of either kind.

#include "Operations/KEInsertionModel.h"

#include "Model/KECombinerStack.h"
#include "Model/KEEditorFocus.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortBindingsState.h"

#include "Outcome/KELog.h"

std::uint64_t KEInsertionModel::findPatchForPort(std::uint64_t port) const {
    std::uint64_t owner = 0;
    if (patch_) {
        patch_->findPortIdentifier(port, [&owner](const KEPortModelRef&, const KEPatchModelRef& subpatch,
                                                  bool, std::size_t) { owner = subpatch->identifier(); });
    }
    return owner;
}

KEInsertionModelRef KEInsertionModel::addConnectionToPort(std::uint64_t inputPort,
                                                          std::uint64_t outputPort) const {
    if (!hasPatchOrLog("addConnectionToPort")) {
        return nullptr;
    }
    const std::uint64_t inputPatch = findPatchForPort(inputPort);
    const std::uint64_t outputPatch = findPatchForPort(outputPort);
    if (inputPatch == 0 || outputPatch == 0) {
        KELog("Can't connect port " + std::to_string(outputPort) + " to port " + std::to_string(inputPort) +
              ": no patch of the current patch has " + (inputPatch == 0 ? "the input" : "the output") +
              ". Nothing changes.");
        return nullptr;
    }
    return addConnection(
        KEConnectionModel::modelWithFromPortIdentifier(outputPort, outputPatch, inputPort, inputPatch));
}

KEInsertionModelRef KEInsertionModel::addConnectionToLayerPort(
    const KEPortModelRef& layerPort, std::uint64_t component, const KEPatchModelRef& layerPatch,
    const KEValueRef& currentValue, std::uint64_t outputPort, const KEPortBindingsState& bindingsState,
    const KEPatchLibraryQueries& library, bool useCombiners, KEPoint point, const KEEditorFocusRef& focus,
    double sizeMultiplier) const {
    if (!hasPatchOrLog("addConnectionToLayerPort") || !layerPort || !layerPatch) {
        return nullptr;
    }
    const KEPortBindingModelRef binding =
        bindingsState.bindingForLayerPort(layerPort->identifier(), layerPatch->identifier());
    const KEValueRef value = currentValue ? currentValue : layerPort->defaultValue();
    const bool wholeInput = component == KENotFound;

    if (!useCombiners) {
        if (!wholeInput) {
            return l_addLayerVecBindingForPort(layerPort, value, component, outputPort,
                                               findPatchForPort(outputPort), layerPatch, binding, point,
                                               library);
        }
        // The whole-input binding takes its source from the focus: a connection drag focuses the dragged
        // output when it begins.
        return l_addLayerBindingForLayerPort(layerPort, layerPatch, point, value, library, focus.get(),
                                             sizeMultiplier);
    }

    const std::uint64_t state = focus ? focus->selectedCanvasState().value_or(0) : 0;
    if (!wholeInput) {
        return addLayerVecBindingForPort(layerPort, component, outputPort, findPatchForPort(outputPort),
                                         layerPatch, state, binding, point, library);
    }
    KECombinerStackRef stack =
        binding && binding->isBoundToEntirePort() ? binding->entirePortCombinerStack() : nullptr;
    if (!stack) {
        stack = KECombinerStack::emptyStackWithTargetPort(layerPort, layerPatch);
    }
    const KECombinerInsertion inserted =
        insertCombinerForState(state, *stack, layerPort->name(), value, value, layerPatch->identifier(),
                               layerPort->typeInfo(), library, point);
    if (!inserted.model || !inserted.model->patch() || !inserted.combiner) {
        return inserted.model;
    }
    const KEPatchModel& combiner = *inserted.combiner;
    KEInsertionModelRef result = inserted.model;
    if (const KEPortModelRef valueInput = combiner.findInputPortWithTag(kCombinerValueTag)) {
        result = result->addConnection(KEConnectionModel::modelWithFromPortIdentifier(
            outputPort, findPatchForPort(outputPort), valueInput->identifier(), combiner.identifier()));
    }
    const KEPortModelRef progress = combiner.findInputPortWithTag(kCombinerProgressTag);
    if (state == 0 && progress) {
        result = result->addValues({{progress->identifier(), KEValue::valueWithFloat(1.0)}});
    }
    return result;
}
