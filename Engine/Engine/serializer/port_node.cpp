// Port entries ({"port": port map}) and the connection maps listed under a port's "outgoing_connections".

#include "Engine/serializer/yaml_nodes.h"

#include "Base/type_names.h"
#include "Engine/graph/builders.h"

#include <string>
#include <utility>

namespace kelvo::engine {

namespace {

[[noreturn]] void throwShape(const char* what, YamlNode node) {
    throw YamlReadError(std::string(what) + " (line " + std::to_string(node.line()) + ")");
}

// The entries of a map node; a sequence in the place of a map is an error, any other kind has none.
template <class Visit> void visitEntries(YamlNode node, const char* what, Visit&& visit) {
    if (node.isSequence()) {
        throwShape(what, node);
    }
    if (!node.isMap()) {
        return;
    }
    for (YamlNode key = node.firstChild(); key.isDefined(); key = key.nextSibling().nextSibling()) {
        if (!key.isScalar()) {
            throwShape("a map key that is not a text", key);
        }
        visit(key.scalar(), key.nextSibling());
    }
}

TypeInfo readTypeInfo(YamlNode node) {
    TypeInfo typeInfo;
    visitEntries(node, "port type information that is a list", [&](std::string_view key, YamlNode value) {
        if (key == "type") {
            if (!value.isScalar()) {
                throwShape("a port type that is not a text", value);
            }
            typeInfo.type = stringToType(std::string(value.scalar())).value_or(TypeFloat);
        } else if (key == "subtype") {
            // Only the low 8 bits of a 16-bit number count: 260 reads as 4, 70000 as 0.
            typeInfo.subtype = static_cast<std::uint8_t>(decode<std::uint16_t>(value).value_or(0) & 0xFF);
        } else if (key == "min") {
            typeInfo.minimumValue = nodeToValue(value);
        } else if (key == "max") {
            typeInfo.maximumValue = nodeToValue(value);
        } else if (key == "auto") {
            typeInfo.autoSentinelValue = nodeToValue(value);
        }
    });
    return typeInfo;
}

} // namespace

NodeIndex portToNode(YamlDocument& document, const Port& port, const std::vector<Connection>& outgoing,
                     const Value* storedValue) {
    NodeIndex map = document.addMap();
    document.set(map, "id", unsignedToNode(document, port.identifier));
    if (!port.name.empty()) {
        document.set(map, "name", document.addScalar(port.name));
    }
    if (port.tag != 0) {
        document.set(map, "tag", unsignedToNode(document, port.tag));
    }
    NodeIndex typeMap = document.addMap();
    document.set(typeMap, "type", document.addScalar(typeToString(port.typeInfo.type)));
    if (port.typeInfo.subtype != 0) {
        document.set(typeMap, "subtype", signedToNode(document, port.typeInfo.subtype));
    }
    if (port.typeInfo.minimumValue) {
        document.set(typeMap, "min", valueToNode(document, *port.typeInfo.minimumValue));
    }
    if (port.typeInfo.maximumValue) {
        document.set(typeMap, "max", valueToNode(document, *port.typeInfo.maximumValue));
    }
    if (port.typeInfo.autoSentinelValue) {
        document.set(typeMap, "auto", valueToNode(document, *port.typeInfo.autoSentinelValue));
    }
    document.set(map, "typeInfo", typeMap);
    if (!outgoing.empty()) {
        NodeIndex connections = document.addSequence();
        for (const Connection& connection : outgoing) {
            NodeIndex c = document.addMap();
            document.set(c, "fromPatch", unsignedToNode(document, connection.fromPatch));
            document.set(c, "fromPort", unsignedToNode(document, connection.fromPort));
            document.set(c, "toPatch", unsignedToNode(document, connection.toPatch));
            document.set(c, "toPort", unsignedToNode(document, connection.toPort));
            document.append(connections, c);
        }
        document.set(map, "outgoing_connections", connections);
    }
    document.set(map, "defaultValue", valueToNode(document, port.defaultValue));
    // Bit for bit: a stored -0.0 over a default 0.0 is a value of its own (it changes an Arctangent).
    if (storedValue != nullptr && !storedValue->isIdenticalTo(port.defaultValue)) {
        document.set(map, "value", valueToNode(document, *storedValue));
    }
    if (!port.editorData.empty()) {
        document.set(map, "editorData", unstructuredToNode(document, Unstructured(port.editorData)));
    }
    NodeIndex entry = document.addMap();
    document.set(entry, "port", map);
    return entry;
}

Port nodeToPort(YamlNode portMap) {
    Port port;
    std::optional<Value> defaultValue;
    visitEntries(portMap, "a port that is a list", [&](std::string_view key, YamlNode value) {
        if (key == "id") {
            port.identifier = nodeToUnsigned(value).value_or(0);
        } else if (key == "name") {
            port.name = std::string(nodeToText(value).value_or(std::string_view()));
        } else if (key == "tag") {
            port.tag = nodeToUnsigned(value).value_or(0);
        } else if (key == "typeInfo") {
            port.typeInfo = readTypeInfo(value);
        } else if (key == "defaultValue") {
            defaultValue = nodeToValue(value);
        } else if (key == "editorData") {
            port.editorData = value.isMap() ? unstructuredMapFromNode(value) : Unstructured::Map();
        }
    });
    // The default of the type alone: a colour port without a stored default gets four zeros.
    port.defaultValue = defaultValue ? std::move(*defaultValue) : Value::defaultValue(port.typeInfo.type);
    return port;
}

Connection nodeToConnection(YamlNode node) {
    if (node.isScalar()) {
        throwShape("a connection that is a single value", node);
    }
    ConnectionBuilder builder;
    auto field = [&](const char* key) {
        auto number = nodeToUnsigned(node[key]);
        if (!number) {
            throw YamlReadError(std::string("a connection without a valid \"") + key + "\" (line " +
                                std::to_string(node.line()) + ")");
        }
        return *number;
    };
    builder.fromPatch = field("fromPatch");
    builder.fromPort = field("fromPort");
    builder.toPatch = field("toPatch");
    builder.toPort = field("toPort");
    return builder.build();
}

Unstructured::Map legacyUpgradePortEditorData(std::uint64_t tag, const Unstructured::Map& editorData,
                                              const PortTagSet& hiddenTags,
                                              const PortTagSet& hiddenValueTags) {
    Unstructured::Map upgraded = editorData;
    if (hiddenTags.count(tag) != 0) {
        upgraded.insert_or_assign("hidden", Unstructured(1LL));
    }
    if (hiddenValueTags.count(tag) != 0) {
        upgraded.insert_or_assign("hiddenValue", Unstructured(1LL));
    }
    return upgraded;
}

} // namespace kelvo::engine
