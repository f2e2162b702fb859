// KEInsertionModel interactions: the patches of a layer's interaction menu, which turn the user's input on
// that layer into values (tap, hover, long press, double tap, scroll, kinetic switch), and the output
// binding that shows a layer's output port in the graph. Interaction patches find their layer through a
// layer reference on their layer input, never through a connection.

#include "Operations/KEInsertionModel.h"

#include "Operations/KELayerVecBindingEdits.h"
#include "Operations/KEPatchLibraryQueries.h"

#include "Model/KEEditorFocus.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortBindingsState.h"

#include "Base/unstructured.h"
#include "Outcome/KELog.h"

#include <utility>

namespace {

constexpr std::uint64_t kLayerPositionTag = 2;
constexpr std::uint64_t kLayerSizeTag = 3;
constexpr std::uint64_t kLayerReferenceTag = 100;
constexpr double kTimedInteractionOffset = 28.0;
constexpr double kScrollBindingOffset = 28.0;
constexpr double kKineticSwitchBindingOffset = 33.0;

// The value on an interaction patch's layer input that names its layer.
KEValueRef layerReference(const KEPatchModel& layer) {
    return KEValue::valueWithUnstructured(
        kelvo::engine::Unstructured(static_cast<unsigned long long>(layer.identifier())));
}

// A fresh copy of the library's default entry for `key`, or none.
KEPatchAndValuesModelRef libraryCopy(const KEPatchLibraryQueries& library, std::string_view key) {
    const KEPatchAndValuesModelRef entry = library.defaultPrototypeWithKey(key);
    return entry && entry->patch() ? entry->copyByChangingAllIdentifiersRecursively() : nullptr;
}

// A fresh copy of an entry the library always holds; its absence is logged as a broken expectation.
KEPatchAndValuesModelRef requiredLibraryCopy(const KEPatchLibraryQueries& library, std::string_view key,
                                             std::string_view missing) {
    KEPatchAndValuesModelRef copy = libraryCopy(library, key);
    return KEAssert(copy != nullptr, missing) ? copy : nullptr;
}

// The values a new patch of the layer starts with: `base`, the library entry's over them, and the layer
// reference on the patch's layer input when it has one.
KEValuesMap valuesReferringToLayer(const KEValuesMap& base, const KEPatchAndValuesModel& entry,
                                   const KEPortModelRef& layerInput, const KEPatchModel& layer) {
    KEValuesMap values = base;
    for (const auto& [port, value] : entry.values()) {
        values.insert_or_assign(port, value);
    }
    if (layerInput) {
        values.insert_or_assign(layerInput->identifier(), layerReference(layer));
    }
    return values;
}

// A layer input's live value, or its default when it has none.
KEValueRef liveOrDefaultValue(const KEValuesMap& layerPortValues, const KEPortModel& port) {
    const auto live = layerPortValues.find(port.identifier());
    return live != layerPortValues.end() && live->second ? live->second : port.defaultValue();
}

std::string identifierText(const KEPatchModelRef& layer) {
    return std::to_string(layer ? layer->identifier() : 0);
}

} // namespace

KEInsertionModelRef KEInsertionModel::addTapForLayer(const KEPatchModelRef& layer,
                                                     const KEPatchLibraryQueries& library,
                                                     KEPoint insertionPoint, std::uint64_t toPatch,
                                                     std::uint64_t toPort) const {
    return addInteractionPatchForLayer(layer, library, insertionPoint, 1003, toPatch, toPort);
}

KEInsertionModelRef KEInsertionModel::addHoverForLayer(const KEPatchModelRef& layer,
                                                       const KEPatchLibraryQueries& library,
                                                       KEPoint insertionPoint, std::uint64_t toPatch,
                                                       std::uint64_t toPort) const {
    return addLayerReadingPatch("builtin.layer.hover", "Hover prototype missing from library", layer, library,
                                insertionPoint, 1001, toPatch, toPort);
}

