// KEPatchModel core: construction, equality, hash, identifiers, re-identified copies and descriptions.

#include "Model/KEPatchModel.h"

#include "Model/KEStringUtilities.h"

#include <utility>

namespace {

template <class List, class Equal> bool listsEqual(const List& a, const List& b, Equal equal) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!equal(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

template <class List, class Describe> std::string describeList(const List& list, Describe describe) {
    std::string text = "(";
    for (std::size_t i = 0; i < list.size(); ++i) {
        text += (i ? ", " : "") + describe(list[i]);
    }
    return text + ")";
}

} // namespace

KEPatchModelRef KEPatchModel::modelWithIdentifier(
    std::uint64_t identifier, std::uint64_t builtin, std::string prototype, KEPatchType type,
    std::optional<std::string> name, KEPortList inputs, KEPortList outputs, KEPatchList subpatches,
    KELayerHierarchyModelRef layerHierarchy, KEConnectionList connections, KEPatchEditorDataRef editorData) {
    return std::make_shared<const KEPatchModel>(
        Passkey{}, identifier, builtin, std::move(prototype), type,
        name ? std::move(*name) : std::string("Untitled"), std::move(inputs), std::move(outputs),
        std::move(subpatches), std::move(layerHierarchy), std::move(connections), std::move(editorData));
}

KEPatchModelRef KEPatchModel::empty() {
    return std::make_shared<const KEPatchModel>(Passkey{}, 0, 0, std::string(), KEPatchType::Patch,
                                                std::string(), KEPortList{}, KEPortList{}, KEPatchList{},
                                                nullptr, KEConnectionList{}, nullptr);
}

KEPatchModel::KEPatchModel(Passkey, std::uint64_t identifier, std::uint64_t builtin, std::string prototype,
                           KEPatchType type, std::string name, KEPortList inputs, KEPortList outputs,
                           KEPatchList subpatches, KELayerHierarchyModelRef layerHierarchy,
                           KEConnectionList connections, KEPatchEditorDataRef editorData)
    : identifier_(identifier), builtin_(builtin), prototype_(std::move(prototype)), type_(type),
      name_(std::move(name)), inputs_(std::move(inputs)), outputs_(std::move(outputs)),
      subpatches_(std::move(subpatches)), layerHierarchy_(std::move(layerHierarchy)),
      connections_(std::move(connections)), editorData_(std::move(editorData)) {}

// ---- Equality and hash

bool KEPatchModel::isEqualExceptEditorData(const KEPatchModel& other) const {
    return identifier_ == other.identifier_ && builtin_ == other.builtin_ && prototype_ == other.prototype_ &&
           type_ == other.type_ && name_ == other.name_ &&
           listsEqual(inputs_, other.inputs_, KEPortModel::isEqual) &&
           listsEqual(outputs_, other.outputs_, KEPortModel::isEqual) &&
           listsEqual(subpatches_, other.subpatches_, KEPatchModel::isEqual) &&
           KELayerHierarchyModel::isEqual(layerHierarchy_, other.layerHierarchy_) &&
           connections_ == other.connections_;
}

bool KEPatchModel::isEqualToPatch(const KEPatchModel& other) const {
    if (this == &other) {
        return true;
    }
    return isEqualExceptEditorData(other) && KEPatchEditorData::isEqual(editorData_, other.editorData_);
}

bool KEPatchModel::isEqualExceptForEditorDataPosition(const KEPatchModel& other) const {
    if (this == &other) {
        return true;
    }
    if (!isEqualExceptEditorData(other)) {
        return false;
    }
    if (editorData_ == other.editorData_) {
        return true;
    }
    return editorData_ && other.editorData_ &&
           editorData_->isEqualToEditorDataExceptPosition(*other.editorData_);
}

bool KEPatchModel::isEqual(const KEPatchModelRef& a, const KEPatchModelRef& b) {
    if (a == b) {
        return true;
    }
    return a && b && a->isEqualToPatch(*b);
}

std::size_t KEPatchModel::hash() const {
    const std::hash<std::string> hashString;
    const std::size_t topLayers = layerHierarchy_ ? layerHierarchy_->sublayers().size() : 0;
    return static_cast<std::size_t>(identifier_ ^ builtin_ ^ static_cast<std::uint64_t>(type_)) ^
           hashString(prototype_) ^ hashString(name_) ^ inputs_.size() ^ outputs_.size() ^
           subpatches_.size() ^ topLayers ^ connections_.size();
}

// ---- Identifiers

void KEPatchModel::collectIdentifiersRecursively(KEIdentifierList& identifiers) const {
    identifiers.push_back(identifier_);
    for (const KEPortModelRef& port : inputs_) {
        identifiers.push_back(port->identifier());
    }
    for (const KEPortModelRef& port : outputs_) {
        identifiers.push_back(port->identifier());
    }
    for (const KEPatchModelRef& subpatch : subpatches_) {
        subpatch->collectIdentifiersRecursively(identifiers);
    }
}

KEPatchModelRef KEPatchModel::copyByApplyingIdentifierMap(const KEIdentifierMap& map) const {
    const auto mapPorts = [&map](const KEPortList& ports) {
        KEPortList mapped;
        mapped.reserve(ports.size());
        for (const KEPortModelRef& port : ports) {
            mapped.push_back(port->modelWithIdentifier(map(port->identifier())));
        }
        return mapped;
    };
    KEPatchList subpatches;
    subpatches.reserve(subpatches_.size());
    for (const KEPatchModelRef& subpatch : subpatches_) {
        subpatches.push_back(subpatch->copyByApplyingIdentifierMap(map));
    }
    KEConnectionList connections;
    connections.reserve(connections_.size());
    for (const KEConnectionModel& connection : connections_) {
        connections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
            map(connection.fromPort()), map(connection.fromPatch()), map(connection.toPort()),
            map(connection.toPatch())));
    }
    return modelWithIdentifier(
        map(identifier_), builtin_, prototype_, type_, name_, mapPorts(inputs_), mapPorts(outputs_),
        std::move(subpatches), layerHierarchy_ ? layerHierarchy_->modelByApplyingIdentifierMap(map) : nullptr,
        std::move(connections), editorData_ ? editorData_->modelByApplyingIdentifierMap(map) : nullptr);
}

