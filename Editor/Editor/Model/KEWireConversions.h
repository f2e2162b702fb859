// Conversions between the editor's immutable model and the engine's plain records: value types, type
// information, values, and whole patch trees with their ports, connections, layer trees and editor data.
// Everything that crosses to the engine or onto the clipboard goes through here.
//
// Value types are renumbered by table; subtypes travel only in type information, never in a value; media
// values cross as their resource opaque alone. Editor data travels as its stored dictionary form. Every
// function is pure and may run on any thread.

#pragma once

#include "Model/KEValueType.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kelvo::engine {
class Value;
struct Connection;
struct ModelLayer;
struct Patch;
struct Port;
struct TypeInfo;
} // namespace kelvo::engine

class KEConnectionModel;
class KELayerHierarchyModel;
class KEPatchModel;
class KEPortModel;
class KETypeInfo;
class KEValue;
using KELayerHierarchyModelRef = std::shared_ptr<const KELayerHierarchyModel>;
using KEPatchModelRef = std::shared_ptr<const KEPatchModel>;
using KEPortModelRef = std::shared_ptr<const KEPortModel>;
using KETypeInfoRef = std::shared_ptr<const KETypeInfo>;
using KEValueRef = std::shared_ptr<const KEValue>;

namespace kelvo {

// The engine's number of an editor value type and back; 255 for a number above 13.
std::uint8_t wireTypeFromKEValueType(KEValueType type);
KEValueType KEValueTypeFromWireType(std::uint8_t type);

// Type information both ways; no type information converts to a plain float without bounds.
engine::TypeInfo wireTypeInfoFromKETypeInfo(const KETypeInfo* typeInfo);
KETypeInfoRef KETypeInfoFromWireTypeInfo(const engine::TypeInfo& typeInfo);

// A value both ways (KEValue::wireValue, KEValue::valueWithWireValue); no value converts to float 0.0.
engine::Value wireValueFromKEValue(const KEValue* value);

// Whole trees. The reverse direction recomputes the patch type (layer for builtins 7000 to 7010), reads an
// empty name as none (so a patch's becomes "Untitled"), and reads empty editor data as the default editor
// data.
engine::Patch wirePatchFromPatchModel(const KEPatchModel& patch);
KEPatchModelRef patchModelFromWirePatch(const engine::Patch& patch);
engine::Port wirePortFromPortModel(const KEPortModel& port);
KEPortModelRef portModelFromWirePort(const engine::Port& port);
engine::Connection wireConnectionFromConnectionModel(const KEConnectionModel& connection);
KEConnectionModel connectionModelFromWireConnection(const engine::Connection& connection);
// No tree converts to the root node: identifier 0, no sublayers, no masked layers.
engine::ModelLayer wireModelLayerHierarchyFromLayerHierarchyModel(const KELayerHierarchyModel* tree);
KELayerHierarchyModelRef layerHierarchyModelFromWireEditorLayerHierarchy(const engine::ModelLayer& tree);

// None for the empty text.
std::optional<std::string> stringFromWireString(const std::string& text);

} // namespace kelvo