KEInsertionModelRef KEInsertionModel::addInteractionPatchForLayer(
    const KEPatchModelRef& layer, const KEPatchLibraryQueries& library, KEPoint insertionPoint,
    std::uint64_t outputTag, std::uint64_t toPatch, std::uint64_t toPort) const {
    return addLayerReadingPatch("builtin.layer.interaction", "Interaction prototype missing from library",
                                layer, library, insertionPoint, outputTag, toPatch, toPort);
}

KEInsertionModelRef KEInsertionModel::addLayerReadingPatch(std::string_view key, std::string_view missing,
                                                           const KEPatchModelRef& layer,
                                                           const KEPatchLibraryQueries& library,
                                                           KEPoint insertionPoint, std::uint64_t outputTag,
                                                           std::uint64_t toPatch,
                                                           std::uint64_t toPort) const {
    if (!hasPatchOrLog(key)) {
        return nullptr;
    }
    if (!layer) {
        KELog(std::string(key) + " asked for no layer; nothing changes.");
        return nullptr;
    }
    const KEPatchAndValuesModelRef entry = requiredLibraryCopy(library, key, missing);
    if (!entry) {
        return nullptr;
    }
    const KEPatchModelRef patch = entry->patch()->modelWithPosition(insertionPoint);
    KEPatchModelRef result = patch_->modelByAddingPatch(patch);
    const KEPortModelRef output = patch->findOutputPortWithTag(outputTag);
    if (toPatch != 0 && toPort != 0 && output) {
        result = result->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
            output->identifier(), patch->identifier(), toPort, toPatch));
    }
    KEValuesMap values = values_;
    if (const KEPortModelRef input = patch->findInputPortWithTag(kLayerReferenceTag)) {
        values.insert_or_assign(input->identifier(), layerReference(*layer));
    }
    return modelWithPatch(std::move(result), std::move(values),
                          KEEditorFocus::graphPatch(patch->identifier()), patchesToLayout_, resources_);
}

KEInsertionModelRef KEInsertionModel::addLongPressForLayer(const KEPatchModelRef& layer,
                                                           const KEPatchLibraryQueries& library,
                                                           KEPoint insertionPoint, std::uint64_t toPatch,
                                                           std::uint64_t toPort) const {
    return addTimedInteractionForLayer("lattix.longPress", layer, library, insertionPoint, toPatch, toPort);
}

KEInsertionModelRef KEInsertionModel::addDoubleTapForLayer(const KEPatchModelRef& layer,
                                                           const KEPatchLibraryQueries& library,
                                                           KEPoint insertionPoint, std::uint64_t toPatch,
                                                           std::uint64_t toPort) const {
    return addTimedInteractionForLayer("lattix.doubleTap", layer, library, insertionPoint, toPatch, toPort);
}

KEInsertionModelRef
KEInsertionModel::addTimedInteractionForLayer(std::string_view key, const KEPatchModelRef& layer,
                                              const KEPatchLibraryQueries& library, KEPoint insertionPoint,
                                              std::uint64_t toPatch, std::uint64_t toPort) const {
    if (!hasPatchOrLog(key)) {
        return nullptr;
    }
    const KEPatchAndValuesModelRef entry = libraryCopy(library, key);
    if (!entry) {
        return nullptr;
    }
    const KEPatchModelRef timed = entry->patch()->modelWithPosition(
        KEPoint{insertionPoint.x + kTimedInteractionOffset, insertionPoint.y});
    const KEInsertionModelRef withTimed = insertionModelWithPatch(patch_->modelByAddingPatch(timed));
    const KEPortModelRef timedInput = timed->inputs().empty() ? nullptr : timed->inputs().front();
    const KEInsertionModelRef interaction = withTimed->addInteractionPatchForLayer(
        layer, library, insertionPoint, 1001, timed->identifier(), timedInput ? timedInput->identifier() : 0);
    if (!interaction) {
        return nullptr;
    }
    KEPatchModelRef result = interaction->patch();
    if (toPatch != 0 && toPort != 0 && !timed->outputs().empty()) {
        result = result->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
            timed->firstOutputPortID(), timed->identifier(), toPort, toPatch));
    }
    return modelWithPatch(std::move(result), values_, KEEditorFocus::graphPatch(timed->identifier()),
                          patchesToLayout_, resources_)
        ->addValues(interaction->values())
        ->addValues(entry->values());
}

