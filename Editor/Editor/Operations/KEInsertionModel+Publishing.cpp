// KEInsertionModel publishing: the edits that change how patches nest. Publishing makes a port of a
// subpatch a port of the current patch; grouping moves subpatches into a new patch group, routing every
// connection that crosses the group's border through a port of the group of its own; making a component
// groups layers and patches into a layer with its own layer tree.

#include "Operations/KEInsertionModel.h"

#include "Operations/KEPatchLibraryQueries.h"

#include "Model/KEEditorFocus.h"
#include "Model/KELayerHierarchyModel.h"
#include "Model/KELocalization.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPatchPrototypeNameLookup.h"
#include "Model/KEPortBindingsState.h"

#include "Outcome/KELog.h"

#include <algorithm>

namespace {

constexpr std::uint64_t kGroupLayerBuiltin = 7000;

// The value a port shows: the live one, else the one the edit gives it, else its default.
KEValueRef shownValue(const KEPortModel& port, const KEValuesMap& live, const KEValuesMap& given) {
    if (const auto found = live.find(port.identifier()); found != live.end() && found->second) {
        return found->second;
    }
    if (const auto found = given.find(port.identifier()); found != given.end() && found->second) {
        return found->second;
    }
    return port.defaultValue();
}

// Whether one of the patch's unconnected layer reference inputs names a layer of `layers` (how an
// interaction patch finds the layer it watches).
bool refersToLayer(const KEPatchModel& patch, const KEPatchModel& container, const KEIdentifierSet& layers,
                   const KEValuesMap& live, const KEValuesMap& given) {
    for (const KEPortModelRef& input : patch.inputs()) {
        if (input->type() != KEValueType::Unstructured || input->hint() != KEUnstructuredSubtype::Layer ||
            container.findConnectionToInputPort(input->identifier())) {
            continue;
        }
        const KEValueRef value = shownValue(*input, live, given);
        if (value && layers.contains(value->identifierValue())) {
            return true;
        }
    }
    return false;
}

KEPoint offsetBy(KEPoint point, KEPoint origin) {
    return {point.x - origin.x, point.y - origin.y};
}

// A port of the group standing for `port` across its border: the same name, type, default value and
// editor data under a fresh identifier, untagged.
KEPortModelRef groupPortFor(const KEPortModel& port, bool isInput) {
    const KEPortModelRef copy = KEPortModel::modelWithName(
        port.name(), KEIdentifierCreate(), 0, port.typeInfo(), port.defaultValue(), port.editorData());
    return isInput ? copy->modelWithDefaultInputNameIfBlank() : copy->modelWithDefaultOutputNameIfBlank();
}

// The library's group input or output patch for the port's type, named after it, with fresh identifiers,
// at `position`; none (logged) when the library has none or it lacks its two ports.
KEPatchModelRef groupPortPatchFor(const KEPortModel& port, std::string_view prototype, KEPoint position,
                                  const KEPatchLibraryQueries& library) {
    const KEPatchAndValuesModelRef entry =
        library.variantPatchForPrototype(prototype, port.type(), port.hint());
    if (!entry || !entry->patch() || entry->patch()->inputs().empty() || entry->patch()->outputs().empty()) {
        KELog("Unable to find appropriate " + std::string(prototype) +
              " patch for port: " + port.description());
        return nullptr;
    }
    KEPatchModelRef patch = entry->patch();
    if (!port.name().empty()) {
        patch = patch->modelByChangingName(port.name());
    }
    return patch->copyByChangingAllIdentifiersRecursively()->modelWithPosition(position);
}

} // namespace

