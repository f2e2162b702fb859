// KEInsertionModel combiner mutations: the chains of layer property combiners through which a layer input
// of a canvas document takes one value per canvas state. The bottom-most combiner's start input holds the
// start state's value, each further combiner blends from the one below it through its start input, and
// the top-most feeds the layer input (or one component input of a hidden vector patch).

#include "Operations/KEInsertionModel.h"

#include "Operations/KEPatchLibraryQueries.h"

#include "Model/KECanvasStateModel.h"
#include "Model/KECombinerStack.h"
#include "Model/KEEditorFocus.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortBindingsState.h"

#include "Outcome/KELog.h"

#include <cstdio>
#include <utility>

namespace {

std::string modelDescription(const KEInsertionModel& model) {
    char text[64];
    std::snprintf(text, sizeof text, "<KEInsertionModel: %p>", static_cast<const void*>(&model));
    return text;
}

void setValue(KEValuesMap& values, const KEPortModelRef& port, const KEValueRef& value) {
    if (port && value) {
        values.insert_or_assign(port->identifier(), value);
    }
}

// What the two vector binding forms hand to their common step.
struct VecBindingSource {
    std::uint64_t valuePort = 0;
    std::uint64_t valuePatch = 0;
    KEValueRef vectorValue;
    KEValueRef stateValue;
};

} // namespace

KEPatchModelRef KEInsertionModel::vectorBindingPatchDrivenBy(const KEPatchModel& vector, bool existing,
                                                             std::uint64_t drivenBy) {
    KEPatchEditorData::Fields fields;
    fields.hidden = true;
    fields.deleteWith = KEPatchEditorData::IdentifierSet{drivenBy};
    if (existing) {
        const KEPatchEditorDataRef& old = vector.editorData();
        fields.position = old ? old->position() : KEPoint{};
        fields.hidden = old && old->hidden();
        fields.layerId = old ? old->layerId() : 0;
        if (old && old->deleteWith()) {
            fields.deleteWith->insert(old->deleteWith()->begin(), old->deleteWith()->end());
        }
    }
    return vector.modelByApplyingEditorData(KEPatchEditorData::editorDataWithFields(std::move(fields)));
}

KEPatchModelRef KEInsertionModel::updateCombinerToMatchTypeInfo(const KEPatchModel& combiner,
                                                                const KETypeInfoRef& typeInfo) {
    KEPortList inputs;
    inputs.reserve(combiner.inputs().size());
    for (const KEPortModelRef& input : combiner.inputs()) {
        const bool typed = input->tag() == kCombinerStartTag || input->tag() == kCombinerValueTag;
        inputs.push_back(typed ? input->modelWithTypeInfo(typeInfo) : input);
    }
    return combiner.modelWithInputs(std::move(inputs));
}

KECombinerInsertion
KEInsertionModel::insertCombinerPatchWithPortType(const KETypeInfoRef& typeInfo, KEPoint point,
                                                  std::uint64_t layerPatch, std::string name,
                                                  const KEPatchLibraryQueries& library) const {
    if (!hasPatchOrLog("insertCombinerPatchWithPortType")) {
        return {};
    }
    const KEPatchAndValuesModelRef variant =
        library.variantPatchForPrototype(kCombinerPrototype, typeInfo ? typeInfo->type() : KEValueType::Float,
                                         typeInfo ? typeInfo->subtype() : 0);
    if (!variant || !variant->patch()) {
        return {};
    }
    const KEPatchModelRef copy =
        updateCombinerToMatchTypeInfo(*variant->patch()->copyByChangingAllIdentifiersRecursively(), typeInfo);
    const KEPatchEditorDataRef editorData = copy->editorData()
                                                ? copy->editorData()->withPosition(point)
                                                : KEPatchEditorData::editorDataWithPosition(point);
    const KEPatchModelRef combiner = copy->modelByApplyingEditorData(editorData->withLayerId(layerPatch))
                                         ->modelByChangingName(std::move(name));
    return {modelWithPatch(patch_->modelByAddingPatch(combiner), values_,
                           KEEditorFocus::graphPatch(combiner->identifier()),
                           KEIdentifierList{combiner->identifier()}, resources_),
            combiner};
}

