// Reading a patch map and its subtree into a Patch, with the stored input values, the connections rebuilt
// from the port entries, and the upgrades of editor data that older files hold.

#include "Engine/serializer/yaml_nodes.h"

#include "Engine/composition.h"
#include "Engine/graph/builders.h"

#include <cmath>
#include <string>
#include <utility>

namespace kelvo::engine {

namespace {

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

} // namespace

Patch readNodeToPatchAndUpdateValuesAndParentPatchBuilder(YamlNode patchMap, PatchBuilder& parent,
                                                          Composition& composition, std::uint32_t version) {
    PatchBuilder builder;
    builder.prototype = textOrEmpty(patchMap["prototype"]);
    builder.builtin = static_cast<Builtin>(nodeToUnsigned(patchMap["builtin"]).value_or(0) & 0xFFFF);
    builder.identifier = nodeToUnsigned(patchMap["id"]).value_or(0);
    builder.name = textOrEmpty(patchMap["name"]);

    PortTagSet hiddenTags;
    PortTagSet hiddenValueTags;
    YamlNode editorDataNode = patchMap["editorData"];
    if (editorDataNode.isMap()) {
        Unstructured tree = unstructuredFromNode(editorDataNode);
        Unstructured::Map editorData = tree.asMap();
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

    forEachItem(patchMap["inports"], "an input list", [&](YamlNode item) {
        YamlNode portMap = item["port"];
        builder.inputs.push_back(readPortEntry(portMap, hiddenTags, hiddenValueTags));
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

    forEachItem(patchMap["outports"], "an output list", [&](YamlNode item) {
        YamlNode portMap = item["port"];
        builder.outputs.push_back(readPortEntry(portMap, hiddenTags, hiddenValueTags));
        // Connections leaving an output join the children of this patch's parent.
        forEachItem(portMap["outgoing_connections"], "a connection list",
                    [&](YamlNode connection) { parent.connections.push_back(nodeToConnection(connection)); });
    });

    forEachItem(patchMap["subpatches"], "a subpatch list", [&](YamlNode item) {
        builder.subpatches.push_back(readNodeToPatchAndUpdateValuesAndParentPatchBuilder(
            item["patch"], builder, composition, version));
    });

    YamlNode layers = patchMap["layer_hierarchy"];
    if (layers.isMap()) {
        builder.layerHierarchy = nodeToLayerHierarchy(layers);
    }
    return builder.build();
}

} // namespace kelvo::engine