KEInsertionModelRef KEInsertionModel::publishPort(std::uint64_t port,
                                                  const KEPatchPrototypeNameLookup& nameLookup,
                                                  KEPoint insertionPoint,
                                                  const KEPortBindingsState& bindingsState) const {
    if (!hasPatchOrLog("publishPort")) {
        return nullptr;
    }
    KEPortModelRef published;
    KEPatchModelRef owner;
    bool isInput = false;
    patch_->findPortIdentifier(
        port, [&](const KEPortModelRef& found, const KEPatchModelRef& subpatch, bool input, std::size_t) {
            published = found;
            owner = subpatch;
            isInput = input;
        });
    if (!published || patch_->findConnectionToInputPort(port)) {
        return nullptr; // no such port, or an input that is already fed
    }

    std::string name = published->name();
    if (name.empty()) {
        name = nameLookup.patchHasCustomName(*owner) ? owner->name()
                                                     : KELocalizedString(isInput ? "Input" : "Output");
    }
    const KEPatchModelRef portPatch =
        KEPatchModel::publishedPatchForPort(*published->modelWithName(name), isInput, insertionPoint);

    // A port published from a layer's binding or combiner stands for that layer input.
    std::uint64_t tag = 0;
    if (owner->isLayerBindingOrCombiner() && !owner->outputs().empty()) {
        const KEConnectionList leaving =
            patch_->findConnectionsFromOutputPort(owner->outputs().front()->identifier());
        if (!leaving.empty()) {
            if (const KEPortBindingModelRef binding =
                    bindingsState.bindingForLayerPort(leaving.front().toPort(), leaving.front().toPatch())) {
                tag = binding->layerPort() ? binding->layerPort()->tag() : 0;
            }
        }
    }
    KEPortModelRef outer = KEPortModel::modelWithName(
        name, KEIdentifierCreate(), tag, published->typeInfo(), published->defaultValue(),
        published->editorData() ? published->editorData()->withHidden(false) : nullptr);
    outer = isInput ? outer->modelWithDefaultInputNameIfBlank() : outer->modelWithDefaultOutputNameIfBlank();

    const std::uint64_t inner = portPatch->inputs().front()->identifier();
    const std::uint64_t innerOut = portPatch->outputs().front()->identifier();
    KEPortList inputs = patch_->inputs();
    KEPortList outputs = patch_->outputs();
    KEConnectionList connections = patch_->connections();
    if (isInput) {
        inputs.push_back(outer);
        connections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
            outer->identifier(), patch_->identifier(), inner, portPatch->identifier()));
        connections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
            innerOut, portPatch->identifier(), port, owner->identifier()));
    } else {
        outputs.push_back(outer);
        connections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
            innerOut, portPatch->identifier(), outer->identifier(), patch_->identifier()));
        connections.push_back(KEConnectionModel::modelWithFromPortIdentifier(port, owner->identifier(), inner,
                                                                             portPatch->identifier()));
    }
    KEPatchList subpatches = patch_->subpatches();
    subpatches.push_back(portPatch);
    const KEPatchModelRef patch = patch_->modelWithInputs(std::move(inputs))
                                      ->modelWithOutputs(std::move(outputs))
                                      ->modelWithSubpatches(std::move(subpatches))
                                      ->modelWithConnections(std::move(connections));
    return modelWithPatch(patch, values_, KEEditorFocus::graphPatch(portPatch->identifier()),
                          patchesToLayout_, resources_);
}