KEInsertionModelRef KEInsertionModel::associateCombiner(std::uint64_t combiner, std::uint64_t targetPort,
                                                        std::uint64_t state) const {
    if (!hasPatchOrLog("associateCombiner")) {
        return nullptr;
    }
    const KEPatchEditorDataRef editorData = editorDataForRoot();
    if (!editorData->canvasStates()) {
        return shared_from_this();
    }
    std::vector<KECanvasStateModelRef> states = *editorData->canvasStates();
    bool recorded = false;
    for (KECanvasStateModelRef& stored : states) {
        if (stored->identifier() == state) {
            stored = stored->modelByAddingTransition(
                KECanvasStateTransitionAssoc::assocWithCombiner(combiner, true, targetPort));
            recorded = true;
        }
    }
    if (!recorded) {
        return shared_from_this();
    }
    return insertionModelWithPatch(
        patch_->modelByApplyingEditorData(editorData->withCanvasStates(std::move(states))));
}

KECombinerInsertion
KEInsertionModel::insertCombinerForState(std::uint64_t state, const KECombinerStack& stack, std::string name,
                                         const KEValueRef& stateValue, const KEValueRef& baseValue,
                                         std::uint64_t layerPatch, const KETypeInfoRef& typeInfo,
                                         const KEPatchLibraryQueries& library, KEPoint point) const {
    if (!hasPatchOrLog("insertCombinerForState") || stack.hasCombinerForState(state)) {
        return {};
    }
    const KEPortModelRef& target = stack.targetPort();
    const KEPatchModelRef& targetPatch = stack.targetPatch();
    if (!target || !targetPatch) {
        KELog("Can't insert a combiner into " + stack.description() + ": it has no target port.");
        return {};
    }

    // The new combiner always goes on top of the chain; the one feeding the target moves below it.
    const KEPatchModelRef last = stack.orderedCombiners().empty() ? nullptr : stack.orderedCombiners().back();
    std::optional<KEConnectionModel> oldOutput;
    if (last) {
        const KEConnectionList outbound = patch_->findConnectionsFromOutputPort(last->firstOutputPortID());
        if (outbound.size() != 1) {
            KELog(modelDescription(*this) + " " + __func__ + " Weird number of outbound connections: " +
                  std::to_string(outbound.size()) + " from last combiner.");
            return {};
        }
        oldOutput = outbound.front();
    } else if (const std::optional<KEConnectionModel> fed =
                   patch_->findConnectionToInputPort(target->identifier())) {
        KELog("We're confused. Trying to insert a combiner to target port " + target->description() +
              " but there is already a connection (" + fed->debugDescription() + ")");
        return {emptyModelWithFocus(KEEditorFocus::graphPatch(fed->fromPatch())), nullptr};
    }

    const KECombinerInsertion inserted =
        insertCombinerPatchWithPortType(typeInfo, point, layerPatch, std::move(name), library);
    if (!inserted.model) {
        return {};
    }
    const KEPatchModelRef& combiner = inserted.combiner;
    const KEInsertionModelRef recorded =
        inserted.model->associateCombiner(combiner->identifier(), target->identifier(), state);

    KEPatchModelRef patch = recorded->patch();
    if (oldOutput) {
        patch = patch->modelByDeletingConnection(*oldOutput);
    }
    patch = patch->modelByAddingConnection(
        KEConnectionModel::modelWithFromPortIdentifier(combiner->firstOutputPortID(), combiner->identifier(),
                                                       target->identifier(), targetPatch->identifier()));

    KEValuesMap values = recorded->values();
    const KEPortModelRef start = combiner->findInputPortWithTag(kCombinerStartTag);
    const KEPortModelRef value = combiner->findInputPortWithTag(kCombinerValueTag);
    if (last) {
        if (start) {
            patch = patch->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
                last->firstOutputPortID(), last->identifier(), start->identifier(), combiner->identifier()));
        }
        setValue(values, value, stateValue);
    } else if (stateValue) {
        setValue(values, start, baseValue);
        setValue(values, value, stateValue);
    }

    if (const KEPortModelRef progress = combiner->findInputPortWithTag(kCombinerProgressTag)) {
        const KEPatchEditorDataRef editorData = patch->editorData();
        const KECanvasStateModelRef canvasState =
            state != 0 && editorData ? editorData->canvasStateWithIdentifier(state) : nullptr;
        if (state == 0) {
            values.insert_or_assign(progress->identifier(), KEValue::valueWithFloat(1.0));
        } else if (canvasState && canvasState->cause() != 0) {
            const KEProgressOutputResult animation = patch->findProgressOutputForSwitch(canvasState->cause());
            if (animation.patchIdentifier != 0 && animation.portIdentifier != 0) {
                patch = patch->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
                    animation.portIdentifier, animation.patchIdentifier, progress->identifier(),
                    combiner->identifier()));
            }
        }
    }
    return {modelWithPatch(std::move(patch), std::move(values), recorded->focus(),
                           recorded->patchesToLayout(), resources_),
            combiner};
}

