// KECanvasController, values per state: the value a layer property shows in a canvas state, and the
// writes of the manipulations to the port that holds it there, whole or axis by axis; a state without a
// combiner of its own gets one. Typed opacity and the nudge of the arrow keys are built on them.

#include "Canvas/KECanvasController.h"

#include "Model/KECombinerStack.h"
#include "Model/KEPortModel.h"
#include "Model/KETypeInfo.h"
#include "Operations/KEInsertionModel.h"
#include "PatchLibrary/KEPatchLibrary.h"

#include "Outcome/KELog.h"

#include <string>
#include <utility>

// ======== Values per state

KEPortModelRef KECanvasController::portModelForCombinerStack(const KECombinerStackRef& stack,
                                                             std::uint64_t state) const {
    return stack ? stack->portToWriteValueForState(state) : nullptr;
}

KEValueRef KECanvasController::portValueForProperty(const KECanvasPropertyRef& property,
                                                    std::uint64_t state) const {
    if (!property) {
        return nullptr;
    }
    KEPortModelRef port = portModelForCombinerStack(property->combinerStack(), state);
    if (!port) {
        port = property->layerPort();
    }
    if (port) {
        const auto found = portValues().find(port->identifier());
        return found == portValues().end() ? nullptr : found->second;
    }
    return property->defaultValueForAxis(property->axis(), portValues());
}

double KECanvasController::portValueForAxis(KECanvasPropertyAxis axis, const KECanvasPropertyRef& property,
                                            double fallback, std::uint64_t state) const {
    if (!property) {
        return fallback;
    }
    KEPortModelRef port = portModelForCombinerStack(property->combinerStackForAxis(axis), state);
    // A property bound to the whole port keeps every axis in its one stack: outside the start state, the
    // state's own combiner holds the vector. Reading the layer input instead would give the start state's
    // value, and a second move in the state would start from there.
    if (!port && state != 0 && property->isBoundToEntirePort() && axis != KECanvasPropertyAxis::WholePort &&
        axis != KECanvasPropertyAxis::LoneNumber) {
        port = portModelForCombinerStack(property->combinerStack(), state);
    }
    if (port) {
        const auto found = portValues().find(port->identifier());
        if (found == portValues().end() || !found->second) {
            return 0.0;
        }
        // A whole-port stack's port holds the vector: read the axis's component.
        if (property->isBoundToEntirePort() && axis != KECanvasPropertyAxis::LoneNumber &&
            found->second->type() != KEValueType::Float) {
            return found->second->valueForComponentIndex(static_cast<std::size_t>(axis) - 1);
        }
        return found->second->floatValue();
    }
    const KEValueRef value = property->defaultValueForAxis(axis, portValues());
    return value ? value->floatValue() : fallback;
}

KEPoint KECanvasController::pointForProperty(const KECanvasPropertyRef& property, std::uint64_t state,
                                             KEPoint fallback) const {
    return {portValueForAxis(KECanvasPropertyAxis::Horizontal, property, fallback.x, state),
            portValueForAxis(KECanvasPropertyAxis::Vertical, property, fallback.y, state)};
}

double KECanvasController::scaleForProperty(const KECanvasPropertyRef& property, std::uint64_t state) const {
    KEValueRef value = portValueForProperty(property, state);
    if (!value && property && property->layerPort()) {
        value = property->layerPort()->defaultValue();
    }
    return value ? value->floatValue() : 1.0;
}

double KECanvasController::rotationForProperty(const KECanvasPropertyRef& property,
                                               std::uint64_t state) const {
    return portValueForAxis(KECanvasPropertyAxis::Depth, property, 0.0, state);
}

