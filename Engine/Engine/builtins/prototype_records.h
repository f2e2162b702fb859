// Small makers of prototype records for the number, animation and text patch families: a port with its
// tag, name, type and default, a record with its ports, and the library information of a record's editor
// data. They keep each family's record tables short and alike; what a record holds is the family's.

#pragma once

#include "Engine/editor_data.h"

#include "Base/patch.h"
#include "Base/unstructured.h"
#include "Base/value.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {

// Id 0, no bounds, no editor data.
inline Port prototypePort(std::uint64_t tag, std::string name, Type type, std::uint8_t subtype,
                          Value defaultValue) {
    Port port;
    port.tag = tag;
    port.name = std::move(name);
    port.typeInfo.type = type;
    port.typeInfo.subtype = subtype;
    port.defaultValue = std::move(defaultValue);
    return port;
}

// Float ports of one subtype, defaulting to 0, with the given names and consecutive tags from `firstTag`.
inline std::vector<Port> numberPorts(std::uint64_t firstTag, std::vector<std::string> names,
                                     std::uint8_t subtype) {
    std::vector<Port> ports;
    std::uint64_t tag = firstTag;
    for (std::string& name : names) {
        ports.push_back(prototypePort(tag++, std::move(name), TypeFloat, subtype, Value(0.0)));
    }
    return ports;
}

// An int port of the enumeration subtype whose value is an index into `options`, the names the editor
// offers for it.
inline Port enumPort(std::uint64_t tag, std::string name, long long defaultIndex,
                     std::vector<std::string> options) {
    constexpr std::uint8_t kSubtypeEnumeration = 2;
    Port port = prototypePort(tag, std::move(name), TypeInt, kSubtypeEnumeration, Value(defaultIndex));
    PortEditorData editorData;
    editorData.enumOptions = std::move(options);
    port.editorData = static_cast<Unstructured::Map>(editorData);
    return port;
}

// A port shown without a value editor that is its patch's variant port: the one whose type and subtype
// tell apart the prototypes sharing a prototype identifier.
inline Port variantPort(std::uint64_t tag, std::string name, Type type, std::uint8_t subtype,
                        Value defaultValue) {
    Port port = prototypePort(tag, std::move(name), type, subtype, std::move(defaultValue));
    PortEditorData editorData;
    editorData.hiddenValue = true;
    editorData.isVariant = true;
    port.editorData = static_cast<Unstructured::Map>(editorData);
    return port;
}

// Id, builtin and prototype identifier left for the registry to fill.
inline Patch prototypeRecord(std::string name, std::vector<Port> inputs, std::vector<Port> outputs,
                             Unstructured::Map editorData = {}) {
    Patch patch;
    patch.name = std::move(name);
    patch.inputs = Array<Port>(std::move(inputs));
    patch.outputs = Array<Port>(std::move(outputs));
    patch.editorData = std::move(editorData);
    return patch;
}

// The editor data of a record with library information and nothing else.
inline Unstructured::Map libraryEditorData(std::vector<std::string> aliases, std::vector<std::string> hotkeys,
                                           std::vector<std::string> tags) {
    PatchEditorData editorData;
    editorData.libraryInfo = {std::move(aliases), std::move(hotkeys), std::move(tags)};
    return static_cast<Unstructured::Map>(editorData);
}

} // namespace kelvo::engine
