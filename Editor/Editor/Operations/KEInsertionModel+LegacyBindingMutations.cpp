// KEInsertionModel legacy binding mutations: outside canvas documents a layer input is driven by a layer
// binding patch, a pass-through that stands next to its layer in the graph, holds the value (or is fed by
// a connection) and feeds the input. One component of a vector input is driven through a hidden vector
// patch whose bound component inputs each have a binding patch of their own; the vector patch is deleted
// with the last of them.

#include "Operations/KEInsertionModel.h"

#include "Operations/KEPatchLibraryQueries.h"

#include "Model/KEEditorFocus.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"

#include "Outcome/KELog.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr std::string_view kLayerBindingPrototype = "builtin.layer.binding";
// How far left of the binding patch the convenience vector patch goes, in grid cells at size 1.
constexpr double kConveniencePatchOffset = 7.0 * 13.0;

// The float splitter every binding patch is made from, copied afresh; none when the library lacks it.
KEPatchModelRef freshFloatSplitter(const KEPatchLibraryQueries& library) {
    const KEPatchAndValuesModelRef splitter =
        library.variantPatchForPrototype("builtin.splitter", KEValueType::Float);
    return splitter && splitter->patch() ? splitter->patch()->copyByChangingAllIdentifiersRecursively()
                                         : nullptr;
}

// Editor data of a binding patch: at `point`, belonging to the layer, nothing else.
KEPatchEditorDataRef bindingEditorData(KEPoint point, std::uint64_t layer) {
    KEPatchEditorData::Fields fields;
    fields.position = point;
    fields.layerId = layer;
    return KEPatchEditorData::editorDataWithFields(std::move(fields));
}

// The layer input's editor data with the port hidden: a binding patch shows only its input.
KEPortEditorDataRef hiddenEditorData(const KEPortModel& layerPort) {
    return layerPort.editorData() ? layerPort.editorData()->withHidden(true) : KEPortEditorData::hidePort();
}

// The output a focus selects as the source of a new binding: both 0 unless it targets an output port.
std::pair<std::uint64_t, std::uint64_t> sourceFromFocus(const KEEditorFocus* focus) {
    if (focus && focus->target() == KEEditorFocusTarget::OutputPort) {
        return {focus->selectedPort(), focus->selectedPatch()};
    }
    return {0, 0};
}

// The common step of the whole-input binding: `binding` added feeding the layer input, fed by the source
// output or else by the convenience patch holding the value's components.
KEInsertionModelRef addLayerBinding(const KEInsertionModel& model, std::uint64_t layerPort,
                                    std::uint64_t layer, std::uint64_t sourcePort, std::uint64_t sourcePatch,
                                    const KEPatchModelRef& binding, const KEValueRef& value,
                                    const KEPatchModelRef& convenience) {
    KEPatchModelRef patch = model.patch()->modelByAddingPatch(binding)->modelByAddingConnection(
        KEConnectionModel::modelWithFromPortIdentifier(binding->firstOutputPortID(), binding->identifier(),
                                                       layerPort, layer));
    const bool fedBySource = sourcePort != 0 && sourcePatch != 0;
    const bool addsConvenience = !fedBySource && convenience && !convenience->outputs().empty();
    if (fedBySource) {
        patch = patch->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
            sourcePort, sourcePatch, binding->firstInputPortID(), binding->identifier()));
    } else if (addsConvenience) {
        patch = patch->modelByAddingPatch(convenience)
                    ->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
                        convenience->firstOutputPortID(), convenience->identifier(),
                        binding->firstInputPortID(), binding->identifier()));
    }

    KEValuesMap values = model.values();
    if (value) {
        values.insert_or_assign(binding->firstInputPortID(), value);
    }
    KEIdentifierList toLayout;
    if (addsConvenience) {
        const KEFloatVec4 components = value ? value->floatVec4Value() : KEFloatVec4{};
        const std::array<double, 4> ordered{components.x, components.y, components.z, components.w};
        const std::size_t count = std::min<std::size_t>(convenience->inputs().size(), ordered.size());
        for (std::size_t index = 0; index < count; ++index) {
            values.insert_or_assign(convenience->inputs()[index]->identifier(),
                                    KEValue::valueWithFloat(ordered[index]));
        }
        toLayout.push_back(convenience->identifier());
    }
    toLayout.push_back(binding->identifier());
    return KEInsertionModel::modelWithPatch(std::move(patch), std::move(values),
                                            KEEditorFocus::graphPatch(binding->identifier()),
                                            std::move(toLayout), model.resources());
}