void KECanvasController::setPointValueForSmartAxes(KEPoint point, const KECanvasLayerModel& model,
                                                   const KECanvasPropertyRef& property, std::uint64_t state) {
    if (property && property->isBoundToEntirePort() && state != 0 &&
        !portModelForCombinerStack(property->combinerStack(), state)) {
        insertCombinerForValue(KEValue::valueWithFloatVec2({point.x, point.y}), model, property, state);
        return;
    }
    if (property && property->isBoundToEntirePort() &&
        (state == 0 || !property->combinerStack()->orderedCombiners().empty())) {
        setValue(KEValue::valueWithFloatVec2({point.x, point.y}), model, property, state);
        return;
    }
    setValueForSingleAxis(point.x, KECanvasPropertyAxis::Horizontal, model, property, state);
    setValueForSingleAxis(point.y, KECanvasPropertyAxis::Vertical, model, property, state);
}

void KECanvasController::setValueForSingleAxis(double value, KECanvasPropertyAxis axis,
                                               const KECanvasLayerModel& model,
                                               const KECanvasPropertyRef& property, std::uint64_t state) {
    if (!property) {
        return;
    }
    if (axis != KECanvasPropertyAxis::Horizontal && axis != KECanvasPropertyAxis::Vertical &&
        axis != KECanvasPropertyAxis::Depth) {
        if (property->isBoundToEntirePort()) {
            (void)KEAssert(false, "Not for use with multiple values");
        }
        KELog("Can't set this axis " + std::to_string(static_cast<int>(axis)));
        return;
    }
    KEEditorControllerInterface* editor = this->editor();
    if (!editor) {
        return;
    }
    const std::size_t component = static_cast<std::size_t>(axis) - 1;
    if (property->isBoundToEntirePort()) {
        // One component of the vector port that holds the state's value.
        KEPortModelRef port = portModelForCombinerStack(property->combinerStack(), state);
        if (!port && state != 0) {
            // The state's combiner starts from the value the state shows, with this axis replaced: a
            // rotation keeps x and y, a move keeps the other coordinate.
            const KEPortModelRef& target = property->combinerStack()->targetPort();
            KEValueRef whole = portValueForProperty(property, state);
            if (!whole && target) {
                whole = target->defaultValue();
            }
            KEValueRef written;
            if (target && target->type() == KEValueType::Float) {
                written = KEValue::valueWithFloat(value);
            } else if (whole) {
                written = whole->valueBySettingComponent(component, value);
            }
            if (!written) {
                KELog("No value of the property holds axis " + std::to_string(static_cast<int>(axis)));
                return;
            }
            insertCombinerForValue(written, model, property, state);
            return;
        }
        if (!port) {
            port = property->layerPort();
        }
        if (port && port->type() == KEValueType::Float) {
            editor->setValue(KEValue::valueWithFloat(value), port->identifier());
        } else if (port) {
            editor->setValue(value, component, port->identifier());
        }
        return;
    }
    const KECombinerStackRef stack = property->combinerStackForAxis(axis);
    if (const KEPortModelRef port = portModelForCombinerStack(stack, state)) {
        editor->setValue(KEValue::valueWithFloat(value), port->identifier());
        return;
    }
    if (!stack) {
        KELog("No port holds axis " + std::to_string(static_cast<int>(axis)) + " of the property");
        return;
    }
    // A state without a combiner of its own on this axis gets one, starting from the axis's start value;
    // the axis's input itself holds the start state's value.
    insertCombinerForValue(KEValue::valueWithFloat(value), model, *stack,
                           KEValue::valueWithFloat(portValueForAxis(axis, property, 0.0, 0)),
                           property->layerPort(), state);
}

void KECanvasController::setValue(const KEValueRef& value, const KECanvasLayerModel& model,
                                  const KECanvasPropertyRef& property, std::uint64_t state) {
    if (!KEAssert(property != nullptr, "Property should be non-nil here") ||
        !KEAssert(property->combinerStack() != nullptr, "Must have a combiner stack even if empty")) {
        return;
    }
    KEPortModelRef port = portModelForCombinerStack(property->combinerStack(), state);
    if (!port && state != 0) {
        insertCombinerForValue(value, model, property, state);
        return;
    }
    if (!port) {
        port = property->layerPort();
    }
    if (port && editor()) {
        editor()->setValue(value, port->identifier());
    }
}

