// KEPatchModel port edits: tagging, variable port counts, replacing a port, switching to another type's
// library variant, deleting a published port; and the group input and output patches of published ports.

#include "Model/KEPatchModel.h"

#include "Model/KEPatchAndValuesModel.h"

#include "Outcome/KELog.h"

#include <unordered_set>
#include <utility>

namespace {

constexpr std::uint64_t kGroupPortBuiltin = 4001;
constexpr std::uint64_t kGroupPortInputTag = 1;
constexpr std::uint64_t kGroupPortOutputTag = 2;

// The ports with every untagged one tagged by the next free number after `counter`.
KEPortList tagged(const KEPortList& ports, std::uint64_t counter,
                  const std::unordered_set<std::uint64_t>& used, bool& changed) {
    KEPortList result;
    result.reserve(ports.size());
    for (const KEPortModelRef& port : ports) {
        if (port->tag() != 0) {
            result.push_back(port);
            continue;
        }
        do {
            ++counter;
        } while (used.contains(counter));
        result.push_back(port->modelWithTag(counter));
        changed = true;
    }
    return result;
}

// The ports of a side after a count change: `count` ports after the first `staticCount`. Ports that remain
// keep their names and tags (an upgrade re-applies the count it already has, and renaming would blank the
// names a library patch gives its ports); only the added ports are named from their index.
KEPortList portsForCount(std::size_t count, const KEPortList& oldPorts, std::size_t staticCount,
                         std::string_view namePrefix) {
    const auto nameAt = [namePrefix](std::size_t index) {
        return namePrefix.empty() ? std::string() : std::string(namePrefix) + std::to_string(index);
    };
    // New ports copy the type of the last port; a side without ports gets plain Float ports.
    const KETypeInfoRef typeInfo = !oldPorts.empty() && oldPorts.back()->typeInfo()
                                       ? oldPorts.back()->typeInfo()
                                       : KETypeInfo::typeInfoWithType(KEValueType::Float);
    const std::size_t length = count + staticCount;
    KEPortList ports;
    ports.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        if (i < oldPorts.size()) {
            ports.push_back(oldPorts[i]);
        } else {
            ports.push_back(KEPortModel::modelWithName(
                nameAt(i), KEIdentifierCreate(), 0, typeInfo,
                KEValue::defaultValueWithType(typeInfo->type(), typeInfo->subtype()), nullptr));
        }
    }
    return ports;
}

} // namespace

// ---- Tags

KEPatchModelRef KEPatchModel::modelByAddingPortTags() const {
    std::unordered_set<std::uint64_t> used;
    for (const KEPortList* ports : {&inputs_, &outputs_}) {
        for (const KEPortModelRef& port : *ports) {
            if (port->tag() != 0) {
                used.insert(port->tag());
            }
        }
    }
    bool changed = false;
    KEPortList inputs = tagged(inputs_, 100, used, changed);
    KEPortList outputs = tagged(outputs_, 1000, used, changed);
    if (!changed) {
        return shared_from_this();
    }
    return withParts(std::move(inputs), std::move(outputs), subpatches_, layerHierarchy_, connections_,
                     editorData_);
}

// ---- Variable port counts

std::size_t KEPatchModel::variablePortCount(const KEPortList& ports) {
    std::size_t count = 0;
    for (const KEPortModelRef& port : ports) {
        count += port->tag() == 0 ? 1 : 0;
    }
    return count;
}

std::size_t KEPatchModel::variableInputPortCount() const {
    return variablePortCount(inputs_);
}

std::size_t KEPatchModel::variableOutputPortCount() const {
    return variablePortCount(outputs_);
}

KEPatchModelRef KEPatchModel::modelByChangingPortCount(bool inputs, std::size_t count) const {
    const KEPortList& ports = inputs ? inputs_ : outputs_;
    const std::size_t staticCount = ports.size() - (inputs ? inputCountVariant() : outputCountVariant());
    if (count + staticCount == ports.size()) {
        return shared_from_this();
    }
    if (inputs) {
        const std::string_view prefix = prototype_ == "builtin.indexSwitch" ? "Set To " : "";
        return modelWithInputs(portsForCount(count, inputs_, staticCount, prefix));
    }
    return modelWithOutputs(portsForCount(count, outputs_, staticCount, ""));
}

