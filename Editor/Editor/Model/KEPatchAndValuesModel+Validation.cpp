// KEPatchAndValuesModel: the empty document, merging values, resetting a port, and validation with its
// validator.

#include "Model/KEPatchAndValuesModel.h"

#include "Model/KEPatchAndValuesModelValidator.h"
#include "Model/KEPatchModel.h"

#include "Outcome/KELog.h"

#include <unordered_set>
#include <utility>

namespace {

bool sameElements(const auto& a, const auto& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& left, const auto& right) { return left == right; });
}

} // namespace

// ---- The empty document

KEPatchAndValuesModelRef KEPatchAndValuesModel::emptyDocument() {
    const auto port = [](std::string name, std::uint64_t tag, KETypeInfoRef typeInfo,
                         KEValueRef defaultValue) {
        return KEPortModel::modelWithName(std::move(name), KEIdentifierCreate(), tag, std::move(typeInfo),
                                          std::move(defaultValue), KEPortEditorData::defaultEditorData());
    };
    const KEPortModelRef color = port("Color", 6, KETypeInfo::typeInfoWithType(KEValueType::Vec4, 0),
                                      KEValue::valueWithFloatVec4({0.5, 0.5, 0.5, 1.0}));
    KEPortList inputs{
        port("Enable", 1, KETypeInfo::typeInfoWithType(KEValueType::Bool, 0), KEValue::valueWithBool(true)),
        port("Opacity", 7,
             KETypeInfo::typeInfoWithType(KEValueType::Float, KEFloatSubtype::Progress,
                                          KEValue::valueWithFloat(0.0), KEValue::valueWithFloat(1.0)),
             KEValue::valueWithFloat(1.0)),
        color,
    };
    const KEPatchModelRef fill = KEPatchModel::modelWithIdentifier(
        KEIdentifierCreate(), 7004, "builtin.layer.fill", KEPatchType::Layer, "Color Fill", std::move(inputs),
        {}, {}, KELayerHierarchyModel::modelWithIdentifier(0, std::nullopt, std::nullopt), {},
        KEPatchEditorData::emptyRootEditorData());
    const KELayerHierarchyModelRef layers = KELayerHierarchyModel::modelWithIdentifier(
        0,
        KELayerHierarchyList{KELayerHierarchyModel::modelWithIdentifier(
            fill->identifier(), KELayerHierarchyList{}, KELayerHierarchyList{})},
        KELayerHierarchyList{});
    const KEPatchModelRef root = KEPatchModel::modelWithIdentifier(
        KEIdentifierCreate(), 0, std::string(), KEPatchType::Patch, "root", {}, {}, {fill}, layers, {},
        KEPatchEditorData::emptyRootEditorData());
    // The fill starts black, while its port's own default stays grey.
    return modelWithPatch(root, {{color->identifier(), KEValue::valueWithFloatVec4({0.0, 0.0, 0.0, 1.0})}});
}

// ---- Values

KEPatchAndValuesModelRef KEPatchAndValuesModel::modelByAddingValues(const KEValuesMap& values) const {
    KEValuesMap merged = values_;
    for (const auto& [port, value] : values) {
        merged.insert_or_assign(port, value);
    }
    return modelWithPatch(patch_, std::move(merged));
}

KEPatchAndValuesModelRef
KEPatchAndValuesModel::currentPatchByResettingPort(std::uint64_t portIdentifier,
                                                   const KEPatchModelRef& currentPatch) {
    KEPatchModelRef patch = currentPatch;
    KEValuesMap values;
    if (!currentPatch) {
        return modelWithPatch(patch, std::move(values));
    }
    currentPatch->findPortIdentifier(
        portIdentifier, [&](const KEPortModelRef& port, const KEPatchModelRef&, bool isInput, std::size_t) {
            if (isInput) {
                if (const auto connection = currentPatch->findConnectionToInputPort(port->identifier())) {
                    patch = patch->modelByDeletingConnection(*connection);
                } else {
                    values.emplace(port->identifier(), nullptr); // back to the port's default
                }
                return;
            }
            for (const KEConnectionModel& connection :
                 currentPatch->findConnectionsFromOutputPort(port->identifier())) {
                patch = patch->modelByDeletingConnection(connection);
            }
        });
    return modelWithPatch(patch, std::move(values));
}

