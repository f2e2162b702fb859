// KEPatchModel mutations: the structural edits of a patch graph. The receiver is the container being
// edited; every edit answers a new container that shares each unchanged part, or the receiver itself.
//
// Index: plain copies; updating a patch anywhere; adding; deleting (cascade of tied patches, bridging of
// deleted pass-through patches); replacing; connections; ungrouping; merging; the surfaces' views.

#include "Model/KEPatchModel.h"

#include "Model/KEEditorFocus.h"

#include "Outcome/KELog.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

namespace {

bool portListsEqual(const KEPortList& a, const KEPortList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), KEPortModel::isEqual);
}

bool isHiddenPatch(const KEPatchModel& patch) {
    return patch.editorData() && patch.editorData()->hidden();
}

KELayerHierarchyModelRef emptyRoot() {
    return KELayerHierarchyModel::modelWithIdentifier(0, KELayerHierarchyList{}, KELayerHierarchyList{});
}

// Where new layers go when they cannot be placed next to the focus (a document whose tree the rows cannot
// express, say): in front of every top-level layer, so that no layer is lost.
KELayerHierarchyModelRef appendInFront(const KELayerHierarchyModelRef& target,
                                       const KELayerHierarchyList& layers) {
    const KELayerHierarchyModelRef root = target ? target : emptyRoot();
    KELayerHierarchyList sublayers = root->sublayers();
    sublayers.insert(sublayers.end(), layers.begin(), layers.end());
    KELog("Could not place the new layers next to the focus; they go in front of the top-level layers.");
    return root->modelWithSublayers(std::move(sublayers));
}

} // namespace

// ---- Plain copies

KEPatchModelRef KEPatchModel::withParts(KEPortList inputs, KEPortList outputs, KEPatchList subpatches,
                                        KELayerHierarchyModelRef layerHierarchy, KEConnectionList connections,
                                        KEPatchEditorDataRef editorData) const {
    return modelWithIdentifier(identifier_, builtin_, prototype_, type_, name_, std::move(inputs),
                               std::move(outputs), std::move(subpatches), std::move(layerHierarchy),
                               std::move(connections), std::move(editorData));
}

KEPatchModelRef KEPatchModel::modelWithSubpatches(KEPatchList subpatches) const {
    return withParts(inputs_, outputs_, std::move(subpatches), layerHierarchy_, connections_, editorData_);
}

KEPatchModelRef KEPatchModel::modelByChangingSubpatches(KEPatchList subpatches) const {
    return modelWithSubpatches(std::move(subpatches));
}

KEPatchModelRef KEPatchModel::modelWithConnections(KEConnectionList connections) const {
    return withParts(inputs_, outputs_, subpatches_, layerHierarchy_, std::move(connections), editorData_);
}

KEPatchModelRef KEPatchModel::modelByUpdatingLayerHierarchy(KELayerHierarchyModelRef layerHierarchy) const {
    return withParts(inputs_, outputs_, subpatches_, std::move(layerHierarchy), connections_, editorData_);
}

KEPatchModelRef KEPatchModel::modelByApplyingEditorData(KEPatchEditorDataRef editorData) const {
    return withParts(inputs_, outputs_, subpatches_, layerHierarchy_, connections_, std::move(editorData));
}

KEPatchModelRef KEPatchModel::modelWithPosition(KEPoint position) const {
    return modelByApplyingEditorData(editorData_ ? editorData_->withPosition(position)
                                                 : KEPatchEditorData::editorDataWithPosition(position));
}

KEPatchModelRef KEPatchModel::modelByChangingName(std::string name) const {
    return modelWithIdentifier(identifier_, builtin_, prototype_, type_, std::move(name), inputs_, outputs_,
                               subpatches_, layerHierarchy_, connections_, editorData_);
}