KEPatchModelRef KEPatchModel::modelByChangingInputPortCountTo(std::size_t count) const {
    return modelByChangingPortCount(true, count);
}

KEPatchModelRef KEPatchModel::modelByChangingOutputPortCountTo(std::size_t count) const {
    return modelByChangingPortCount(false, count);
}

// ---- One port

KEPatchModelRef KEPatchModel::modelByUpdatingPort(const KEPortModelRef& port) const {
    if (!KEAssert(port && port->identifier() != 0, "Can't update an invalid port")) {
        return shared_from_this();
    }
    const auto replace = [&port](const KEPortList& ports) {
        KEPortList result = ports;
        for (KEPortModelRef& existing : result) {
            if (existing->identifier() == port->identifier()) {
                existing = port;
            }
        }
        return result;
    };
    return withParts(replace(inputs_), replace(outputs_), subpatches_, layerHierarchy_, connections_,
                     editorData_);
}

KEPatchModelRef
KEPatchModel::modelByChangingType(KEValueType type, KEValueSubtype subtype,
                                  const std::vector<KEPatchAndValuesModelRef>& libraryVariants) const {
    for (const KEPatchAndValuesModelRef& entry : libraryVariants) {
        const KEPatchModelRef& variant = entry ? entry->patch() : nullptr;
        if (!variant || variant->prototype() != prototype_ || variant->typeVariant() != type ||
            !KEValueSubtypesAreEqual(variant->subtypeVariant(), subtype)) {
            continue;
        }
        KEPatchModelRef copy = variant->copyByChangingAllIdentifiersRecursively()->modelByChangingName(name_);
        if (const std::size_t inputs = variableInputPortCount(); inputs > 0) {
            copy = copy->modelByChangingInputPortCountTo(inputs);
        }
        if (const std::size_t outputs = variableOutputPortCount(); outputs > 0) {
            copy = copy->modelByChangingOutputPortCountTo(outputs);
        }
        return copy->modelByApplyingEditorData(editorData_);
    }
    return nullptr;
}

KEPatchModelRef KEPatchModel::modelByDeletingPortAndPublishedPatch(const KEPortModel& port) const {
    const auto without = [&port](const KEPortList& ports) {
        KEPortList kept;
        for (const KEPortModelRef& existing : ports) {
            if (!existing->isEqualToPort(port)) {
                kept.push_back(existing);
            }
        }
        return kept;
    };
    const KEPatchModelRef portless = withParts(without(inputs_), without(outputs_), subpatches_,
                                               layerHierarchy_, connections_, editorData_);
    const KEPatchModelRef published = publishedPortPatchForPortModel(port);
    return published ? portless->modelByDeletingPatchesWithIdentifiers({published->identifier()}) : portless;
}

// ---- Creation

KEPatchModelRef KEPatchModel::publishedPatchForPort(const KEPortModel& port, bool isInput, KEPoint position) {
    const std::uint64_t identifier = KEIdentifierCreate();
    // The port facing the container's outside is hidden.
    const KEPortEditorDataRef hidden =
        port.editorData()
            ? port.editorData()->withHidden(true)
            : KEPortEditorData::editorDataWithHidden(true, true, std::nullopt, std::nullopt, false, 0);
    KEPortModelRef input =
        KEPortModel::modelWithName("", KEIdentifierCreate(), kGroupPortInputTag, port.typeInfo(),
                                   port.defaultValue(), isInput ? hidden : nullptr);
    KEPortModelRef output =
        KEPortModel::modelWithName("", KEIdentifierCreate(), kGroupPortOutputTag, port.typeInfo(),
                                   port.defaultValue(), isInput ? nullptr : hidden);
    return modelWithIdentifier(identifier, kGroupPortBuiltin,
                               isInput ? "builtin.group.input" : "builtin.group.output", KEPatchType::Patch,
                               port.name(), {std::move(input)}, {std::move(output)}, {}, nullptr, {},
                               KEPatchEditorData::editorDataWithPosition(position));
}

KEPatchModelRef KEPatchModel::publishedInputPatchForPort(const KEPortModel& port, KEPoint position) {
    return publishedPatchForPort(port, true, position);
}

KEPatchModelRef KEPatchModel::publishedOutputPatchForPort(const KEPortModel& port, KEPoint position) {
    return publishedPatchForPort(port, false, position);
}