// ---- Validation

KEPatchAndValuesModelRef KEPatchAndValuesModel::validatedModelWithErrors(std::vector<KEError>* errors) const {
    std::vector<KEError> found;
    KEPatchAndValuesModelRef model = validatedModelInCurrentPatch(nullptr, found);
    if (errors) {
        *errors = std::move(found);
    }
    return model;
}

KEPatchAndValuesModelRef
KEPatchAndValuesModel::validatedModelInCurrentPatch(const KEPatchModel* currentPatch,
                                                    std::vector<KEError>& errors) const {
    KEPatchAndValuesModelValidator validator;
    return validator.validatedModel(shared_from_this(), currentPatch, errors);
}

std::string_view KEIdentifierUsageText(KEIdentifierUsage usage) {
    switch (usage) {
    case KEIdentifierUsage::Patch:
        return "Patch";
    case KEIdentifierUsage::Port:
        return "Port";
    case KEIdentifierUsage::LayerHierarchy:
        return "Layer Hierarchy";
    }
    return "";
}

KEPatchAndValuesModelRef KEPatchAndValuesModelValidator::validatedModel(const KEPatchAndValuesModelRef& model,
                                                                        const KEPatchModel* currentPatch,
                                                                        std::vector<KEError>& errors) {
    if (!model || !model->patch()) {
        return nullptr;
    }
    notePatchIdentifiers(*model->patch(),
                         currentPatch ? std::string_view(currentPatch->name()) : std::string_view());
    const KEPatchModelRef patch = validatedPatch(model->patch(), currentPatch, errors);
    if (!patch) {
        return nullptr;
    }
    if (patch == model->patch()) {
        return model;
    }
    if (movedValues_.empty()) {
        return KEPatchAndValuesModel::modelWithPatch(patch, model->values(), model->resources());
    }
    // A port renamed for a patch's identifier owned the value stored under it: no port keeps that one.
    KEValuesMap values = model->values();
    for (const auto& [old, renamed] : movedValues_) {
        if (const auto found = model->values().find(old); found != model->values().end()) {
            values.insert_or_assign(renamed, found->second);
        }
    }
    return KEPatchAndValuesModel::modelWithPatch(patch, std::move(values), model->resources());
}

void KEPatchAndValuesModelValidator::notePatchIdentifiers(const KEPatchModel& patch,
                                                          std::string_view currentPatchName) {
    patchIdentifiers_.try_emplace(patch.identifier(),
                                  Usage{KEIdentifierUsage::Patch, patch.name(), currentPatchName});
    for (const KEPatchModelRef& subpatch : patch.subpatches()) {
        notePatchIdentifiers(*subpatch, patch.name());
    }
}

KEPatchModelRef KEPatchAndValuesModelValidator::validatedPatch(const KEPatchModelRef& patch,
                                                               const KEPatchModel* currentPatch,
                                                               std::vector<KEError>& errors) {
    const std::string_view currentName =
        currentPatch ? std::string_view(currentPatch->name()) : std::string_view();
    if (std::optional<KEError> repeat =
            useIdentifier(patch->identifier(), KEIdentifierUsage::Patch, patch->name(), currentName)) {
        errors.push_back(std::move(*repeat));
        return nullptr;
    }
    portOwner_ = patch->identifier();
    const std::optional<KEPortList> inputs = validatedPorts(patch->inputs(), true, currentPatch, errors);
    if (!inputs) {
        return nullptr;
    }
    const std::optional<KEPortList> outputs = validatedPorts(patch->outputs(), false, currentPatch, errors);
    if (!outputs) {
        return nullptr;
    }
    const std::optional<KEPatchList> subpatches =
        validatedSubpatches(patch->subpatches(), patch.get(), errors);
    if (!subpatches) {
        return nullptr;
    }
    const KELayerHierarchyModelRef layerHierarchy = validatedLayerHierarchy(patch->layerHierarchy());
    if (!layerHierarchy && patch->layerHierarchy()) {
        return nullptr;
    }
    KEConnectionList connections = validatedConnections(*patch, *inputs, *outputs, *subpatches);
    if (sameElements(*inputs, patch->inputs()) && sameElements(*outputs, patch->outputs()) &&
        sameElements(*subpatches, patch->subpatches()) && layerHierarchy == patch->layerHierarchy() &&
        sameElements(connections, patch->connections())) {
        return patch;
    }
    return KEPatchModel::modelWithIdentifier(patch->identifier(), patch->builtin(), patch->prototype(),
                                             patch->type(), patch->name(), *inputs, *outputs, *subpatches,
                                             layerHierarchy, std::move(connections), patch->editorData());
}