KEInsertionModelRef KEInsertionModel::driveLayerPositionComponent(
    const KEPatchModelRef& layer, const KEPortModelRef& position, std::uint64_t outputPort,
    std::uint64_t outputPatch, const KEValuesMap& layerPortValues, const KEPortBindingsState& bindingsState,
    KEPoint point, std::size_t component, const KEPatchLibraryQueries& library,
    const KELayerVecBindingEdits& bindingEdits) const {
    const KELayerVecBindingRequest request{
        .layerPort = position,
        .component = component,
        .valuePort = outputPort,
        .valuePatch = outputPatch,
        .layerPatch = layer,
        .binding = bindingsState.bindingForLayerPort(position->identifier(), layer->identifier()),
        .insertionPoint = point,
    };
    if (bindingsState.isCanvasDocument()) {
        return bindingEdits.addLayerVecBinding(*this, request, 0, library);
    }
    const auto live = layerPortValues.find(position->identifier());
    return bindingEdits.legacyAddLayerVecBinding(
        *this, request, live != layerPortValues.end() ? live->second : nullptr, library);
}

KEInsertionModelRef KEInsertionModel::addScrollPatchForLayer(
    const KEPatchModelRef& layer, const KEPatchLibraryQueries& library, const KEValuesMap& layerPortValues,
    const KEPortBindingsState& bindingsState, KEPoint insertionPoint, std::size_t component,
    const KELayerVecBindingEdits& bindingEdits) const {
    if (!hasPatchOrLog("addScrollPatchForLayer")) {
        return nullptr;
    }
    const KEPatchAndValuesModelRef entry =
        requiredLibraryCopy(library, "lattix.scroll", "Scroll patch missing from library");
    if (!entry) {
        return nullptr;
    }
    const KEPatchModelRef scroll = entry->patch()->modelWithPosition(insertionPoint);
    const KEPortModelRef position = layer ? layer->findInputPortWithTag(kLayerPositionTag) : nullptr;
    const KEPortModelRef layerInput = scroll->findInputPortWithTag(10);
    const KEPortModelRef horizontal = scroll->findInputPortWithTag(15);
    const KEPortModelRef vertical = scroll->findInputPortWithTag(16);
    const KEPortModelRef xOutput = scroll->findOutputPortWithTag(111);
    const KEPortModelRef yOutput = scroll->findOutputPortWithTag(112);
    if (!position || !horizontal || !vertical || !xOutput || !yOutput) {
        KELog("Can't find layer patch pieces to insert scroll on layer " + identifierText(layer));
        return nullptr;
    }

    KEValuesMap values = valuesReferringToLayer(values_, *entry, layerInput, *layer);
    values.insert_or_assign(horizontal->identifier(), KEValue::valueWithInteger(component == 1 ? 0 : 1));
    values.insert_or_assign(vertical->identifier(), KEValue::valueWithInteger(component == 1 ? 1 : 0));
    // The scroll starts where the layer stands: once bound, the layer's Position follows the scroll.
    const KEPortModelRef startX = scroll->findInputPortWithTag(11);
    const KEPortModelRef startY = scroll->findInputPortWithTag(12);
    if (startX && startY) {
        const KEValueRef at = liveOrDefaultValue(layerPortValues, *position);
        const KEFloatVec3 stands = at ? at->floatVec3Value() : KEFloatVec3{};
        values.insert_or_assign(startX->identifier(), KEValue::valueWithFloat(stands.x));
        values.insert_or_assign(startY->identifier(), KEValue::valueWithFloat(stands.y));
    }

    const KEPortModelRef& output = component == 1 ? yOutput : xOutput;
    const KEInsertionModelRef withScroll = insertionModelWithPatch(patch_->modelByAddingPatch(scroll));
    const KEInsertionModelRef bound = withScroll->driveLayerPositionComponent(
        layer, position, output->identifier(), scroll->identifier(), layerPortValues, bindingsState,
        KEPoint{insertionPoint.x + kScrollBindingOffset, insertionPoint.y}, component, library, bindingEdits);
    if (!bound || !bound->patch()) {
        KELog("Can't drive the position of layer " + identifierText(layer) + " from its new scroll patch.");
        return nullptr;
    }
    KEValuesMap boundValues = bound->values();
    for (auto& [port, value] : values) {
        boundValues.insert_or_assign(port, value);
    }
    return modelWithPatch(bound->patch(), std::move(boundValues),
                          KEEditorFocus::graphPatch(scroll->identifier()), patchesToLayout_, resources_);
}

