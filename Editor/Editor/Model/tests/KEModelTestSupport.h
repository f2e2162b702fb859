// Small builders for model tests: ports and patches from designated initializers.

#pragma once

#include "Model/KEPatchModel.h"

#include <optional>
#include <string>

namespace kemodeltest {

struct PortSpec {
    std::uint64_t identifier = 0;
    KEValueType type = KEValueType::Float;
    KEValueSubtype subtype = 0;
    std::uint64_t tag = 0;
    std::string name{};
    KEPortEditorDataRef editorData{};
    KEValueRef defaultValue{};
};

inline KEPortModelRef makePort(PortSpec spec) {
    return KEPortModel::modelWithName(spec.name, spec.identifier, spec.tag,
                                      KETypeInfo::typeInfoWithType(spec.type, spec.subtype), spec.defaultValue,
                                      spec.editorData);
}

inline KEPortModelRef hiddenPort(std::uint64_t identifier, KEValueType type = KEValueType::Float) {
    return makePort({.identifier = identifier, .type = type, .editorData = KEPortEditorData::hidePort()});
}

struct PatchSpec {
    std::uint64_t identifier = 0;
    std::string prototype{};
    KEPatchType type = KEPatchType::Patch;
    std::optional<std::string> name = std::string();
    KEPortList inputs{};
    KEPortList outputs{};
    KEPatchList subpatches{};
    KEConnectionList connections{};
    KELayerHierarchyModelRef layerHierarchy{};
    KEPatchEditorDataRef editorData{};
    std::uint64_t builtin = 0;
};

inline KEPatchModelRef makePatch(PatchSpec spec) {
    return KEPatchModel::modelWithIdentifier(spec.identifier, spec.builtin, spec.prototype, spec.type, spec.name,
                                             spec.inputs, spec.outputs, spec.subpatches, spec.layerHierarchy,
                                             spec.connections, spec.editorData);
}

// A connection from port `fromPort` of `fromPatch` to port `toPort` of `toPatch`.
inline KEConnectionModel connect(std::uint64_t fromPatch, std::uint64_t fromPort, std::uint64_t toPatch,
                                 std::uint64_t toPort) {
    return KEConnectionModel::modelWithFromPortIdentifier(fromPort, fromPatch, toPort, toPatch);
}

inline KELayerHierarchyModelRef layer(std::uint64_t identifier, KELayerHierarchyList sublayers = {},
                                      KELayerHierarchyList masked = {}) {
    return KELayerHierarchyModel::modelWithIdentifier(identifier, std::move(sublayers), std::move(masked));
}

inline KEPatchEditorDataRef editorDataWith(std::uint64_t layerId, KEPoint position = {}) {
    KEPatchEditorData::Fields fields;
    fields.layerId = layerId;
    fields.position = position;
    return KEPatchEditorData::editorDataWithFields(fields);
}

} // namespace kemodeltest