KEPatchModelRef KEPatchModel::modelByChangingPrototype(std::string prototype) const {
    return modelWithIdentifier(identifier_, builtin_, std::move(prototype), type_, name_, inputs_, outputs_,
                               subpatches_, layerHierarchy_, connections_, editorData_);
}

KEPatchModelRef KEPatchModel::modelWithInputs(KEPortList inputs) const {
    return withParts(std::move(inputs), outputs_, subpatches_, layerHierarchy_, connections_, editorData_);
}

KEPatchModelRef KEPatchModel::modelWithOutputs(KEPortList outputs) const {
    return withParts(inputs_, std::move(outputs), subpatches_, layerHierarchy_, connections_, editorData_);
}

// ---- Updating a patch anywhere in the tree

KEPatchModelRef KEPatchModel::modelWithUpdate(const KEPatchModelRef& update) const {
    if (!update) {
        return shared_from_this();
    }
    if (identifier_ == update->identifier()) {
        return update;
    }
    // The new list is only made once a subpatch changes; identifiers are unique, so at most one does.
    std::optional<KEPatchList> subpatches;
    const KEPatchModel* oldPatch = nullptr;
    KEPatchModelRef newPatch;
    for (std::size_t i = 0; i < subpatches_.size(); ++i) {
        KEPatchModelRef answer = subpatches_[i]->modelWithUpdate(update);
        if (answer != subpatches_[i]) {
            if (!subpatches) {
                subpatches.emplace(subpatches_.begin(), subpatches_.begin() + static_cast<std::ptrdiff_t>(i));
            }
            oldPatch = subpatches_[i].get();
            newPatch = answer;
        }
        if (subpatches) {
            subpatches->push_back(std::move(answer));
        }
    }
    if (!subpatches) {
        return shared_from_this();
    }
    KEConnectionList connections = cleanupConnections(connections_, *oldPatch, *newPatch, true);
    connections = cleanupConnections(connections, *oldPatch, *newPatch, false);
    return withParts(inputs_, outputs_, std::move(*subpatches), layerHierarchy_, std::move(connections),
                     editorData_);
}

KEConnectionList KEPatchModel::cleanupConnections(const KEConnectionList& connections,
                                                  const KEPatchModel& oldPatch, const KEPatchModel& newPatch,
                                                  bool isInput) {
    const KEPortList& oldPorts = isInput ? oldPatch.inputs() : oldPatch.outputs();
    const KEPortList& newPorts = isInput ? newPatch.inputs() : newPatch.outputs();
    if (portListsEqual(oldPorts, newPorts)) {
        return connections;
    }
    std::unordered_set<std::uint64_t> ports;
    for (const KEPortModelRef& port : newPorts) {
        ports.insert(port->identifier());
    }
    KEConnectionList kept;
    kept.reserve(connections.size());
    for (const KEConnectionModel& connection : connections) {
        const std::uint64_t patch = isInput ? connection.toPatch() : connection.fromPatch();
        const std::uint64_t port = isInput ? connection.toPort() : connection.fromPort();
        if (patch != oldPatch.identifier() || ports.contains(port)) {
            kept.push_back(connection);
        }
    }
    return kept;
}

// ---- Adding a patch

KEPatchModelRef KEPatchModel::modelByAddingPatch(const KEPatchModelRef& patch,
                                                 const KEEditorFocus* focus) const {
    if (!patch) {
        return shared_from_this();
    }
    KEPatchList subpatches = subpatches_;
    subpatches.push_back(patch);
    KELayerHierarchyModelRef layerHierarchy = layerHierarchy_;
    if (patch->isLayer()) {
        const KELayerHierarchyModelRef node = KELayerHierarchyModel::modelWithIdentifier(
            patch->identifier(), KELayerHierarchyList{}, KELayerHierarchyList{});
        KEPatchList known = subpatches_;
        known.insert(known.end(), patch->subpatches().begin(), patch->subpatches().end());
        known.push_back(shared_from_this());
        known.push_back(patch);
        layerHierarchy = KELayerHierarchyModel::modelInsertingLayerHierarchy(
            node, layerHierarchy_, focus, KELayerMergeAction::SingleLayer,
            patchModelArrayToDictionary(known));
        if (!layerHierarchy) {
            layerHierarchy = appendInFront(layerHierarchy_, {node});
        }
    }
    return withParts(inputs_, outputs_, std::move(subpatches), std::move(layerHierarchy), connections_,
                     editorData_);
}