KEIdentifierMap KEPatchModel::changedIdentifierMap() const {
    const std::uint64_t seed = randomSeedWithTime();
    return [seed](std::uint64_t identifier) {
        if (identifier == 0) {
            identifier = KEIdentifierCreate();
        }
        return randomMappingWithSeed(seed, identifier);
    };
}

KEPatchModelRef KEPatchModel::copyByChangingAllIdentifiersRecursively() const {
    return copyByApplyingIdentifierMap(changedIdentifierMap());
}

std::unordered_map<std::uint64_t, KEPatchModelRef>
KEPatchModel::patchModelArrayToDictionary(const KEPatchList& patches) {
    std::unordered_map<std::uint64_t, KEPatchModelRef> byIdentifier;
    for (const KEPatchModelRef& patch : patches) {
        byIdentifier.insert_or_assign(patch->identifier(), patch);
    }
    return byIdentifier;
}

// ---- Descriptions

std::string KEPatchModel::description() const {
    return "<KEPatchModel " + KEAddressText(this) + " id:" + std::to_string(identifier_) + ">";
}

std::string KEPatchModel::debugDescription() const {
    const auto port = [](const KEPortModelRef& p) { return p->description(); };
    return "<KEPatchModel " + KEAddressText(this) + " id:" + std::to_string(identifier_) +
           " builtin:" + std::to_string(static_cast<std::int64_t>(builtin_)) +
           " inputs:" + describeList(inputs_, port) + " outputs:" + describeList(outputs_, port) +
           " connections:" +
           describeList(connections_, [](const KEConnectionModel& c) { return c.debugDescription(); }) +
           " subpatches:" +
           describeList(subpatches_, [](const KEPatchModelRef& p) { return p->description(); }) +
           " layerHierarchy:" + (layerHierarchy_ ? layerHierarchy_->description() : "(null)") +
           " editorData:" + (editorData_ ? editorData_->debugDescription() : "(null)") + ">";
}

void KEPatchModel::describeRecursively(std::string& text, const std::string& indent) const {
    text += indent + std::to_string(identifier_) + " \"" + name_ + "\"\n";
    for (const KEPatchModelRef& subpatch : subpatches_) {
        subpatch->describeRecursively(text, indent + "  ");
    }
    if (!connections_.empty()) {
        text += indent + " connections:\n";
        for (const KEConnectionModel& connection : connections_) {
            text += indent + connection.debugDescription() + "\n";
        }
    }
}

std::string KEPatchModel::recursiveDescription() const {
    std::string text;
    describeRecursively(text, "");
    return text;
}