// Builds the component binding: the hidden vector patch (the existing one, or a fresh copy of
// `vectorPrototype`) feeding the layer input, and a binding patch made from `bindingPrototype` feeding its
// component input.
KEInsertionModelRef addComponentBinding(const KEInsertionModel& model, const KEPortModelRef& layerPort,
                                        const KEPatchModel& layerPatch, const KEValueRef& currentValue,
                                        KEPoint point, std::size_t component, std::uint64_t sourcePort,
                                        std::uint64_t sourcePatch, const KEPatchModelRef& existingVector,
                                        const KEPatchModelRef& vectorPrototype,
                                        const KEPatchModelRef& bindingPrototype) {
    const KEPatchModelRef vector = existingVector ? existingVector
                                   : vectorPrototype
                                       ? vectorPrototype->copyByChangingAllIdentifiersRecursively()
                                       : nullptr;
    if (!bindingPrototype || !layerPort || !vector) {
        return nullptr;
    }
    const KEPatchModelRef fresh = bindingPrototype->copyByChangingAllIdentifiersRecursively();
    const KEPortModelRef input = component < vector->inputs().size() ? vector->inputs()[component] : nullptr;
    const KEPortModelRef output = vector->outputs().empty() ? nullptr : vector->outputs().front();
    if (!input || !output || fresh->inputs().empty() || fresh->outputs().empty()) {
        return nullptr;
    }
    const KEPortModelRef bindingInput = KEPortModel::modelWithName(
        layerPort->name() + " " + input->name(), fresh->inputs().front()->identifier(),
        fresh->inputs().front()->tag(), KETypeInfo::typeInfoWithType(KEValueType::Float, layerPort->hint()),
        fresh->inputs().front()->defaultValue(), layerPort->editorData());
    const KEPatchModelRef binding =
        fresh->modelByUpdatingPort(bindingInput)
            ->modelByChangingName(layerPatch.name())
            ->modelWithOutputs(
                {fresh->outputs().front()->modelByApplyingEditorData(hiddenEditorData(*layerPort))})
            ->modelByApplyingEditorData(bindingEditorData(point, layerPatch.identifier()));

    const KEPatchModelRef placed = KEInsertionModel::vectorBindingPatchDrivenBy(
        *vector, existingVector != nullptr, binding->identifier());
    KEPatchModelRef patch =
        existingVector ? model.patch()->modelWithUpdate(placed) : model.patch()->modelByAddingPatch(placed);
    patch =
        patch->modelByAddingPatch(binding)
            ->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
                output->identifier(), vector->identifier(), layerPort->identifier(), layerPatch.identifier()))
            ->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
                binding->firstOutputPortID(), binding->identifier(), input->identifier(),
                vector->identifier()));
    if (sourcePort != 0 && sourcePatch != 0) {
        patch = patch->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
            sourcePort, sourcePatch, bindingInput->identifier(), binding->identifier()));
    }

    // The binding patch holds the component it drives, the vector patch the others.
    KEValuesMap values = model.values();
    std::size_t count = 0;
    std::array<double, 3> components{};
    if (output->type() == KEValueType::Vec3) {
        const KEFloatVec3 vec = currentValue ? currentValue->floatVec3Value() : KEFloatVec3{};
        components = {vec.x, vec.y, vec.z};
        count = 3;
    } else if (output->type() == KEValueType::Vec2) {
        const KEFloatVec2 vec = currentValue ? currentValue->floatVec2Value() : KEFloatVec2{};
        components = {vec.x, vec.y, 0.0};
        count = 2;
    }
    for (std::size_t index = 0; index < count; ++index) {
        if (index == component) {
            values.insert_or_assign(bindingInput->identifier(), KEValue::valueWithFloat(components[index]));
        } else if (index < vector->inputs().size()) {
            values.insert_or_assign(vector->inputs()[index]->identifier(),
                                    KEValue::valueWithFloat(components[index]));
        }
    }
    return KEInsertionModel::modelWithPatch(std::move(patch), std::move(values),
                                            KEEditorFocus::graphPatch(binding->identifier()),
                                            model.patchesToLayout(), model.resources());
}

// The checks of the component binding: an input fed by a two- or three-component vector patch reuses it
// unless the component is fed already; an input fed by anything else is only focused.
KEInsertionModelRef addComponentBindingChecked(const KEInsertionModel& model, const KEPortModelRef& layerPort,
                                               std::size_t component, const KEValueRef& currentValue,
                                               const KEPatchModelRef& layerPatch, std::uint64_t sourcePort,
                                               std::uint64_t sourcePatch, KEPoint point,
                                               const KEPatchLibraryQueries& library) {
    if (!layerPort || !layerPatch) {
        return nullptr;
    }
    KEPatchModelRef existingVector;
    if (const auto fed = model.patch()->findConnectionToInputPort(layerPort->identifier())) {
        const KEPatchModelRef source = model.patch()->findPatchWithIdentifier(fed->fromPatch());
        if (!source || (source->prototype() != "builtin.point" && source->prototype() != "builtin.point3D")) {
            return model.insertionModelWithFocus(KEEditorFocus::graphPatch(fed->fromPatch()));
        }
        if (component < source->inputs().size()) {
            if (const auto feedsComponent =
                    model.patch()->findConnectionToInputPort(source->inputs()[component]->identifier())) {
                KELog("Already have a binding to component " + std::to_string(component) +
                      " of vector port. Focusing instead.");
                return KEInsertionModel::emptyModelWithFocus(
                    KEEditorFocus::graphPatch(feedsComponent->fromPatch()));
            }
        }
        existingVector = source;
    }
    const KEPatchAndValuesModelRef vector =
        library.vectorPatchForValueType(layerPort->type(), layerPort->hint());
    const KEPatchModelRef splitter = freshFloatSplitter(library);
    if (!vector || !vector->patch() || !splitter) {
        return nullptr;
    }
    return addComponentBinding(model, layerPort, *layerPatch, currentValue, point, component, sourcePort,
                               sourcePatch, existingVector, vector->patch(),
                               splitter->modelByChangingPrototype(std::string(kLayerBindingPrototype)));
}

} // namespace