// ---- Deleting patches

KEPatchModelRef
KEPatchModel::modelByDeletingPatchesWithIdentifiers(const KEIdentifierList& identifiers) const {
    KEIdentifierSet deleted;
    KEPatchList subpatches = patchesAfterDeletingPatchesWithIdentifiers(
        KEIdentifierSet(identifiers.begin(), identifiers.end()), subpatches_, &deleted);

    // Published ports whose group input or output patch goes.
    std::unordered_set<std::uint64_t> removedInputs;
    std::unordered_set<std::uint64_t> removedOutputs;
    for (const KEPatchModelRef& patch : subpatches_) {
        if (!deleted.contains(patch->identifier())) {
            continue;
        }
        if (childIsGroupInput(*patch)) {
            const auto inbound = inboundConnectionToSubpatchPort(patch->firstInputPortID());
            if (!inbound) {
                KELog("We thought this was a subpatch input, but no connection found: " +
                      patch->description());
            } else if (findConnectionsFromOutputPort(inbound->fromPort()).size() <= 1) {
                removedInputs.insert(inbound->fromPort());
            }
        }
        if (childIsGroupOutput(*patch)) {
            const auto outbound = outboundConnectionFromSubpatchPort(patch->firstOutputPortID());
            if (!outbound) {
                KELog("We thought this was a subpatch output, but no connection found: " +
                      patch->description());
            } else {
                removedOutputs.insert(outbound->toPort());
            }
        }
    }
    const KEConnectionList preserved = connectionsToPreserveGraphWhenDeletingPatches(deleted);

    const auto keepPorts = [](const KEPortList& ports, const std::unordered_set<std::uint64_t>& removed) {
        KEPortList kept;
        for (const KEPortModelRef& port : ports) {
            if (!removed.contains(port->identifier())) {
                kept.push_back(port);
            }
        }
        return kept;
    };

    KEConnectionList connections;
    for (const KEConnectionList* list : {&connections_, &preserved}) {
        for (const KEConnectionModel& connection : *list) {
            if (!deleted.contains(connection.fromPatch()) && !deleted.contains(connection.toPatch())) {
                connections.push_back(connection);
            }
        }
    }

    KELayerHierarchyModelRef layerHierarchy = layerHierarchy_;
    if (layerHierarchy_) {
        const KELayerHierarchyModel* root = layerHierarchy_.get();
        layerHierarchy = layerHierarchy_->hierarchyByRemovingWithTest([&](const KELayerHierarchyModel& node) {
            return &node != root && deleted.contains(node.identifier());
        });
    }

    KEPatchEditorDataRef editorData = editorData_;
    if (editorData_ && editorData_->canvasStates()) {
        const std::vector<KECanvasStateModelRef>& states = *editorData_->canvasStates();
        std::vector<KECanvasStateModelRef> kept;
        kept.reserve(states.size());
        bool changed = false;
        for (const KECanvasStateModelRef& state : states) {
            kept.push_back(state ? state->modelWithoutDeletedTransitions(deleted) : state);
            changed = changed || kept.back() != state;
        }
        if (changed) {
            editorData = editorData_->withCanvasStates(std::move(kept));
        }
    }
    return withParts(keepPorts(inputs_, removedInputs), keepPorts(outputs_, removedOutputs),
                     std::move(subpatches), std::move(layerHierarchy), std::move(connections),
                     std::move(editorData));
}