void KECanvasController::endGestureUndoGroup() {
    // A gesture asks for at most one combiner per input and state.
    pendingCombiners_.clear();
    if (editor()) {
        editor()->endUndoGrouping();
    }
}

void KECanvasController::insertCombinerForValue(const KEValueRef& value, const KECanvasLayerModel& model,
                                                const KECanvasPropertyRef& property, std::uint64_t state) {
    const KECombinerStackRef& stack = property->combinerStack();
    if (!stack) {
        return;
    }
    KEValueRef base = portValueForProperty(property, 0);
    if (!base && stack->targetPort()) {
        base = stack->targetPort()->defaultValue();
    }
    insertCombinerForValue(value, model, *stack, base, nullptr, state);
}

void KECanvasController::insertCombinerForValue(const KEValueRef& value, const KECanvasLayerModel& model,
                                                const KECombinerStack& stack, const KEValueRef& base,
                                                const KEPortModelRef& layerPort, std::uint64_t state) {
    // A state without a combiner of its own gets one; writing to the layer input instead would change the
    // start state's value. Until the new combiner shows in the layer's model, the gesture's later values
    // for it wait.
    KEEditorControllerInterface* editor = this->editor();
    const KEPortModelRef target = stack.targetPort();
    if (!editor || !target || !patchLibrary()) {
        return;
    }
    const std::pair<std::uint64_t, std::uint64_t> key{target->identifier(), state};
    if (pendingCombiners_.contains(key)) {
        return;
    }
    const KEInsertionModelRef current = editor->currentPatchInsertionModel();
    if (!current) {
        return;
    }
    // One axis of a layer input drives one input of the vector patch before it: the combiner is named
    // after both and typed as the layer input's axis.
    const std::string name = layerPort ? layerPort->name() + " " + target->name() : target->name();
    const KETypeInfoRef type =
        layerPort ? KETypeInfo::typeInfoWithType(target->type(), layerPort->hint()) : target->typeInfo();
    const KECombinerInsertion inserted =
        current->insertCombinerForState(state, stack, name, value, base ? base : target->defaultValue(),
                                        model.identifier(), type, *patchLibrary(), {0.0, 0.0});
    if (inserted.model && inserted.combiner) {
        pendingCombiners_.insert(key);
        // The selection on the canvas stays as it is.
        const KEInsertionModelRef& made = inserted.model;
        editor->insertInsertionModel(KEInsertionModel::modelWithPatch(
            made->patch(), made->values(), canvasLayersFocus(selectedLayerPatchIdentifiers(), state),
            made->patchesToLayout(), made->resources()));
    }
}

void KECanvasController::updateSelectionWithOpacity(double opacity) {
    if (editor()) {
        editor()->beginUndoGrouping();
    }
    for (const KECanvasLayerModelRef& model : selectedLayerModels_) {
        if (model->opacityProperty()) {
            setValue(KEValue::valueWithFloat(opacity), *model, model->opacityProperty(), selectedStateId_);
        }
    }
    if (editor()) {
        endGestureUndoGroup();
    }
}

void KECanvasController::moveCurrentPatchByAmount(KESize amount) {
    if (editor()) {
        editor()->beginUndoGrouping();
    }
    for (const KECanvasLayerModelRef& model : selectedLayerModels_) {
        if (!model->positionProperty()) {
            continue;
        }
        const KEPoint position = pointForProperty(model->positionProperty(), selectedStateId_, {0.0, 0.0});
        setPointValueForSmartAxes({position.x + amount.width, position.y + amount.height}, *model,
                                  model->positionProperty(), selectedStateId_);
    }
    if (editor()) {
        endGestureUndoGroup();
    }
}