// ======== Per-component bindings

namespace {

// The common step of both vector binding forms: the combiner for `state` on the component's chain, then
// the hidden vector patch placed, feeding the layer input and holding the current value's components.
KEInsertionModelRef addVecBindingThroughVectorPatch(const KEInsertionModel& model,
                                                    const KEPortModelRef& layerPort, std::uint64_t state,
                                                    const KEPortBindingModelRef& binding,
                                                    const KEPatchModelRef& layerPatch, KEPoint point,
                                                    std::size_t component, const VecBindingSource& source,
                                                    const KEPatchModelRef& vectorPrototype,
                                                    const KEPatchLibraryQueries& library) {
    if (binding && binding->isBoundToEntirePort()) {
        // Its whole-input chain or binding patch would be cut off from the input without being deleted.
        KELog("Can't bind component " + std::to_string(component) + " of layer input " +
              std::to_string(layerPort ? layerPort->identifier() : 0) +
              ": it is bound as a whole. Nothing changes.");
        return nullptr;
    }
    const KEPatchModelRef existing = binding ? binding->bindingPatch() : nullptr;
    const KEPatchModelRef vector = existing ? existing
                                   : vectorPrototype
                                       ? vectorPrototype->copyByChangingAllIdentifiersRecursively()
                                       : nullptr;
    if (!layerPort || !layerPatch || !vector) {
        return nullptr;
    }
    const KEPortModelRef input = component < vector->inputs().size() ? vector->inputs()[component] : nullptr;
    const KEPortModelRef output = vector->outputs().empty() ? nullptr : vector->outputs().front();

    KECombinerStackRef stack =
        binding && component <= 3 ? binding->combinerStackForComponent(component) : nullptr;
    if (!stack) {
        stack = KECombinerStack::emptyStackWithTargetPort(input, vector);
    }
    if (!stack || !stack->targetPort()) {
        return nullptr;
    }

    KEValueRef current = source.vectorValue;
    if (!current) {
        const auto live = model.values().find(layerPort->identifier());
        current = live != model.values().end() && live->second ? live->second : layerPort->defaultValue();
    }
    const auto componentOfCurrent = [&current](std::size_t index) {
        return current ? current->valueForComponentIndex(index) : 0.0;
    };

    const KEPortModelRef& chainTarget = input ? input : stack->targetPort();
    const KECombinerInsertion inserted = model.insertCombinerForState(
        state, *stack, layerPort->name() + " " + stack->targetPort()->name(), source.stateValue,
        KEValue::valueWithFloat(componentOfCurrent(component)), layerPatch->identifier(),
        KETypeInfo::typeInfoWithType(chainTarget->type(), layerPort->hint()), library, point);
    if (!inserted.model || !inserted.model->patch() || !inserted.combiner) {
        KELog("Combiner insertion failed.");
        return nullptr;
    }
    if (!input || !output) {
        return inserted.model;
    }
    const KEPatchModelRef& combiner = inserted.combiner;

    const KEPatchModelRef placed =
        KEInsertionModel::vectorBindingPatchDrivenBy(*vector, existing != nullptr, combiner->identifier());
    KEPatchModelRef patch = existing ? inserted.model->patch()->modelWithUpdate(placed)
                                     : inserted.model->patch()->modelByAddingPatch(placed);
    patch = patch->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
        output->identifier(), vector->identifier(), layerPort->identifier(), layerPatch->identifier()));
    const KEPortModelRef value = combiner->findInputPortWithTag(kCombinerValueTag);
    if (source.valuePort != 0 && source.valuePatch != 0 && value) {
        patch = patch->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
            source.valuePort, source.valuePatch, value->identifier(), combiner->identifier()));
    }

    KEValuesMap values = inserted.model->values();
    for (std::size_t index = 0; index < vector->inputs().size(); ++index) {
        values.insert_or_assign(vector->inputs()[index]->identifier(),
                                KEValue::valueWithFloat(componentOfCurrent(index)));
    }
    return KEInsertionModel::modelWithPatch(std::move(patch), std::move(values),
                                            KEEditorFocus::graphPatch(combiner->identifier()),
                                            inserted.model->patchesToLayout(), model.resources());
}