KEPatchList
KEPatchModel::patchesAfterDeletingPatchesWithIdentifiers(const KEIdentifierSet& identifiers,
                                                         const KEPatchList& patches,
                                                         KEIdentifierSet* outRemainingIdentifiers) const {
    KEIdentifierSet deletion = identifiers;
    KEPatchList current = patches;
    for (bool deletedMore = true; deletedMore;) {
        deletedMore = false;
        KEPatchList next;
        next.reserve(current.size());
        for (const KEPatchModelRef& patch : current) {
            if (deletion.contains(patch->identifier())) {
                continue;
            }
            KEPatchEditorData::IdentifierSet ties;
            if (const KEPatchEditorDataRef& editorData = patch->editorData()) {
                if (editorData->deleteWith()) {
                    ties = *editorData->deleteWith();
                }
                if (editorData->layerId() != 0) {
                    ties.insert(editorData->layerId());
                }
            }
            KEPatchEditorData::IdentifierSet remaining;
            for (std::uint64_t tie : ties) {
                if (!deletion.contains(tie)) {
                    remaining.insert(tie);
                }
            }
            if (!ties.empty() && remaining.empty()) {
                deletion.insert(patch->identifier());
                deletedMore = true;
                continue;
            }
            if (remaining.size() < ties.size()) {
                // Tied to several patches, some of which go: it stays, tied only to the others.
                next.push_back(
                    patch->modelByApplyingEditorData(patch->editorData()->withDeleteWith(remaining)));
                continue;
            }
            // The children of a deleted group layer go with it.
            if (patch->isLayer() && layerHierarchy_) {
                const KELayerHierarchyModelRef parent =
                    layerHierarchy_->findParentOfLayerWithIdentifier(patch->identifier());
                if (parent && parent != layerHierarchy_ && deletion.contains(parent->identifier())) {
                    deletion.insert(patch->identifier());
                    deletedMore = true;
                    continue;
                }
            }
            next.push_back(patch);
        }
        current = std::move(next);
    }
    if (outRemainingIdentifiers) {
        *outRemainingIdentifiers = deletion;
    }
    return current;
}

KEConnectionList
KEPatchModel::connectionsToPreserveGraphWhenDeletingPatches(const KEIdentifierSet& deleted) const {
    KEConnectionList preserved;
    for (const KEPatchModelRef& patch : subpatches_) {
        if (!deleted.contains(patch->identifier())) {
            continue;
        }
        const KEPortModelRef input = patch->firstVisibleInputPort();
        const KEPortModelRef output = patch->firstVisibleOutputPort();
        if (!input || !output || input->identifier() == 0 || output->identifier() == 0) {
            continue;
        }
        const std::optional<KEConnectionModel> incoming = findConnectionToInputPort(input->identifier());
        if (!incoming) {
            continue;
        }
        KEConnectionList outgoing;
        for (const KEConnectionModel& connection : findConnectionsFromOutputPort(output->identifier())) {
            const KEPatchModelRef target = findPatchWithIdentifier(connection.toPatch());
            if (!deleted.contains(connection.toPatch()) && target && !target->isLayer() &&
                !isHiddenPatch(*target)) {
                outgoing.push_back(connection);
            }
        }
        if (outgoing.empty()) {
            continue;
        }

        // Upstream through deleted pass-through patches to the first surviving source.
        std::optional<KEConnectionModel> upstream;
        std::unordered_set<KEConnectionModel, KEConnectionModelHash> visited;
        KEConnectionModel current = *incoming;
        while (true) {
            if (!visited.insert(current).second) {
                upstream = current;
                break;
            }
            const KEPatchModelRef source = findPatchWithIdentifier(current.fromPatch());
            const KEPortModelRef sourceOutput = source ? source->firstVisibleOutputPort() : nullptr;
            if (!sourceOutput || current.fromPort() != sourceOutput->identifier()) {
                break;
            }
            if (!deleted.contains(source->identifier())) {
                upstream = current;
                break;
            }
            const KEPortModelRef sourceInput = source->firstVisibleInputPort();
            const std::optional<KEConnectionModel> next =
                sourceInput ? findConnectionToInputPort(sourceInput->identifier()) : std::nullopt;
            if (!next) {
                break;
            }
            current = *next;
        }
        if (upstream) {
            for (const KEConnectionModel& connection : outgoing) {
                preserved.push_back(KEConnectionModel::modelWithFromPortIdentifier(
                    upstream->fromPort(), upstream->fromPatch(), connection.toPort(), connection.toPatch()));
            }
        }
    }
    return preserved;
}

