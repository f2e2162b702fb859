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