KEInsertionModelRef KEInsertionModel::groupPatches(const KEIdentifierList& patches,
                                                   const KEPatchLibraryQueries& library,
                                                   const KEPortBindingsState& /*bindingsState*/) const {
    if (!hasPatchOrLog("groupPatches")) {
        return nullptr;
    }
    const KEIdentifierSet inside(patches.begin(), patches.end());
    KEPatchList selection;
    std::copy_if(
        patch_->subpatches().begin(), patch_->subpatches().end(), std::back_inserter(selection),
        [&inside](const KEPatchModelRef& subpatch) { return inside.contains(subpatch->identifier()); });

    KERect bounds = KEPatchModel::boundsOfPatches(selection);
    if (bounds.isNull()) {
        bounds = {};
    }
    const KEPoint centre{bounds.origin.x + bounds.size.width * 0.5,
                         bounds.origin.y + bounds.size.height * 0.5};
    const std::uint64_t group = KEIdentifierCreate();

    KEPatchList subpatches;
    for (const KEPatchModelRef& selected : selection) {
        subpatches.push_back(selected->modelWithPosition(offsetBy(selected->position(), centre)));
    }
    KEConnectionList innerConnections;
    KEConnectionList groupConnections; // inside the group, through its port patches
    KEConnectionList outerConnections; // outside, into and out of the group's ports
    KEPortList inputs;
    KEPortList outputs;

    KEConnectionList incoming;
    KEConnectionList outgoing;
    for (const KEConnectionModel& each : patch_->connections()) {
        const bool fromInside = inside.contains(each.fromPatch());
        const bool toInside = inside.contains(each.toPatch());
        if (fromInside && toInside) {
            innerConnections.push_back(each);
        } else if (toInside) {
            incoming.push_back(each);
        } else if (fromInside) {
            outgoing.push_back(each);
        }
    }
    // The port a crossing connection feeds: an input of a subpatch, or an output of the current patch.
    const auto fedPort = [this](const KEConnectionModel& crossing) -> KEPortModelRef {
        if (crossing.toPatch() == patch_->identifier()) {
            return patch_->findOutputPort(crossing.toPort());
        }
        const KEPatchModelRef target = patch_->findPatchWithIdentifier(crossing.toPatch());
        const KEPortModelRef port = target ? target->findInputPort(crossing.toPort()) : nullptr;
        if (!port) {
            KELog("Grouping drops a connection into an unknown port: " + crossing.debugDescription());
        }
        return port;
    };
    const auto placedBeside = [this, centre](std::uint64_t identifier) {
        const KEPatchModelRef placed = patch_->findPatchWithIdentifier(identifier);
        return offsetBy(placed ? placed->position() : KEPoint{}, centre);
    };

    // Every crossing connection gets a port of its own, even when two leave one port.
    for (const KEConnectionModel& crossing : incoming) {
        const KEPortModelRef fed = fedPort(crossing);
        if (!fed) {
            continue;
        }
        const KEPortModelRef port = groupPortFor(*fed, true);
        const KEPatchModelRef portPatch =
            groupPortPatchFor(*port, "builtin.group.input", placedBeside(crossing.fromPatch()), library);
        if (!portPatch) {
            return nullptr;
        }
        outerConnections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
            crossing.fromPort(), crossing.fromPatch(), port->identifier(), group));
        groupConnections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
            port->identifier(), group, portPatch->inputs().front()->identifier(), portPatch->identifier()));
        groupConnections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
            portPatch->outputs().front()->identifier(), portPatch->identifier(), crossing.toPort(),
            crossing.toPatch()));
        subpatches.push_back(portPatch);
        inputs.push_back(port);
    }
    for (const KEConnectionModel& crossing : outgoing) {
        const KEPortModelRef fed = fedPort(crossing);
        if (!fed) {
            continue;
        }
        const KEPortModelRef port = groupPortFor(*fed, false);
        const KEPatchModelRef portPatch =
            groupPortPatchFor(*port, "builtin.group.output", placedBeside(crossing.toPatch()), library);
        if (!portPatch) {
            continue; // the connection does not survive the grouping
        }
        outerConnections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
            port->identifier(), group, crossing.toPort(), crossing.toPatch()));
        groupConnections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
            crossing.fromPort(), crossing.fromPatch(), portPatch->inputs().front()->identifier(),
            portPatch->identifier()));
        groupConnections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
            portPatch->outputs().front()->identifier(), portPatch->identifier(), port->identifier(), group));
        subpatches.push_back(portPatch);
        outputs.push_back(port);
    }

    innerConnections.insert(innerConnections.end(), groupConnections.begin(), groupConnections.end());
    const KEPatchModelRef groupPatch = KEPatchModel::modelWithIdentifier(
        group, 0, "", KEPatchType::Patch, std::string("New Group"), std::move(inputs), std::move(outputs),
        std::move(subpatches), nullptr, std::move(innerConnections),
        KEPatchEditorData::editorDataWithPosition(centre));

    KEPatchModelRef patch =
        patch_->modelByDeletingPatchesWithIdentifiers(patches)->modelByAddingPatch(groupPatch);
    // A crossing connection stays only where both its ends are still there: a subpatch or the current patch
    // itself (a port of its own, published inside it).
    const auto present = [&patch](std::uint64_t identifier) {
        return identifier == patch->identifier() || patch->findPatchWithIdentifier(identifier) != nullptr;
    };
    for (const KEConnectionModel& outer : outerConnections) {
        if (present(outer.fromPatch()) && present(outer.toPatch())) {
            patch = patch->modelByAddingConnection(outer);
        }
    }
    return modelWithPatch(patch, values_, KEEditorFocus::graphPatch(group), patchesToLayout_, resources_);
}