std::optional<KEPatchList> KEPatchAndValuesModelValidator::validatedSubpatches(
    const KEPatchList& subpatches, const KEPatchModel* currentPatch, std::vector<KEError>& errors) {
    KEPatchList results;
    results.reserve(subpatches.size());
    for (const KEPatchModelRef& subpatch : subpatches) {
        KEPatchModelRef result = validatedPatch(subpatch, currentPatch, errors);
        if (!result) {
            return std::nullopt;
        }
        results.push_back(std::move(result));
    }
    return sameElements(results, subpatches) ? subpatches : results;
}

std::optional<KEPortList> KEPatchAndValuesModelValidator::validatedPorts(const KEPortList& ports,
                                                                         bool isInput,
                                                                         const KEPatchModel* currentPatch,
                                                                         std::vector<KEError>& errors) {
    KEPortList results;
    results.reserve(ports.size());
    for (const KEPortModelRef& port : ports) {
        KEPortModelRef result = validatedPort(port, isInput, currentPatch, errors);
        if (!result) {
            return std::nullopt;
        }
        results.push_back(std::move(result));
    }
    return sameElements(results, ports) ? ports : results;
}

KEPortModelRef KEPatchAndValuesModelValidator::validatedPort(const KEPortModelRef& port, bool isInput,
                                                             const KEPatchModel* currentPatch,
                                                             std::vector<KEError>& errors) {
    const std::string_view currentName =
        currentPatch ? std::string_view(currentPatch->name()) : std::string_view();
    if (const auto patchUse = patchIdentifiers_.find(port->identifier());
        patchUse != patchIdentifiers_.end()) {
        // Apart in the engine, one space here: the port takes a fresh identifier, and the connections and
        // value that name it follow.
        errors.push_back(repeatError(port->identifier(), patchUse->second, KEIdentifierUsage::Port,
                                     port->name(), currentName));
        const std::uint64_t fresh = KEIdentifierCreate();
        renamedPorts_.insert_or_assign({portOwner_, port->identifier()}, fresh);
        movedValues_.emplace_back(port->identifier(), fresh);
        return port->modelWithIdentifier(fresh);
    }
    std::optional<KEError> repeat =
        useIdentifier(port->identifier(), KEIdentifierUsage::Port, port->name(), currentName);
    if (!repeat) {
        return port;
    }
    errors.push_back(std::move(*repeat));
    const bool connected =
        currentPatch && (isInput ? currentPatch->findConnectionToInputPort(port->identifier()).has_value()
                                 : !currentPatch->findConnectionsFromOutputPort(port->identifier()).empty());
    if (connected) {
        return nullptr;
    }
    // Values stored under the repeated identifier stay with its first owner.
    return port->modelWithIdentifier(KEIdentifierCreate());
}

KELayerHierarchyModelRef
KEPatchAndValuesModelValidator::validatedLayerHierarchy(const KELayerHierarchyModelRef& tree) {
    if (!tree) {
        return nullptr;
    }
    std::unordered_set<std::uint64_t> metInTree;
    return tree->hierarchyByRemovingWithTest([&](const KELayerHierarchyModel& node) {
        if (&node == tree.get()) {
            return false;
        }
        if (!identifierToUsageMap_.contains(node.identifier()) || metInTree.contains(node.identifier())) {
            return true;
        }
        metInTree.insert(node.identifier());
        return false;
    });
}

