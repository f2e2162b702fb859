// Patch trees between the editor model and the engine's records, field by field.

#include "Model/KEWireConversions.h"

#include "Model/KEPatchModel.h"

#include "Base/patch.h"

#include <utility>

namespace engine = kelvo::engine;

namespace {

// Layer patch kinds: builtins 7000 to 7010.
constexpr std::uint64_t kFirstLayerBuiltin = 7000;
constexpr std::uint64_t kLastLayerBuiltin = 7010;

// The stored dictionary form of editor data as the engine's map (an empty map for anything but a map).
engine::Unstructured::Map editorDataMap(const engine::Unstructured& dictionary) {
    const engine::Unstructured::Map* map = dictionary.mapPtr();
    return map ? *map : engine::Unstructured::Map{};
}

// The engine's map as the dictionary the editor data readers take: none (undefined) when it is empty.
engine::Unstructured editorDataFromWire(const engine::Unstructured::Map& map) {
    return map.empty() ? engine::Unstructured() : engine::Unstructured(map);
}

template <class Record, class Model, class Convert>
engine::Array<Record> wireList(const std::vector<Model>& list, Convert convert) {
    std::vector<Record> records;
    records.reserve(list.size());
    for (const Model& element : list) {
        records.push_back(convert(element));
    }
    return engine::Array<Record>(std::move(records));
}

template <class Model, class Record, class Convert>
std::vector<Model> modelList(const engine::Array<Record>& list, Convert convert) {
    std::vector<Model> models;
    models.reserve(list.size());
    for (const Record& element : list) {
        models.push_back(convert(element));
    }
    return models;
}

} // namespace

std::optional<std::string> kelvo::stringFromWireString(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

engine::Connection kelvo::wireConnectionFromConnectionModel(const KEConnectionModel& connection) {
    return {connection.fromPatch(), connection.fromPort(), connection.toPatch(), connection.toPort()};
}

KEConnectionModel kelvo::connectionModelFromWireConnection(const engine::Connection& connection) {
    return KEConnectionModel::modelWithFromPortIdentifier(connection.fromPort, connection.fromPatch,
                                                          connection.toPort, connection.toPatch);
}

engine::ModelLayer kelvo::wireModelLayerHierarchyFromLayerHierarchyModel(const KELayerHierarchyModel* tree) {
    engine::ModelLayer layer;
    if (!tree) {
        return layer;
    }
    layer.identifier = tree->identifier();
    layer.sublayers.reserve(tree->sublayers().size());
    for (const KELayerHierarchyModelRef& sublayer : tree->sublayers()) {
        layer.sublayers.push_back(wireModelLayerHierarchyFromLayerHierarchyModel(sublayer.get()));
    }
    layer.maskedLayers.reserve(tree->maskedLayers().size());
    for (const KELayerHierarchyModelRef& masked : tree->maskedLayers()) {
        layer.maskedLayers.push_back(wireModelLayerHierarchyFromLayerHierarchyModel(masked.get()));
    }
    return layer;
}

KELayerHierarchyModelRef
kelvo::layerHierarchyModelFromWireEditorLayerHierarchy(const engine::ModelLayer& tree) {
    KELayerHierarchyList sublayers;
    sublayers.reserve(tree.sublayers.size());
    for (const engine::ModelLayer& sublayer : tree.sublayers) {
        sublayers.push_back(layerHierarchyModelFromWireEditorLayerHierarchy(sublayer));
    }
    KELayerHierarchyList masked;
    masked.reserve(tree.maskedLayers.size());
    for (const engine::ModelLayer& layer : tree.maskedLayers) {
        masked.push_back(layerHierarchyModelFromWireEditorLayerHierarchy(layer));
    }
    return KELayerHierarchyModel::modelWithIdentifier(tree.identifier, std::move(sublayers),
                                                      std::move(masked));
}

engine::Port kelvo::wirePortFromPortModel(const KEPortModel& port) {
    engine::Port wire;
    wire.name = port.name();
    wire.identifier = port.identifier();
    wire.typeInfo = wireTypeInfoFromKETypeInfo(port.typeInfo().get());
    wire.tag = port.tag();
    // Without a default value, the engine's default of the type (for subtype 0).
    wire.defaultValue = port.defaultValue() ? port.defaultValue()->wireValue()
                                            : engine::Value::defaultValue(wire.typeInfo.type);
    if (port.editorData()) {
        wire.editorData = editorDataMap(port.editorData()->dictionaryRepresentation());
    }
    return wire;
}

KEPortModelRef kelvo::portModelFromWirePort(const engine::Port& port) {
    KETypeInfoRef typeInfo = KETypeInfoFromWireTypeInfo(port.typeInfo);
    return KEPortModel::modelWithName(
        port.name, port.identifier, port.tag, std::move(typeInfo),
        KEValue::valueWithWireValue(port.defaultValue),
        KEPortEditorData::initWithDictionaryRepresentation(editorDataFromWire(port.editorData)));
}

engine::Patch kelvo::wirePatchFromPatchModel(const KEPatchModel& patch) {
    engine::Patch wire;
    wire.identifier = patch.identifier();
    wire.builtin = static_cast<engine::Builtin>(patch.builtin()); // the low 16 bits
    wire.prototype = patch.prototype();
    wire.layerHierarchy = wireModelLayerHierarchyFromLayerHierarchyModel(patch.layerHierarchy().get());
    wire.name = patch.name();
    wire.inputs = wireList<engine::Port>(
        patch.inputs(), [](const KEPortModelRef& port) { return wirePortFromPortModel(*port); });
    wire.outputs = wireList<engine::Port>(
        patch.outputs(), [](const KEPortModelRef& port) { return wirePortFromPortModel(*port); });
    if (patch.editorData()) {
        wire.editorData = editorDataMap(patch.editorData()->dictionaryRepresentation());
    }
    wire.connections = wireList<engine::Connection>(patch.connections(), wireConnectionFromConnectionModel);
    wire.subpatches = wireList<engine::Patch>(patch.subpatches(), [](const KEPatchModelRef& subpatch) {
        return wirePatchFromPatchModel(*subpatch);
    });
    return wire;
}

KEPatchModelRef kelvo::patchModelFromWirePatch(const engine::Patch& patch) {
    KEPortList inputs = modelList<KEPortModelRef>(patch.inputs, portModelFromWirePort);
    KEPortList outputs = modelList<KEPortModelRef>(patch.outputs, portModelFromWirePort);
    KEPatchList subpatches = modelList<KEPatchModelRef>(patch.subpatches, patchModelFromWirePatch);
    KEConnectionList connections =
        modelList<KEConnectionModel>(patch.connections, connectionModelFromWireConnection);
    KELayerHierarchyModelRef layerHierarchy =
        layerHierarchyModelFromWireEditorLayerHierarchy(patch.layerHierarchy);
    KEPatchEditorDataRef editorData =
        KEPatchEditorData::initWithDictionaryRepresentation(editorDataFromWire(patch.editorData));
    const bool isLayer = patch.builtin >= kFirstLayerBuiltin && patch.builtin <= kLastLayerBuiltin;
    return KEPatchModel::modelWithIdentifier(
        patch.identifier, patch.builtin, patch.prototype, isLayer ? KEPatchType::Layer : KEPatchType::Patch,
        stringFromWireString(patch.name), std::move(inputs), std::move(outputs), std::move(subpatches),
        std::move(layerHierarchy), std::move(connections), std::move(editorData));
}