KEInsertionModelRef KEInsertionModel::createComponentWithPatches(
    const KEIdentifierList& patches, KESize deviceScreenSize, const KEValuesMap& graphPortValues,
    const KEPatchLibraryQueries& library, const KEPortBindingsState& bindingsState,
    const KEEditorRendererBridge* rendererBridge) const {
    if (!hasPatchOrLog("createComponentWithPatches")) {
        return nullptr;
    }
    KEIdentifierList layers;
    KEIdentifierList plain;
    for (std::uint64_t identifier : patches) {
        const KEPatchModelRef subpatch = patch_->findPatchWithIdentifier(identifier);
        if (subpatch && subpatch->type() == KEPatchType::Layer) {
            layers.push_back(identifier);
        } else if (subpatch && subpatch->type() == KEPatchType::Patch) {
            plain.push_back(identifier);
        }
    }

    const KEInsertionModelRef layersGrouped =
        groupLayers(layers, deviceScreenSize, library, graphPortValues, bindingsState, rendererBridge);
    if (layersGrouped.get() == this || !layersGrouped->focus()) {
        KELog("Cannot create a component: the layers could not be grouped.");
        return nullptr;
    }
    const std::uint64_t groupLayer = layersGrouped->focus()->selectedPatch();
    const KEPatchModelRef& grouped = layersGrouped->patch();
    const KELayerHierarchyModelRef groupNode =
        grouped->layerHierarchy() ? grouped->layerHierarchy()->find(groupLayer) : nullptr;
    if (!groupNode) {
        KELog("Cannot create a component: the group layer is not in the layer tree.");
        return nullptr;
    }

    KEIdentifierList moved = layers;
    for (std::uint64_t identifier : groupNode->identifiersInModel()) {
        moved.push_back(identifier);
    }
    // The patches that watch a moved layer through a layer reference (taps, hovers, scrolls...) go with
    // it: left outside they would name a layer that is no longer in their patch's tree.
    const KEIdentifierSet movedLayers(moved.begin(), moved.end());
    for (const KEPatchModelRef& subpatch : patch_->subpatches()) {
        if (subpatch->type() == KEPatchType::Patch &&
            std::find(plain.begin(), plain.end(), subpatch->identifier()) == plain.end() &&
            refersToLayer(*subpatch, *patch_, movedLayers, graphPortValues, values_)) {
            plain.push_back(subpatch->identifier());
        }
    }
    moved.insert(moved.end(), plain.begin(), plain.end());
    moved.push_back(groupLayer);
    // What would be deleted with the moved layers (their bindings, combiners and output bindings) moves
    // into the component with them.
    const KEPatchModelRef remaining = grouped->modelByDeletingPatchesWithIdentifiers(moved);
    const KEIdentifierSet movedSet(moved.begin(), moved.end());
    for (const KEPatchModelRef& subpatch : grouped->subpatches()) {
        if (!movedSet.contains(subpatch->identifier()) &&
            !remaining->findPatchWithIdentifier(subpatch->identifier())) {
            moved.push_back(subpatch->identifier());
        }
    }

    const KEInsertionModelRef patchesGrouped = layersGrouped->groupPatches(moved, library, bindingsState);
    const KEPatchModelRef group =
        patchesGrouped && patchesGrouped->focus()
            ? patchesGrouped->patch()->findPatchWithIdentifier(patchesGrouped->focus()->selectedPatch())
            : nullptr;
    if (!group) {
        return nullptr;
    }
    // The component's tree holds the group layer itself, not only its layers: the group carries the
    // position and size that keep each layer where it was drawn, and it is what the instance draws as.
    const KEPatchModelRef component = KEPatchModel::modelWithIdentifier(
        group->identifier(), kGroupLayerBuiltin, "", KEPatchType::Layer, KELocalizedString("New Component"),
        group->inputs(), group->outputs(), group->subpatches(),
        KELayerHierarchyModel::modelWithIdentifier(group->identifier(), KELayerHierarchyList{groupNode},
                                                   KELayerHierarchyList{}),
        group->connections(), group->editorData());
    const KELayerHierarchyModelRef tree = grouped->layerHierarchy()->replaceIdentifier(
        groupLayer, KELayerHierarchyModel::modelWithIdentifier(
                        component->identifier(), KELayerHierarchyList{}, KELayerHierarchyList{}));
    // Connections into the component's inputs stay: each was made by the grouping for a connection that
    // crossed its border.
    const KEPatchModelRef patch =
        patchesGrouped->patch()->modelWithUpdate(component)->modelByUpdatingLayerHierarchy(tree);
    return modelWithPatch(patch, patchesGrouped->values(), KEEditorFocus::graphPatch(component->identifier()),
                          patchesToLayout_, resources_);
}
