#include "Engine/graph/builders.h"

#include <algorithm>
#include <utility>

namespace kelvo::engine {
namespace {

template <typename T> std::vector<T> elementsOf(const Array<T>& list) {
    return std::vector<T>(list.begin(), list.end());
}

// Moves the value out and leaves the default behind.
template <typename T> T takeOut(T& field) {
    return std::exchange(field, T{});
}

} // namespace

PatchBuilder::PatchBuilder(const Patch& patch)
    : identifier(patch.identifier), builtin(patch.builtin), name(patch.name), prototype(patch.prototype),
      inputs(elementsOf(patch.inputs)), outputs(elementsOf(patch.outputs)), editorData(patch.editorData),
      subpatches(elementsOf(patch.subpatches)), connections(elementsOf(patch.connections)),
      layerHierarchy(patch.layerHierarchy) {}

PatchBuilder& PatchBuilder::deleteSubpatch(std::uint64_t patchId) {
    std::erase_if(connections, [&](const Connection& connection) {
        return connection.fromPatch == patchId || connection.toPatch == patchId;
    });
    const auto found = std::find_if(subpatches.begin(), subpatches.end(),
                                    [&](const Patch& subpatch) { return subpatch.identifier == patchId; });
    if (found != subpatches.end()) {
        subpatches.erase(found);
    }
    return *this;
}

PatchBuilder& PatchBuilder::updateSubpatch(const Patch& patch) {
    const auto found = std::find_if(subpatches.begin(), subpatches.end(), [&](const Patch& subpatch) {
        return subpatch.identifier == patch.identifier;
    });
    if (found != subpatches.end()) {
        subpatches.erase(found);
        subpatches.push_back(patch);
    }
    return *this;
}

PatchBuilder& PatchBuilder::deleteConnection(std::uint64_t fromPort, std::uint64_t toPort) {
    const auto found =
        std::find_if(connections.begin(), connections.end(), [&](const Connection& connection) {
            return connection.fromPort == fromPort && connection.toPort == toPort;
        });
    if (found != connections.end()) {
        connections.erase(found);
    }
    return *this;
}

Patch PatchBuilder::build() {
    Patch patch;
    patch.identifier = std::exchange(identifier, 0);
    patch.builtin = std::exchange(builtin, Builtin{0});
    patch.prototype = takeOut(prototype);
    patch.layerHierarchy = takeOut(layerHierarchy);
    patch.name = takeOut(name);
    patch.inputs = Array<Port>(inputs);
    patch.outputs = Array<Port>(outputs);
    patch.editorData = takeOut(editorData);
    patch.connections = Array<Connection>(connections);
    patch.subpatches = Array<Patch>(subpatches);
    return patch;
}

ModelLayer ModelLayerBuilder::build() {
    ModelLayer layer;
    layer.identifier = identifier;
    layer.sublayers = takeOut(sublayers);
    layer.maskedLayers = takeOut(maskedLayers);
    return layer;
}

TypeInfo TypeInfoBuilder::build() const {
    TypeInfo typeInfo;
    typeInfo.type = type;
    typeInfo.subtype = 0;
    return typeInfo;
}

PortBuilder& PortBuilder::merge(const Port& port) {
    identifier = port.identifier;
    tag = port.tag;
    name = port.name;
    typeInfo = port.typeInfo;
    defaultValue = port.defaultValue;
    editorData = port.editorData;
    defaultValueGiven = true;
    return *this;
}

Port PortBuilder::build() {
    if (!defaultValueGiven) {
        defaultValue = Value::defaultValue(typeInfo.type);
    }
    Port port;
    port.identifier = std::exchange(identifier, 0);
    port.tag = std::exchange(tag, 0);
    port.name = takeOut(name);
    port.typeInfo = takeOut(typeInfo);
    port.defaultValue = takeOut(defaultValue);
    port.editorData = takeOut(editorData);
    return port;
}

Connection ConnectionBuilder::build() const {
    return Connection{fromPatch, fromPort, toPatch, toPort};
}

} // namespace kelvo::engine