// ---- Replacing a patch

KEPatchModelRef KEPatchModel::modelByReplacingPatch(const KEPatchModel& oldPatch,
                                                    const KEPatchModelRef& newPatch) const {
    if (!newPatch) {
        return shared_from_this();
    }
    KEPatchList subpatches = subpatches_;
    for (KEPatchModelRef& subpatch : subpatches) {
        if (subpatch->identifier() == oldPatch.identifier()) {
            subpatch = newPatch;
        }
    }
    KEConnectionList connections = connections_;
    const auto remove = [&connections](const KEConnectionModel& connection) {
        connections.erase(std::remove(connections.begin(), connections.end(), connection), connections.end());
    };
    const std::size_t inputs = std::min(oldPatch.inputs().size(), newPatch->inputs().size());
    for (std::size_t i = 0; i < inputs; ++i) {
        if (const auto incoming = findConnectionToInputPort(oldPatch.inputs()[i]->identifier())) {
            remove(*incoming);
            connections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
                incoming->fromPort(), incoming->fromPatch(), newPatch->inputs()[i]->identifier(),
                newPatch->identifier()));
        }
    }
    const std::size_t outputs = std::min(oldPatch.outputs().size(), newPatch->outputs().size());
    for (std::size_t i = 0; i < outputs; ++i) {
        for (const KEConnectionModel& outgoing :
             findConnectionsFromOutputPort(oldPatch.outputs()[i]->identifier())) {
            remove(outgoing);
            connections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
                newPatch->outputs()[i]->identifier(), newPatch->identifier(), outgoing.toPort(),
                outgoing.toPatch()));
        }
    }
    connections = cleanupConnections(connections, oldPatch, *newPatch, true);
    connections = cleanupConnections(connections, oldPatch, *newPatch, false);
    return withParts(inputs_, outputs_, std::move(subpatches), layerHierarchy_, std::move(connections),
                     editorData_);
}

// ---- Connections

KEPatchModelRef KEPatchModel::modelByAddingConnection(const KEConnectionModel& connection) const {
    if (!KEAssert(connection.fromPatch() != 0 && connection.fromPort() != 0 && connection.toPatch() != 0 &&
                      connection.toPort() != 0,
                  "Connection is invalid. Can't add it.") ||
        !KEAssert(connection.toPatch() != connection.fromPatch(), "Shouldn't connect a patch to itself!")) {
        return shared_from_this();
    }
    KEConnectionList connections;
    connections.reserve(connections_.size() + 1);
    for (const KEConnectionModel& existing : connections_) {
        if (existing.toPort() != connection.toPort()) {
            connections.push_back(existing);
        }
    }
    connections.push_back(connection);
    return modelWithConnections(std::move(connections));
}

KEPatchModelRef KEPatchModel::modelByDeletingConnection(const KEConnectionModel& connection) const {
    KEConnectionList connections;
    connections.reserve(connections_.size());
    for (const KEConnectionModel& existing : connections_) {
        if (existing.toPort() != connection.toPort()) {
            connections.push_back(existing);
        }
    }
    return modelWithConnections(std::move(connections));
}

// ---- Ungrouping

