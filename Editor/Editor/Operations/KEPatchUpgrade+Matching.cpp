// KEPatchUpgrade matching: rebuilding a placed patch from its newer library version while it keeps its
// identity, its surviving ports' identifiers and its placement.

#include "Operations/KEPatchUpgrade.h"

#include "Model/KELayerHierarchyModel.h"
#include "Model/KEPatchEditorData.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// A port's key by name: its category followed directly by its name.
std::string portNameWithCategory(const KEPortModel& port) {
    std::string key;
    if (port.editorData() && port.editorData()->category()) {
        key = *port.editorData()->category();
    }
    return key + port.name();
}

} // namespace

KEPortList KEPatchUpgrade::upgradePortArray(const KEPortList& oldPorts, const KEPortList& libraryPorts,
                                            IdentifierMap& identifierMap, bool allowUntagged,
                                            bool treatAllPortsAsUntagged) {
    std::unordered_map<std::uint64_t, KEPortModelRef> byTag;
    std::unordered_map<std::string, KEPortModelRef> byName;
    KEPortList pool;
    for (const KEPortModelRef& port : oldPorts) {
        if (port->tag() != 0) {
            byTag.insert_or_assign(port->tag(), port); // a later port with the same key wins
        }
        if (std::string key = portNameWithCategory(*port); !key.empty()) {
            byName.insert_or_assign(std::move(key), port);
        }
        if (treatAllPortsAsUntagged || port->tag() == 0) {
            pool.push_back(port);
        }
    }

    // An old port stands for one library port at most, so that no identifier is used twice.
    std::unordered_set<const KEPortModel*> matched;
    const auto lookUp = [&](const auto& index, const auto& key) -> KEPortModelRef {
        const auto found = index.find(key);
        return found != index.end() && !matched.contains(found->second.get()) ? found->second : nullptr;
    };

    KEPortList result;
    for (const KEPortModelRef& libraryPort : libraryPorts) {
        KEPortModelRef old = libraryPort->tag() != 0 ? lookUp(byTag, libraryPort->tag()) : nullptr;
        if (!old) {
            if (const std::string key = portNameWithCategory(*libraryPort); !key.empty()) {
                old = lookUp(byName, key);
            }
        }
        if (!old && libraryPort->tag() == 0 && !allowUntagged && portNameWithCategory(*libraryPort).empty()) {
            // A port the library names by neither tag nor name (a Not's only input) is the placed patch's
            // first such port of its type: without it the rebuilt patch lost the port and its wires.
            const auto same = std::ranges::find_if(pool, [&](const KEPortModelRef& candidate) {
                return !matched.contains(candidate.get()) && portNameWithCategory(*candidate).empty() &&
                       KETypeInfo::isEqual(candidate->typeInfo(), libraryPort->typeInfo());
            });
            if (same != pool.end()) {
                old = *same;
            }
        }
        if (old) {
            matched.insert(old.get());
            std::erase(pool, old);
            result.push_back(KEPortModel::modelWithName(
                libraryPort->name(), old->identifier(), libraryPort->tag(), libraryPort->typeInfo(),
                libraryPort->defaultValue(), libraryPort->editorData()));
            identifierMap.insert_or_assign(libraryPort->identifier(), old->identifier());
        } else if (libraryPort->tag() != 0) {
            result.push_back(libraryPort);
        }
    }
    if (allowUntagged) {
        result.insert(result.end(), pool.begin(), pool.end());
    }

    const bool unchanged = std::equal(
        result.begin(), result.end(), oldPorts.begin(), oldPorts.end(),
        [](const KEPortModelRef& a, const KEPortModelRef& b) { return KEPortModel::isEqual(a, b); });
    return unchanged ? oldPorts : result;
}