KEInsertionModelRef KEInsertionModel::addKineticSwitchPatchForLayer(
    const KEPatchModelRef& layer, const KEPatchLibraryQueries& library, const KEValuesMap& layerPortValues,
    const KEPortBindingsState& bindingsState, KEPoint insertionPoint, std::size_t component,
    const KELayerVecBindingEdits& bindingEdits) const {
    if (!hasPatchOrLog("addKineticSwitchPatchForLayer")) {
        return nullptr;
    }
    const KEPatchAndValuesModelRef entry =
        requiredLibraryCopy(library, "lattix.kineticSwitch", "Kinetic switch patch missing from library");
    if (!entry) {
        return nullptr;
    }
    const KEPatchModelRef kinetic = entry->patch()->modelWithPosition(insertionPoint);
    const KEPortModelRef position = layer ? layer->findInputPortWithTag(kLayerPositionTag) : nullptr;
    const KEPortModelRef layerInput = kinetic->findInputPortWithTag(kLayerReferenceTag);
    const KEPortModelRef output = kinetic->findOutputPortWithTag(110);
    const KEPortModelRef axis = kinetic->findInputPortWithTag(10);
    if (!position || !output || !axis) {
        KELog("Can't find pieces to insert kinetic switch on layer " + identifierText(layer));
        return nullptr;
    }

    KEValuesMap values = valuesReferringToLayer(values_, *entry, layerInput, *layer);
    values.insert_or_assign(axis->identifier(), KEValue::valueWithInteger(component == 0 ? 1 : 2));

    // The switch moves between where the layer stands and half its size further along the axis.
    const KEPortModelRef size = layer->findInputPortWithTag(kLayerSizeTag);
    const KEPortModelRef from = kinetic->findInputPortWithTag(11);
    const KEPortModelRef to = kinetic->findInputPortWithTag(12);
    if (size && from && to) {
        const KEValueRef positionValue = liveOrDefaultValue(layerPortValues, *position);
        const KEValueRef sizeValue = liveOrDefaultValue(layerPortValues, *size);
        const KEFloatVec3 at = positionValue ? positionValue->floatVec3Value() : KEFloatVec3{};
        const KEFloatVec2 extent = sizeValue ? sizeValue->floatVec2Value() : KEFloatVec2{};
        const double start = component == 0 ? at.x : at.y;
        const double half = (component == 0 ? extent.x : extent.y) / 2.0;
        values.insert_or_assign(from->identifier(), KEValue::valueWithFloat(start));
        values.insert_or_assign(to->identifier(), KEValue::valueWithFloat(start + half));
    }

    const KEInsertionModelRef withSwitch = modelWithPatch(
        patch_->modelByAddingPatch(kinetic), std::move(values), focus_, patchesToLayout_, resources_);
    return withSwitch->driveLayerPositionComponent(
        layer, position, output->identifier(), kinetic->identifier(), layerPortValues, bindingsState,
        KEPoint{insertionPoint.x + kKineticSwitchBindingOffset, insertionPoint.y}, component, library,
        bindingEdits);
}