KEPatchModelRef KEPatchModel::modelByUngroupingPatchWithIdentifier(std::uint64_t groupIdentifier) const {
    const KEPatchModelRef group = findPatchWithIdentifier(groupIdentifier);
    if (!group) {
        return shared_from_this();
    }
    const KEPoint offset = group->position();
    KEPatchList subpatches;
    for (const KEPatchModelRef& subpatch : subpatches_) {
        if (subpatch->identifier() != groupIdentifier) {
            subpatches.push_back(subpatch);
        }
    }
    for (const KEPatchModelRef& child : group->subpatches()) {
        if (!child->isGroupInputOrOutput()) {
            const KEPoint position = child->position();
            subpatches.push_back(child->modelWithPosition({position.x + offset.x, position.y + offset.y}));
        }
    }

    // The source outside the group of a value that reaches a point inside it: through the group's own
    // input port, or through a group input or output patch fed from one, to the outer connection into that
    // port. None when nothing outside feeds it.
    struct Source {
        std::uint64_t patch;
        std::uint64_t port;
    };
    const auto outerSource = [&](std::uint64_t patch, std::uint64_t port) -> std::optional<Source> {
        const KEPatchModelRef inner = group->findPatchWithIdentifier(patch);
        if (inner && inner->isGroupInputOrOutput()) {
            const auto feeding = group->findConnectionToInputPort(inner->firstInputPortID());
            if (!feeding || feeding->fromPatch() != groupIdentifier) {
                return std::nullopt;
            }
            patch = feeding->fromPatch();
            port = feeding->fromPort();
        }
        if (patch == groupIdentifier) {
            const auto outer = findConnectionToInputPort(port);
            return outer ? std::optional<Source>({outer->fromPatch(), outer->fromPort()}) : std::nullopt;
        }
        return Source{patch, port};
    };
    const auto groupPort = [&group](std::uint64_t patch) {
        const KEPatchModelRef inner = group->findPatchWithIdentifier(patch);
        return inner && inner->isGroupInputOrOutput();
    };

    KEConnectionList connections;
    for (const KEConnectionModel& connection : connections_) {
        if (connection.fromPatch() != groupIdentifier && connection.toPatch() != groupIdentifier) {
            connections.push_back(connection);
        }
    }
    // Connections are joined up through the group's input and output patches, which go with the group;
    // every other inner patch moves out and keeps its own connections.
    for (const KEConnectionModel& inner : group->connections()) {
        if (inner.toPatch() == groupIdentifier) {
            // Into one of the group's outputs: its outer targets now take what fed the output patch.
            const KEPatchModelRef outputPatch = group->findPatchWithIdentifier(inner.fromPatch());
            const auto feeding =
                outputPatch && outputPatch->isGroupInputOrOutput() && outputPatch->firstInputPortID() != 0
                    ? group->findConnectionToInputPort(outputPatch->firstInputPortID())
                    : std::nullopt;
            const std::optional<Source> source = feeding
                                                     ? outerSource(feeding->fromPatch(), feeding->fromPort())
                                                     : outerSource(inner.fromPatch(), inner.fromPort());
            if (!source) {
                continue;
            }
            for (const KEConnectionModel& outer : findConnectionsFromOutputPort(inner.toPort())) {
                connections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
                    source->port, source->patch, outer.toPort(), outer.toPatch()));
            }
        } else if (inner.fromPatch() == groupIdentifier) {
            // Out of one of the group's inputs: what fed that input now feeds the inner targets.
            const auto outer = findConnectionToInputPort(inner.fromPort());
            if (!outer) {
                continue;
            }
            const KEPatchModelRef target = group->findPatchWithIdentifier(inner.toPatch());
            if (!target || !target->isGroupInputOrOutput()) {
                connections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
                    outer->fromPort(), outer->fromPatch(), inner.toPort(), inner.toPatch()));
                continue;
            }
            for (const KEConnectionModel& onward :
                 group->findConnectionsFromOutputPort(target->firstOutputPortID())) {
                connections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
                    outer->fromPort(), outer->fromPatch(), onward.toPort(), onward.toPatch()));
            }
        } else if (!groupPort(inner.toPatch()) && !groupPort(inner.fromPatch())) {
            connections.push_back(inner);
        }
    }

    // No connection may outlive the patch at one of its ends (the group and its port patches are gone).
    std::unordered_set<std::uint64_t> present{identifier_};
    for (const KEPatchModelRef& subpatch : subpatches) {
        present.insert(subpatch->identifier());
    }
    std::erase_if(connections, [&present](const KEConnectionModel& connection) {
        return !present.contains(connection.fromPatch()) || !present.contains(connection.toPatch());
    });
    return withParts(inputs_, outputs_, std::move(subpatches), layerHierarchy_, std::move(connections),
                     editorData_);
}

