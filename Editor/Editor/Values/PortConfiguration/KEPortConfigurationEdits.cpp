#include "Values/PortConfiguration/KEPortConfigurationEdits.h"

#include "Model/KEIdentifier.h"
#include "Model/KEPortEditorData.h"
#include "Model/KEValue.h"
#include "Operations/KEInsertionModel.h"

#include <functional>
#include <utility>

namespace KEPortConfigurationEdits {

namespace {

KEPortModelRef findPort(const KEPatchModel& patch, std::uint64_t port) {
    if (KEPortModelRef input = patch.findInputPort(port)) {
        return input;
    }
    return patch.findOutputPort(port);
}

KEPortEditorDataRef editorDataOf(const KEPortModel& port) {
    return port.editorData() ? port.editorData() : KEPortEditorData::defaultEditorData();
}

// The patch's port `port` changed by `change`, put back in place; `published`, when given, changes the
// port's published patch in the new patch as well.
std::optional<KEPortConfigurationCommit>
editPort(const KEPatchModel& patch, std::uint64_t port,
         const std::function<KEPortModelRef(const KEPortModel&)>& change,
         const std::function<KEPatchModelRef(const KEPatchModel&, const KEPortModel&)>& published = nullptr) {
    const KEPortModelRef current = findPort(patch, port);
    if (!current) {
        return std::nullopt;
    }
    KEPortModelRef changed = change(*current);
    KEPatchModelRef result = patch.modelByUpdatingPort(changed);
    if (published) {
        if (const KEPatchModelRef inside = result->publishedPortPatchForPortModel(*changed)) {
            result = result->modelByReplacingPatch(*inside, published(*inside, *changed));
        }
    }
    return KEPortConfigurationCommit{std::move(result), std::move(changed)};
}

} // namespace

KEPortModelRef newPort(std::string name) {
    // The default is the Integer 0; the published patch inside casts what reaches it to the port's Float.
    return KEPortModel::modelWithName(std::move(name), KEIdentifierCreate(), 0,
                                      KETypeInfo::typeInfoWithType(KEValueType::Float, 0),
                                      KEValue::valueWithInteger(0), KEPortEditorData::defaultEditorData());
}

KEPortConfigurationCommit addPort(const KEPatchModel& patch, bool isInput) {
    const std::size_t count = isInput ? patch.inputs().size() : patch.outputs().size();
    KEPortModelRef port = newPort(isInput ? "Input" : "Output");
    KEPortList ports = isInput ? patch.inputs() : patch.outputs();
    ports.push_back(port);
    KEPatchModelRef result = isInput ? patch.modelWithInputs(std::move(ports)) : patch.modelWithOutputs(std::move(ports));
    const KEPoint position{isInput ? -20.0 : 20.0, 5.0 * static_cast<double>(count)};
    const KEPatchModelRef inside = KEPatchModel::publishedPatchForPort(*port, isInput, position);
    result = result->modelByAddingPatch(inside);
    result = result->modelByAddingConnection(
        isInput ? KEConnectionModel::modelWithFromPortIdentifier(port->identifier(), patch.identifier(),
                                                                 inside->firstInputPortID(), inside->identifier())
                : KEConnectionModel::modelWithFromPortIdentifier(inside->firstOutputPortID(), inside->identifier(),
                                                                 port->identifier(), patch.identifier()));
    return {std::move(result), std::move(port)};
}

std::optional<KEPortConfigurationCommit> setName(const KEPatchModel& patch, std::uint64_t port, std::string name) {
    return editPort(
        patch, port, [&](const KEPortModel& current) { return current.modelWithName(name); },
        [&](const KEPatchModel& inside, const KEPortModel&) { return inside.modelByChangingName(name); });
}

std::optional<KEPortConfigurationCommit> setType(const KEPatchModel& patch, std::uint64_t port,
                                                 KEValueType type, KEValueSubtype subtype) {
    const KETypeInfoRef typeInfo = KETypeInfo::typeInfoWithType(type, subtype);
    const KEValueRef zero = KEValue::defaultValueWithType(type, subtype);
    const auto retype = [&](const KEPortModel& current) {
        return current.modelWithTypeInfo(typeInfo)->modelWithDefaultValue(zero);
    };
    return editPort(patch, port, retype, [&](const KEPatchModel& inside, const KEPortModel&) {
        return transformPorts(inside, [&](const KEPortModelRef& each) { return retype(*each); });
    });
}

std::optional<KEPortConfigurationCommit> setCategory(const KEPatchModel& patch, std::uint64_t port,
                                                     std::string category) {
    return editPort(patch, port, [&](const KEPortModel& current) {
        return current.modelByApplyingEditorData(editorDataOf(current)->withCategory(category));
    });
}

std::optional<KEPortConfigurationCommit> setTag(const KEPatchModel& patch, std::uint64_t port, std::uint64_t tag) {
    return editPort(patch, port, [&](const KEPortModel& current) { return current.modelWithTag(tag); });
}

std::optional<KEPortConfigurationCommit> setHiddenValue(const KEPatchModel& patch, std::uint64_t port,
                                                        bool hidden) {
    return editPort(patch, port, [&](const KEPortModel& current) {
        return current.modelByApplyingEditorData(editorDataOf(current)->withHiddenValue(hidden));
    });
}

std::optional<KEPortConfigurationCommit> setDefaultValue(const KEPatchModel& patch, std::uint64_t port,
                                                         KEValueRef value) {
    return editPort(patch, port,
                    [&](const KEPortModel& current) { return current.modelWithDefaultValue(value); });
}

std::optional<KEPortConfigurationCommit> setMinimumValue(const KEPatchModel& patch, std::uint64_t port,
                                                         KEValueRef value) {
    return editPort(patch, port, [&](const KEPortModel& current) {
        return current.modelWithTypeInfo(current.typeInfo()->byChangingMinimumValue(value));
    });
}

std::optional<KEPortConfigurationCommit> setMaximumValue(const KEPatchModel& patch, std::uint64_t port,
                                                         KEValueRef value) {
    return editPort(patch, port, [&](const KEPortModel& current) {
        return current.modelWithTypeInfo(current.typeInfo()->byChangingMaximumValue(value));
    });
}

std::optional<KEPortConfigurationCommit> setEnumOptions(const KEPatchModel& patch, std::uint64_t port,
                                                        std::vector<std::string> options) {
    return editPort(patch, port, [&](const KEPortModel& current) {
        return current.modelByApplyingEditorData(editorDataOf(current)->withEnumOptions(options));
    });
}

std::optional<KEPortConfigurationCommit> removePort(const KEPatchModel& patch, std::uint64_t port) {
    const KEPortModelRef current = findPort(patch, port);
    if (!current) {
        return std::nullopt;
    }
    return KEPortConfigurationCommit{patch.modelByDeletingPortAndPublishedPatch(*current), nullptr};
}

KEMediaDefaultOutcome mediaDefaultFromResolution(const KEResolvedResources& resolved) {
    if (!resolved.infos.empty() && resolved.infos.front()) {
        const auto found = resolved.values.find(resolved.infos.front()->opaque());
        if (found != resolved.values.end() && found->second) {
            return {found->second, {}};
        }
    }
    for (const KEResourceImportFailure& failure : resolved.failures) {
        if (!failure.error.message.empty()) {
            return {nullptr, failure.error.message};
        }
    }
    return {nullptr, "The file could not be made into an image, video or sound."};
}

KEPatchModelRef transformPorts(const KEPatchModel& patch,
                               const std::function<KEPortModelRef(const KEPortModelRef&)>& transform) {
    KEPortList inputs;
    for (const KEPortModelRef& input : patch.inputs()) {
        inputs.push_back(transform(input));
    }
    KEPortList outputs;
    for (const KEPortModelRef& output : patch.outputs()) {
        outputs.push_back(transform(output));
    }
    return patch.modelWithInputs(std::move(inputs))->modelWithOutputs(std::move(outputs));
}

KEInsertionModelRef insertionModel(const KEPatchModelRef& currentPatch, const KEPatchModelRef& authored) {
    if (!currentPatch || !authored) {
        return nullptr;
    }
    if (currentPatch->identifier() != authored->identifier() &&
        !currentPatch->findPatchRecursivelyWithIdentifier(authored->identifier())) {
        return nullptr;
    }
    return KEInsertionModel::modelWithPatch(currentPatch->modelWithUpdate(authored), {}, nullptr, std::nullopt, {});
}

} // namespace KEPortConfigurationEdits
