#include "Editor/KEEditorDefaultValueApplicator.h"

#include "EditorSurface/KEEditorControllerInterface.h"

#include "Model/KECombinerStack.h"
#include "Model/KEPortModel.h"
#include "ModelController/KEModelController.h"
#include "Outcome/KELog.h"

#include <string>

KEEditorDefaultValueApplicator::KEEditorDefaultValueApplicator(KEEditorControllerInterface& editor,
                                                               std::weak_ptr<KEModelController> modelController)
    : editor_(editor), modelController_(std::move(modelController)) {}

KEEditorDefaultValueApplicator::FoundPort KEEditorDefaultValueApplicator::findPort(std::uint64_t port) const {
    FoundPort found;
    if (currentPatch_) {
        currentPatch_->findPortIdentifier(port, [&](const KEPortModelRef& model, const KEPatchModelRef& holder, bool,
                                                    std::size_t) {
            found.port = model;
            found.holder = holder;
        });
    }
    if (!found.port) {
        KELog("Failed to find port model for port " + std::to_string(port) +
              " in current patch: " + (currentPatch_ ? currentPatch_->description() : std::string("(null)")));
    }
    return found;
}

KEPortBindingModelRef KEEditorDefaultValueApplicator::bindingFor(const FoundPort& found) const {
    if (!found.holder->isLayer() || !portBindingsState_) {
        return nullptr;
    }
    return portBindingsState_->bindingForLayerPort(found.port->identifier(), found.holder->identifier());
}

void KEEditorDefaultValueApplicator::setValue(KEValueRef value, std::uint64_t port) {
    const FoundPort found = findPort(port);
    if (!found.port) {
        return;
    }
    std::uint64_t receiving = found.port->identifier();
    if (const KEPortBindingModelRef binding = bindingFor(found); binding && binding->isBoundToEntirePort()) {
        // Canvas state 0 is the base value of the chain.
        if (const KECombinerStackRef stack = binding->entirePortCombinerStack()) {
            if (const KEPortModelRef base = stack->portToWriteValueForState(0)) {
                receiving = base->identifier();
            }
        }
    }
    if (const auto feeding = currentPatch_->findConnectionToInputPort(receiving)) {
        editor_.removeConnection(*feeding, true);
    }
    if (const std::shared_ptr<KEModelController> controller = modelController_.lock()) {
        controller->setValue(std::move(value), receiving);
    }
}

void KEEditorDefaultValueApplicator::setValue(double value, std::size_t component, std::uint64_t port) {
    const FoundPort found = findPort(port);
    if (!found.port) {
        return;
    }
    const std::shared_ptr<KEModelController> controller = modelController_.lock();
    if (!controller) {
        return;
    }
    if (const KEPortBindingModelRef binding = bindingFor(found); binding && !binding->isBoundToEntirePort()) {
        const KEPortModelRef target = binding->targetPortForComponent(component);
        if (!target) {
            KELog("No input for component " + std::to_string(component) + " of port " + std::to_string(port) +
                  "; the value is left as it is.");
            return;
        }
        setValue(KEValue::valueWithFloat(value), target->identifier());
        return;
    }
    const KEPortValuesRef values = controller->portValues();
    const auto live = values ? values->find(found.port->identifier()) : KEPortValues::const_iterator();
    const KEValueRef current =
        values && live != values->end() && live->second ? live->second : found.port->defaultValue();
    // Only vectors have components; anything else keeps its value rather than being cleared.
    const KEValueRef next = current ? current->valueBySettingComponent(component, value) : nullptr;
    if (!next || component > 3) {
        KELog("Component " + std::to_string(component) + " of port " + std::to_string(port) +
              " is not a vector component; the value is left as it is.");
        return;
    }
    setValue(next, found.port->identifier());
}