KEInsertionModelRef KEInsertionModel::l_addLayerBindingForLayerPort(
    const KEPortModelRef& layerPort, const KEPatchModelRef& layerPatch, KEPoint point,
    const KEValueRef& portValue, const KEPatchLibraryQueries& library, const KEEditorFocus* focus,
    double sizeMultiplier) const {
    if (!hasPatchOrLog("l_addLayerBindingForLayerPort") || !layerPort || !layerPatch) {
        return nullptr;
    }
    if (const auto fed = patch_->findConnectionToInputPort(layerPort->identifier())) {
        return insertionModelWithFocus(KEEditorFocus::graphPatch(fed->fromPatch()));
    }
    const auto [sourcePort, sourcePatch] = sourceFromFocus(focus);
    const KEPatchModelRef splitter = freshFloatSplitter(library);
    if (!KEAssert(splitter && !splitter->inputs().empty() && !splitter->outputs().empty(),
                  "Must have a float splitter")) {
        return nullptr;
    }

    KEPatchModelRef convenience;
    const KEValueSubtype subtype = layerPort->hint();
    if (KEValueSubtypesAreEqual(subtype, KEFloatSubtype::Position) ||
        KEValueSubtypesAreEqual(subtype, KEFloatSubtype::Rotation) ||
        KEValueSubtypesAreEqual(subtype, KEFloatSubtype::Size)) {
        const KEPatchAndValuesModelRef vector = library.vectorPatchForValueType(layerPort->type(), subtype);
        if (vector && vector->patch()) {
            convenience = vector->patch()->copyByChangingAllIdentifiersRecursively();
        }
    }

    const KEPortModelRef& splitterInput = splitter->inputs().front();
    const KEPortModelRef& splitterOutput = splitter->outputs().front();
    const KEPortModelRef input =
        KEPortModel::modelWithName(layerPort->name(), splitterInput->identifier(), splitterInput->tag(),
                                   layerPort->typeInfo(), layerPort->defaultValue(), layerPort->editorData());
    const KEPortModelRef output = KEPortModel::modelWithName(
        splitterOutput->name(), splitterOutput->identifier(), splitterOutput->tag(), layerPort->typeInfo(),
        layerPort->defaultValue(), hiddenEditorData(*layerPort));
    const KEPatchModelRef binding = KEPatchModel::modelWithIdentifier(
        splitter->identifier(), splitter->builtin(), std::string(kLayerBindingPrototype), splitter->type(),
        layerPatch->name(), {input}, {output}, {}, nullptr, {},
        bindingEditorData(point, layerPatch->identifier()));

    if (convenience) {
        convenience = convenience->modelByApplyingEditorData(KEPatchEditorData::editorDataWithPosition(
            KEPoint{point.x - kConveniencePatchOffset * sizeMultiplier, point.y}));
    }
    return addLayerBinding(*this, layerPort->identifier(), layerPatch->identifier(), sourcePort, sourcePatch,
                           binding, portValue, convenience);
}

KEInsertionModelRef KEInsertionModel::l_addLayerVecBindingForPort(
    const KEPortModelRef& layerPort, std::size_t component, double /*componentValue*/,
    const KEValueRef& layerPortCurrentValue, const KEPatchModelRef& layerPatch,
    const KEPortBindingModelRef& /*binding*/, KEPoint point, const KEPatchLibraryQueries& library) const {
    if (!hasPatchOrLog("l_addLayerVecBindingForPort")) {
        return nullptr;
    }
    const auto [sourcePort, sourcePatch] = sourceFromFocus(focus_.get());
    return addComponentBindingChecked(*this, layerPort, component, layerPortCurrentValue, layerPatch,
                                      sourcePort, sourcePatch, point, library);
}

KEInsertionModelRef KEInsertionModel::l_addLayerVecBindingForPort(
    const KEPortModelRef& layerPort, const KEValueRef& currentValue, std::size_t component,
    std::uint64_t valuePort, std::uint64_t valuePatch, const KEPatchModelRef& layerPatch,
    const KEPortBindingModelRef& /*binding*/, KEPoint point, const KEPatchLibraryQueries& library) const {
    if (!hasPatchOrLog("l_addLayerVecBindingForPort")) {
        return nullptr;
    }
    return addComponentBindingChecked(*this, layerPort, component, currentValue, layerPatch, valuePort,
                                      valuePatch, point, library);
}
