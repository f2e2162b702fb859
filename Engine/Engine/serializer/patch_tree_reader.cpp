// Reading a patch map and its subtree into a Patch, with the stored input values, the connections rebuilt
// from the port entries, and the upgrades of editor data that older files hold.

#include "Engine/serializer/yaml_nodes.h"

#include "Engine/composition.h"
#include "Engine/graph/builders.h"

#include "Base/log_sink.h"

#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kelvo::engine {

namespace {

// What one document may hold of what the editor makes a model and a view of: a patch or a port becomes an
// object of some kilobytes there, and a patch's view grows with its ports. Room for a chain of 100,000
// patches with their 300,000 ports, some ten times a large composition; a graph beyond either is refused,
// with the reason.
constexpr std::size_t kMaxPatchesAndPorts = std::size_t{512} << 10;
constexpr std::size_t kMaxPortsOfAPatch = 4096;

// Files before this version keep patch positions in finer units than the grid cells of today.
constexpr std::uint32_t kFirstVersionWithGridPositions = 110;
constexpr double kGridCellWidth = 6.5;
constexpr double kGridCellHeight = 13.0;

// The items of a list: none for a missing list, a null or a scalar; a map with entries is an error.
template <class Visit> void forEachItem(YamlNode list, const char* what, Visit&& visit) {
    if (list.isMap() && list.size() > 0) {
        throw YamlReadError(std::string(what) + " that is a map (line " + std::to_string(list.line()) + ")");
    }
    if (!list.isSequence()) {
        return;
    }
    for (YamlNode item : list.children()) {
        visit(item);
    }
}

// The items forEachItem would visit, counted up front so that lists are allocated once: a graph's top
// patch can hold thousands of subpatches.
std::size_t itemCount(YamlNode list) {
    return list.isSequence() ? list.size() : 0;
}

std::string textOrEmpty(YamlNode node) {
    return std::string(nodeToText(node).value_or(std::string_view()));
}

// A tag list of the legacy "portInfo" entry: every element of an array, as an id.
PortTagSet readTagList(const Unstructured::Map& portInfo, const char* key) {
    PortTagSet tags;
    auto found = portInfo.find(key);
    if (found == portInfo.end() || found->second.type() != Unstructured::Type::ARRAY) {
        return tags;
    }
    for (const Unstructured& element : *found->second.arrayPtr()) {
        tags.insert(element.asId());
    }
    return tags;
}

// Positions of older files: two numbers in finer units become grid cells.
void upgradePosition(Unstructured::Map& editorData) {
    auto found = editorData.find("position");
    if (found == editorData.end() || found->second.type() != Unstructured::Type::ARRAY) {
        return;
    }
    const Unstructured::Array& position = *found->second.arrayPtr();
    if (position.size() != 2) {
        return;
    }
    auto number = [](const Unstructured& element) {
        return element.type() == Unstructured::Type::ID ? static_cast<double>(element.asId())
                                                        : element.asFloat();
    };
    Unstructured::Array upgraded{Unstructured(std::floor(number(position[0]) / kGridCellWidth)),
                                 Unstructured(std::floor(number(position[1]) / kGridCellHeight))};
    found->second = Unstructured(std::move(upgraded));
}

Port readPortEntry(YamlNode portMap, const PortTagSet& hiddenTags, const PortTagSet& hiddenValueTags) {
    Port port = nodeToPort(portMap);
    if (!hiddenTags.empty() || !hiddenValueTags.empty()) {
        port.editorData = legacyUpgradePortEditorData(port.tag, port.editorData, hiddenTags, hiddenValueTags);
    }
    return port;
}

// Port ids are unique in a graph. A document holding one twice (no writer of ours makes one) keeps the
// first port of that id and drops each later one, with its value and the connections listed under it, so
// that the document opens and saves to the same graph every time. Id 0 (a port written without an id)
// names no port and is left alone.
// The reading of one tree also counts its patches and ports against the limits above.
struct SeenPorts {
    std::unordered_set<std::uint64_t> identifiers;
    std::size_t patchesAndPorts = 0;