KEConnectionList KEPatchAndValuesModelValidator::validatedConnections(const KEPatchModel& patch,
                                                                      const KEPortList& inputs,
                                                                      const KEPortList& outputs,
                                                                      const KEPatchList& subpatches) const {
    if (patch.connections().empty()) {
        return {};
    }
    // The end each port can be of a connection of this patch: its own inputs and its subpatches' outputs
    // are sources, its own outputs and its subpatches' inputs targets. Port identifiers are unique here.
    struct End {
        std::uint64_t patch;
        bool isSource;
    };
    std::unordered_map<std::uint64_t, End> ends;
    const auto record = [&ends](std::uint64_t owner, const KEPortList& ports, bool isSource) {
        for (const KEPortModelRef& port : ports) {
            ends.try_emplace(port->identifier(), End{owner, isSource});
        }
    };
    record(patch.identifier(), inputs, true);
    record(patch.identifier(), outputs, false);
    for (const KEPatchModelRef& subpatch : subpatches) {
        record(subpatch->identifier(), subpatch->outputs(), true);
        record(subpatch->identifier(), subpatch->inputs(), false);
    }
    const auto isEnd = [&ends](std::uint64_t patch, std::uint64_t port, bool isSource) {
        const auto found = ends.find(port);
        return found != ends.end() && found->second.patch == patch && found->second.isSource == isSource;
    };
    KEConnectionList kept;
    kept.reserve(patch.connections().size());
    for (const KEConnectionModel& stored : patch.connections()) {
        const KEConnectionModel connection = renamedConnection(stored);
        if (!isEnd(connection.fromPatch(), connection.fromPort(), true) ||
            !isEnd(connection.toPatch(), connection.toPort(), false)) {
            KELog("Validation dropped a connection whose end no longer exists: " +
                  connection.debugDescription());
            continue;
        }
        kept.push_back(connection);
    }
    return kept;
}

KEConnectionModel
KEPatchAndValuesModelValidator::renamedConnection(const KEConnectionModel& connection) const {
    if (renamedPorts_.empty()) {
        return connection;
    }
    const auto renamed = [this](std::uint64_t patch, std::uint64_t port) {
        const auto found = renamedPorts_.find({patch, port});
        return found == renamedPorts_.end() ? port : found->second;
    };
    return KEConnectionModel::modelWithFromPortIdentifier(
        renamed(connection.fromPatch(), connection.fromPort()), connection.fromPatch(),
        renamed(connection.toPatch(), connection.toPort()), connection.toPatch());
}

std::optional<KEError> KEPatchAndValuesModelValidator::useIdentifier(std::uint64_t identifier,
                                                                     KEIdentifierUsage usage,
                                                                     std::string_view name,
                                                                     std::string_view currentPatchName) {
    const auto [entry, first] =
        identifierToUsageMap_.try_emplace(identifier, Usage{usage, name, currentPatchName});
    if (first) {
        return std::nullopt;
    }
    return repeatError(identifier, entry->second, usage, name, currentPatchName);
}

KEError KEPatchAndValuesModelValidator::repeatError(std::uint64_t identifier, const Usage& earlier,
                                                    KEIdentifierUsage usage, std::string_view name,
                                                    std::string_view currentPatchName) {
    std::string message = "Identifier " + std::to_string(identifier) + " was used twice. Once on a " +
                          std::string(KEIdentifierUsageText(earlier.usage)) + " named " +
                          std::string(earlier.name) + " (Patch? " + std::string(earlier.currentPatch) +
                          ") and again on a " + std::string(KEIdentifierUsageText(usage)) + " named " +
                          std::string(name) + " ";
    if (!currentPatchName.empty()) {
        message += " (on patch " + std::string(currentPatchName) + ")";
    }
    return KEError{KEPatchValidationErrorDomain, 0, std::move(message), {}};
}