KEPatchModelRef vectorPrototypeForPort(const KEPortModelRef& layerPort,
                                       const KEPatchLibraryQueries& library) {
    const KEPatchAndValuesModelRef entry =
        layerPort ? library.vectorPatchForValueType(layerPort->type(), layerPort->hint()) : nullptr;
    return entry ? entry->patch() : nullptr;
}

} // namespace

KEInsertionModelRef KEInsertionModel::addLayerVecBindingForPort(
    const KEPortModelRef& layerPort, std::size_t component, std::uint64_t valuePort, std::uint64_t valuePatch,
    const KEPatchModelRef& layerPatch, std::uint64_t state, const KEPortBindingModelRef& binding,
    KEPoint point, const KEPatchLibraryQueries& library) const {
    const KEPatchModelRef vectorPrototype = vectorPrototypeForPort(layerPort, library);
    if (!vectorPrototype || !hasPatchOrLog("addLayerVecBindingForPort")) {
        return nullptr;
    }
    return addVecBindingThroughVectorPatch(
        *this, layerPort, state, binding, layerPatch, point, component,
        {.valuePort = valuePort, .valuePatch = valuePatch, .vectorValue = nullptr, .stateValue = nullptr},
        vectorPrototype, library);
}

KEInsertionModelRef KEInsertionModel::addLayerVecBindingForPort(
    const KEPortModelRef& layerPort, std::size_t component, double componentValue,
    double /*baseLayerComponentValue*/, const KEValueRef& layerPortCurrentValue,
    const KEPatchModelRef& layerPatch, std::uint64_t state, const KEPortBindingModelRef& binding,
    KEPoint point, const KEPatchLibraryQueries& library) const {
    const KEPatchModelRef vectorPrototype = vectorPrototypeForPort(layerPort, library);
    if (!vectorPrototype || !hasPatchOrLog("addLayerVecBindingForPort")) {
        return nullptr;
    }
    return addVecBindingThroughVectorPatch(*this, layerPort, state, binding, layerPatch, point, component,
                                           {.valuePort = 0,
                                            .valuePatch = 0,
                                            .vectorValue = layerPortCurrentValue,
                                            .stateValue = KEValue::valueWithFloat(componentValue)},
                                           vectorPrototype, library);
}

KEPatchModelRef KEInsertionModel::findExistingVectorBindingPatchForPort(std::uint64_t port) const {
    const std::optional<KEConnectionModel> feeding =
        patch_ ? patch_->findConnectionToInputPort(port) : std::nullopt;
    const KEPatchModelRef source = feeding ? patch_->findPatchWithIdentifier(feeding->fromPatch()) : nullptr;
    return source && source->isHiddenVecBindingPatch() ? source : nullptr;
}