    void countOne() {
        if (++patchesAndPorts > kMaxPatchesAndPorts) {
            throw YamlReadError("the graph holds more than " + std::to_string(kMaxPatchesAndPorts) +
                                " patches and ports");
        }
    }
};

bool isFirstOfItsId(const Port& port, const PatchBuilder& patch, SeenPorts& seen) {
    if (port.identifier == 0 || seen.identifiers.insert(port.identifier).second) {
        return true;
    }
    logLineOf("Dropped a port with the id ", port.identifier, " of patch ", patch.identifier,
              ": another port of the document has that id");
    return false;
}

// The patch of a builder that is not used again: its lists move into the patch, where build() would copy
// them (and with them every subpatch of the tree, once per level).
Patch buildTaking(PatchBuilder& builder) {
    std::vector<Port> inputs = std::move(builder.inputs);
    std::vector<Port> outputs = std::move(builder.outputs);
    std::vector<Connection> connections = std::move(builder.connections);
    std::vector<Patch> subpatches = std::move(builder.subpatches);
    Patch patch = builder.build();
    patch.inputs = Array<Port>(std::move(inputs));
    patch.outputs = Array<Port>(std::move(outputs));
    patch.connections = Array<Connection>(std::move(connections));
    patch.subpatches = Array<Patch>(std::move(subpatches));
    return patch;
}

// Counts a port kept by patch `patch` that already has `ports`.
void countPort(const PatchBuilder& patch, std::size_t ports, SeenPorts& seen) {
    if (ports >= kMaxPortsOfAPatch) {
        throw YamlReadError("patch " + std::to_string(patch.identifier) + " has more than " +
                            std::to_string(kMaxPortsOfAPatch) + " ports");
    }
    seen.countOne();
}

Patch readPatchTree(YamlNode patchMap, PatchBuilder& parent, Composition& composition, std::uint32_t version,
                    SeenPorts& seen, std::size_t depth) {
    // The records of patches are made for nesting no deeper than kPatchMaxDepth; a document may nest deeper.
    if (depth > kPatchMaxDepth) {
        throw YamlReadError("patches nested deeper than " + std::to_string(kPatchMaxDepth) +
                            " levels (line " + std::to_string(patchMap.line()) + ")");
    }
    seen.countOne();
    PatchBuilder builder;
    builder.prototype = textOrEmpty(patchMap["prototype"]);
    builder.builtin = static_cast<Builtin>(nodeToUnsigned(patchMap["builtin"]).value_or(0) & 0xFFFF);
    builder.identifier = nodeToUnsigned(patchMap["id"]).value_or(0);
    builder.name = textOrEmpty(patchMap["name"]);

    PortTagSet hiddenTags;
    PortTagSet hiddenValueTags;
    YamlNode editorDataNode = patchMap["editorData"];
    if (editorDataNode.isMap()) {
        Unstructured::Map editorData = unstructuredMapFromNode(editorDataNode);
        auto portInfo = editorData.find("portInfo");
        if (portInfo != editorData.end() && portInfo->second.type() == Unstructured::Type::MAP) {
            hiddenTags = readTagList(*portInfo->second.mapPtr(), "hidden");
            hiddenValueTags = readTagList(*portInfo->second.mapPtr(), "hiddenPorts");
        }
        if (version < kFirstVersionWithGridPositions) {
            upgradePosition(editorData);
        }
        builder.editorData = std::move(editorData);
    }

    const YamlNode inputs = patchMap["inports"];
    builder.inputs.reserve(itemCount(inputs));
    forEachItem(inputs, "an input list", [&](YamlNode item) {
        YamlNode portMap = item["port"];
        Port read = readPortEntry(portMap, hiddenTags, hiddenValueTags);
        if (!isFirstOfItsId(read, builder, seen)) {
            return;
        }
        countPort(builder, builder.inputs.size() + builder.outputs.size(), seen);
        builder.inputs.push_back(std::move(read));
        const Port& port = builder.inputs.back();
        forEachItem(portMap["outgoing_connections"], "a connection list", [&](YamlNode connection) {
            builder.connections.push_back(nodeToConnection(connection));
        });
        YamlNode valueNode = portMap["value"];
        if (valueNode.isDefined()) {
            if (auto value = nodeToValue(valueNode)) {
                composition.setValue(port.identifier, std::move(*value));
            }
        }
    });

    const YamlNode outputs = patchMap["outports"];
    builder.outputs.reserve(itemCount(outputs));
    forEachItem(outputs, "an output list", [&](YamlNode item) {
        YamlNode portMap = item["port"];
        Port read = readPortEntry(portMap, hiddenTags, hiddenValueTags);
        if (!isFirstOfItsId(read, builder, seen)) {
            return;
        }
        countPort(builder, builder.inputs.size() + builder.outputs.size(), seen);
        builder.outputs.push_back(std::move(read));
        // Connections leaving an output join the children of this patch's parent.
        forEachItem(portMap["outgoing_connections"], "a connection list",
                    [&](YamlNode connection) { parent.connections.push_back(nodeToConnection(connection)); });
    });

    const YamlNode subpatches = patchMap["subpatches"];
    builder.subpatches.reserve(itemCount(subpatches));
    forEachItem(subpatches, "a subpatch list", [&](YamlNode item) {
        builder.subpatches.push_back(
            readPatchTree(item["patch"], builder, composition, version, seen, depth + 1));
    });

    YamlNode layers = patchMap["layer_hierarchy"];
    if (layers.isMap()) {
        builder.layerHierarchy = nodeToLayerHierarchy(layers);
    }
    return buildTaking(builder);
}

} // namespace

Patch readNodeToPatchAndUpdateValuesAndParentPatchBuilder(YamlNode patchMap, PatchBuilder& parent,
                                                          Composition& composition, std::uint32_t version) {
    SeenPorts seen;
    return readPatchTree(patchMap, parent, composition, version, seen, 1);
}

} // namespace kelvo::engine