// ---- Merging into the parent

KEPatchModelRef KEPatchModel::modelByMergingIntoParent(const KEPatchModel& parent,
                                                       const KEEditorFocus* focus) const {
    KEPatchList subpatches = parent.subpatches();
    subpatches.insert(subpatches.end(), subpatches_.begin(), subpatches_.end());
    KEConnectionList connections = parent.connections();
    connections.insert(connections.end(), connections_.begin(), connections_.end());
    KELayerHierarchyModelRef layerHierarchy = KELayerHierarchyModel::modelInsertingLayerHierarchy(
        layerHierarchy_, parent.layerHierarchy(), focus, KELayerMergeAction::WholeTree,
        patchModelArrayToDictionary(subpatches));
    if (!layerHierarchy) {
        KELayerHierarchyList merged;
        if (layerHierarchy_ && layerHierarchy_->identifier() == 0) {
            merged = layerHierarchy_->sublayers();
            merged.insert(merged.end(), layerHierarchy_->maskedLayers().begin(),
                          layerHierarchy_->maskedLayers().end());
        } else if (layerHierarchy_) {
            merged.push_back(layerHierarchy_);
        }
        layerHierarchy =
            merged.empty() ? parent.layerHierarchy() : appendInFront(parent.layerHierarchy(), merged);
    }
    return parent.withParts(parent.inputs(), parent.outputs(), std::move(subpatches),
                            std::move(layerHierarchy), std::move(connections), parent.editorData());
}

// ---- Views for the surfaces

KEPatchModelRef KEPatchModel::modelByFilteringOutLayerPatchesShowingHidden(bool showHidden) const {
    KEPatchList subpatches;
    std::unordered_set<std::uint64_t> kept;
    for (const KEPatchModelRef& subpatch : subpatches_) {
        if (!subpatch->isLayer() && (showHidden || !isHiddenPatch(*subpatch))) {
            subpatches.push_back(subpatch);
            kept.insert(subpatch->identifier());
        }
    }
    KEConnectionList connections;
    for (const KEConnectionModel& connection : connections_) {
        if (kept.contains(connection.fromPatch()) && kept.contains(connection.toPatch())) {
            connections.push_back(connection);
        }
    }
    return withParts(inputs_, outputs_, std::move(subpatches), layerHierarchy_, std::move(connections),
                     editorData_);
}

KEPatchModelRef KEPatchModel::modelByIncludingLayerAndRelatedPatches() const {
    KEPatchList subpatches;
    std::unordered_set<std::uint64_t> kept;
    for (const KEPatchModelRef& subpatch : subpatches_) {
        if (subpatch->isLayer() || isHiddenPatch(*subpatch) || subpatch->isLayerBindingOrCombiner()) {
            subpatches.push_back(subpatch);
            kept.insert(subpatch->identifier());
        }
    }
    KEConnectionList connections;
    for (const KEConnectionModel& connection : connections_) {
        if (kept.contains(connection.toPatch())) {
            connections.push_back(connection);
        }
    }
    return modelWithIdentifier(identifier_, 0, std::string(), KEPatchType::Patch, std::nullopt, KEPortList{},
                               KEPortList{}, std::move(subpatches), layerHierarchy_, std::move(connections),
                               editorData_);
}