KEPatchModelRef KEPatchUpgrade::updateToMatchPrototype(const KEPatchModel& placed,
                                                       const KEPatchModel& libraryPatch,
                                                       IdentifierMap& identifierMap) {
    identifierMap.insert_or_assign(libraryPatch.identifier(), placed.identifier());
    const bool treatAllPortsAsUntagged = placed.prototype() == "builtin.indexSwitch";
    KEPortList inputs = upgradePortArray(placed.inputs(), libraryPatch.inputs(), identifierMap,
                                         libraryPatch.hasInputCountVariance(), treatAllPortsAsUntagged);
    KEPortList outputs = upgradePortArray(placed.outputs(), libraryPatch.outputs(), identifierMap,
                                          libraryPatch.hasOutputCountVariance(), treatAllPortsAsUntagged);

    // The library patch's own connections, now naming the placed patch and its surviving ports.
    const KEPatchModelRef mapped =
        libraryPatch.copyByApplyingIdentifierMap([&identifierMap](std::uint64_t id) {
            const auto found = identifierMap.find(id);
            return found == identifierMap.end() ? id : found->second;
        });

    KELayerHierarchyModelRef layerHierarchy = libraryPatch.layerHierarchy();
    if (layerHierarchy && layerHierarchy->identifier() != 0) {
        layerHierarchy = layerHierarchy->modelWithIdentifier(placed.identifier());
    }

    KEPatchModelRef rebuilt = KEPatchModel::modelWithIdentifier(
        placed.identifier(), libraryPatch.builtin(), libraryPatch.prototype(), libraryPatch.type(),
        placed.name(), std::move(inputs), std::move(outputs), libraryPatch.subpatches(),
        std::move(layerHierarchy), mapped->connections(),
        upgradeEditorData(placed, libraryPatch.editorData()));
    if (libraryPatch.hasInputCountVariance()) {
        rebuilt = rebuilt->modelByChangingInputPortCountTo(rebuilt->inputCountVariant());
    }
    if (libraryPatch.hasOutputCountVariance()) {
        rebuilt = rebuilt->modelByChangingOutputPortCountTo(rebuilt->outputCountVariant());
    }
    return rebuilt;
}

KEPatchEditorDataRef KEPatchUpgrade::upgradeEditorData(const KEPatchModel& placed,
                                                       const KEPatchEditorDataRef& libraryEditorData) {
    KEPatchEditorData::Fields fields;
    if (const KEPatchEditorDataRef& old = placed.editorData()) {
        fields.position = old->position();
        fields.hidden = old->hidden();
        fields.deleteWith = old->deleteWith();
        fields.layerId = old->layerId();
    }
    if (libraryEditorData) {
        fields.inputCountMin = libraryEditorData->inputCountMin();
        fields.inputCountMax = libraryEditorData->inputCountMax();
        fields.outputCountMin = libraryEditorData->outputCountMin();
        fields.outputCountMax = libraryEditorData->outputCountMax();
        fields.unlinkedPrototype = libraryEditorData->unlinkedPrototype();
        fields.expandedLayerGroups = libraryEditorData->expandedLayerGroups();
        fields.expandedLayerPortCategories = libraryEditorData->expandedLayerPortCategories();
        fields.canvasStates = libraryEditorData->canvasStates();
    }
    return KEPatchEditorData::editorDataWithFields(std::move(fields));
}

KEPatchModelRef KEPatchUpgrade::updateSubpatch(const KEPatchModel& container, const KEPatchModel& placed,
                                               const KEPatchModel& libraryPatch) {
    IdentifierMap identifierMap;
    const KEPatchModelRef rebuilt = updateToMatchPrototype(placed, libraryPatch, identifierMap);

    KEIdentifierSet ports;
    for (const KEPortList* list : {&rebuilt->inputs(), &rebuilt->outputs()}) {
        for (const KEPortModelRef& port : *list) {
            ports.insert(port->identifier());
        }
    }
    KEConnectionList kept;
    for (const KEConnectionModel& connection : container.connections()) {
        if (connection.fromPatch() == placed.identifier()) {
            if (ports.contains(connection.fromPort())) {
                kept.push_back(connection);
            }
        } else if (connection.toPatch() != placed.identifier() || ports.contains(connection.toPort())) {
            kept.push_back(connection);
        }
    }

    // A direct subpatch is replaced in place; the walk over every subpatch that an update at any depth
    // needs would make upgrading a whole document quadratic.
    const KEPatchList& subpatches = container.subpatches();
    const auto at =
        std::find_if(subpatches.begin(), subpatches.end(), [&placed](const KEPatchModelRef& subpatch) {
            return subpatch->identifier() == placed.identifier();
        });
    KEPatchModelRef updated;
    if (at == subpatches.end()) {
        updated = container.modelWithUpdate(rebuilt);
    } else {
        KEPatchList replaced = subpatches;
        replaced[static_cast<std::size_t>(at - subpatches.begin())] = rebuilt;
        updated = container.modelWithSubpatches(std::move(replaced));
    }
    // When nothing was removed, the container's connection list stays in place.
    return kept.size() == container.connections().size() ? updated
                                                         : updated->modelWithConnections(std::move(kept));
}
