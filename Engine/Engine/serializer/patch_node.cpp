// Patch nodes ({"patch": patch map}) and layer nodes, as the writer builds them; the reading of a patch map
// is the patch tree reader's (patch_tree_reader.cpp).

#include "Engine/serializer/yaml_nodes.h"

#include "Engine/graph/builders.h"

#include <string>
#include <utility>

namespace kelvo::engine {

namespace {

ModelLayer readLayer(YamlNode node, std::size_t depth);

// The layers of a "sublayers" or "maskedLayers" list: none for a missing list, a null or a scalar; a map
// with entries in the place of the list is an error.
std::vector<ModelLayer> readLayerList(YamlNode list, std::size_t depth) {
    std::vector<ModelLayer> layers;
    if (list.isMap() && list.size() > 0) {
        throw YamlReadError("a layer list that is a map (line " + std::to_string(list.line()) + ")");
    }
    if (!list.isSequence()) {
        return layers;
    }
    layers.reserve(list.size());
    for (YamlNode item : list.children()) {
        layers.push_back(readLayer(item, depth));
    }
    return layers;
}

// The records of layers are made for nesting no deeper than kPatchMaxDepth; a document may nest deeper.
ModelLayer readLayer(YamlNode node, std::size_t depth) {
    if (depth > kPatchMaxDepth) {
        throw YamlReadError("layers nested deeper than " + std::to_string(kPatchMaxDepth) + " levels (line " +
                            std::to_string(node.line()) + ")");
    }
    ModelLayerBuilder builder;
    builder.identifier = nodeToUnsigned(node["patch_id"]).value_or(0);
    builder.sublayers = readLayerList(node["sublayers"], depth + 1);
    builder.maskedLayers = readLayerList(node["maskedLayers"], depth + 1);
    return builder.build();
}

} // namespace

OutgoingByPort::OutgoingByPort(
    std::initializer_list<std::pair<const std::uint64_t, std::vector<Connection>>> entries) {
    for (const auto& [port, connections] : entries) {
        byPort_[port].connections = connections;
    }
}

void OutgoingByPort::assignWriters(const Patch& root) {
    if (!byPort_.empty()) {
        assignWritersBelow(root);
    }
}

void OutgoingByPort::assignWritersBelow(const Patch& patch) {
    auto claim = [this](const Array<Port>& ports) {
        for (const Port& port : ports) {
            auto found = byPort_.find(port.identifier);
            if (found != byPort_.end() && found->second.writer == nullptr) {
                found->second.writer = &port;
            }
        }
    };
    claim(patch.inputs);
    claim(patch.outputs);
    for (const Patch& subpatch : patch.subpatches) {
        assignWritersBelow(subpatch);
    }
}

const std::vector<Connection>& OutgoingByPort::of(const Port& port) const {
    static const std::vector<Connection> none;
    auto found = byPort_.find(port.identifier);
    if (found == byPort_.end() || (found->second.writer != nullptr && found->second.writer != &port)) {
        return none;
    }
    return found->second.connections;
}

NodeIndex patchToNode(YamlDocument& document, const Patch& patch, const OutgoingByPort& outgoingByPort,
                      const IncomingByPort& incomingByPort, const StoredValues& values,
                      bool skipOutsideValues, bool deferSubpatches) {
    NodeIndex map = document.addMap();
    document.set(map, "id", unsignedToNode(document, patch.identifier));
    if (!patch.name.empty()) {
        document.set(map, "name", document.addScalar(patch.name));
    }
    if (!patch.prototype.empty()) {
        document.set(map, "prototype", document.addScalar(patch.prototype));
    }
    document.set(map, "builtin", unsignedToNode(document, patch.builtin));
    if (!patch.editorData.empty()) {
        document.set(map, "editorData", unstructuredToNode(document, Unstructured(patch.editorData)));
    }
    if (!patch.inputs.empty()) {
        NodeIndex inports = document.addSequence();
        for (const Port& port : patch.inputs) {
            // An input fed by a connection carries no value; otherwise the stored value, which the port
            // entry writes only when it differs from the default.
            const Value* value = &port.defaultValue;
            if (incomingByPort.count(port.identifier) != 0) {
                value = nullptr;
            } else if (!skipOutsideValues) {
                auto stored = values.find(port.identifier);
                if (stored != values.end()) {
                    value = &stored->second;
                }
            }
            document.append(inports, portToNode(document, port, outgoingByPort.of(port), value));
        }
        document.set(map, "inports", inports);
    }
    if (!patch.outputs.empty()) {
        NodeIndex outports = document.addSequence();
        for (const Port& port : patch.outputs) {
            document.append(outports, portToNode(document, port, outgoingByPort.of(port), nullptr));
        }
        document.set(map, "outports", outports);
    }
    if (!patch.subpatches.empty()) {
        NodeIndex subpatches = document.addSequence();
        for (const Patch& subpatch : patch.subpatches) {
            document.append(subpatches, deferSubpatches ? document.addDeferred(&subpatch, YamlNodeKind::Map)
                                                        : patchToNode(document, subpatch, outgoingByPort,
                                                                      incomingByPort, values, false));
        }
        document.set(map, "subpatches", subpatches);
    }
    // The masked layers alone do not make the hierarchy worth writing.
    if (patch.layerHierarchy.identifier != 0 || !patch.layerHierarchy.sublayers.empty()) {
        document.set(map, "layer_hierarchy", layerHierarchyToNode(document, patch.layerHierarchy));
    }
    NodeIndex node = document.addMap();
    document.set(node, "patch", map);
    return node;
}

NodeIndex layerHierarchyToNode(YamlDocument& document, const ModelLayer& layer) {
    NodeIndex map = document.addMap();
    document.set(map, "patch_id", unsignedToNode(document, layer.identifier));
    if (!layer.sublayers.empty()) {
        NodeIndex list = document.addSequence();
        for (const ModelLayer& sublayer : layer.sublayers) {
            document.append(list, layerHierarchyToNode(document, sublayer));
        }
        document.set(map, "sublayers", list);
    }
    if (!layer.maskedLayers.empty()) {
        NodeIndex list = document.addSequence();
        for (const ModelLayer& masked : layer.maskedLayers) {
            document.append(list, layerHierarchyToNode(document, masked));
        }
        document.set(map, "maskedLayers", list);
    }
    return map;
}

ModelLayer nodeToLayerHierarchy(YamlNode node) {
    return readLayer(node, 1);
}

} // namespace kelvo::engine