KEInsertionModelRef KEInsertionModel::addOutputBindingForLayerPort(const KEPortModel& layerPort,
                                                                   const KEPatchModel& layer,
                                                                   KEPoint insertionPoint,
                                                                   const KEPatchLibraryQueries& library,
                                                                   const KEEditorFocus* focus) const {
    if (!hasPatchOrLog("addOutputBindingForLayerPort")) {
        return nullptr;
    }
    std::uint64_t toPort = 0;
    std::uint64_t toPatch = 0;
    if (focus && focus->target() == KEEditorFocusTarget::InputPort) {
        toPort = focus->selectedPort();
        toPatch = focus->selectedPatch();
    }
    const KEPatchAndValuesModelRef variant =
        library.variantPatchForPrototype("builtin.splitter", layerPort.type(), layerPort.hint());
    const KEPatchModelRef splitter =
        variant && variant->patch() ? variant->patch()->copyByChangingAllIdentifiersRecursively() : nullptr;
    if (!splitter || splitter->inputs().empty() || splitter->outputs().empty()) {
        KELog("No splitter in the library to show output " + layerPort.name() + " of layer " +
              std::to_string(layer.identifier()) + " through.");
        return nullptr;
    }
    const KEPortModelRef& splitterInput = splitter->inputs().front();
    const KEPortModelRef& splitterOutput = splitter->outputs().front();
    const KEPortModelRef input = KEPortModel::modelWithName(
        layerPort.name(), splitterInput->identifier(), splitterInput->tag(), layerPort.typeInfo(),
        layerPort.defaultValue(), KEPortEditorData::hidePort());
    const KEPortModelRef output =
        KEPortModel::modelWithName(layerPort.name(), splitterOutput->identifier(), splitterOutput->tag(),
                                   layerPort.typeInfo(), layerPort.defaultValue(), nullptr);

    KEPatchEditorData::Fields fields;
    fields.position = insertionPoint;
    fields.deleteWith = KEPatchEditorData::IdentifierSet{layer.identifier()};
    fields.layerId = layer.identifier();
    const KEPatchModelRef binding = KEPatchModel::modelWithIdentifier(
        splitter->identifier(), splitter->builtin(), "builtin.layer.outputBinding", splitter->type(),
        layer.name(), {input}, {output}, {}, nullptr, {},
        KEPatchEditorData::editorDataWithFields(std::move(fields)));
    return addOutputBindingForLayerPort(layerPort.identifier(), layer.identifier(), toPort, toPatch, binding);
}

KEInsertionModelRef
KEInsertionModel::addOutputBindingForLayerPort(std::uint64_t layerPort, std::uint64_t layer,
                                               std::uint64_t toPort, std::uint64_t toPatch,
                                               const KEPatchModelRef& bindingPatch) const {
    if (!hasPatchOrLog("addOutputBindingForLayerPort") || !bindingPatch || bindingPatch->inputs().empty()) {
        return nullptr;
    }
    KEPatchModelRef result =
        patch_->modelByAddingPatch(bindingPatch)
            ->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
                layerPort, layer, bindingPatch->firstInputPortID(), bindingPatch->identifier()));
    if (toPort != 0 && toPatch != 0 && !bindingPatch->outputs().empty()) {
        result = result->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
            bindingPatch->firstOutputPortID(), bindingPatch->identifier(), toPort, toPatch));
    }
    return modelWithPatch(std::move(result), values_, KEEditorFocus::graphPatch(bindingPatch->identifier()),
                          patchesToLayout_, resources_);
}
