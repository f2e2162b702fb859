// Small builders for model tests: ports and patches from designated initializers.

#pragma once

#include "Model/KEPatchModel.h"

#include <optional>
#include <string>

namespace kemodeltest {

struct PortFields {
    std::uint64_t identifier = 0;
    KEValueType type = KEValueType::Float;
    KEValueSubtype subtype = 0;
    std::uint64_t tag = 0;
    std::string name{};
    KEPortEditorDataRef editorData{};
    KEValueRef defaultValue{};
};

inline KEPortModelRef makePort(PortFields fields) {
    return KEPortModel::modelWithName(fields.name, fields.identifier, fields.tag,
                                      KETypeInfo::typeInfoWithType(fields.type, fields.subtype),
                                      fields.defaultValue, fields.editorData);
}

inline KEPortModelRef hiddenPort(std::uint64_t identifier, KEValueType type = KEValueType::Float) {
    return makePort({.identifier = identifier, .type = type, .editorData = KEPortEditorData::hidePort()});
}

struct PatchFields {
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

inline KEPatchModelRef makePatch(PatchFields fields) {
    return KEPatchModel::modelWithIdentifier(fields.identifier, fields.builtin, fields.prototype, fields.type,
                                             fields.name, fields.inputs, fields.outputs, fields.subpatches,
                                             fields.layerHierarchy, fields.connections, fields.editorData);
}

// A connection from port `fromPort` of `fromPatch` to port `toPort` of `toPatch`, arguments in the
// model's factory order.
inline KEConnectionModel connect(std::uint64_t fromPort, std::uint64_t fromPatch, std::uint64_t toPort,
                                 std::uint64_t toPatch) {
    return KEConnectionModel::modelWithFromPortIdentifier(fromPort, fromPatch, toPort, toPatch);
}

inline KELayerHierarchyModelRef layer(std::uint64_t identifier, KELayerHierarchyList sublayers = {},
                                      KELayerHierarchyList masked = {}) {
    return KELayerHierarchyModel::modelWithIdentifier(identifier, std::move(sublayers), std::move(masked));
}

// The identifiers of the patches, in order.
inline KEIdentifierList identifiersOf(const KEPatchList& patches) {
    KEIdentifierList identifiers;
    for (const KEPatchModelRef& patch : patches) {
        identifiers.push_back(patch->identifier());
    }
    return identifiers;
}

inline KEPatchEditorDataRef editorDataWith(std::uint64_t layerId, KEPoint position = {}) {
    KEPatchEditorData::Fields fields;
    fields.layerId = layerId;
    fields.position = position;
    return KEPatchEditorData::editorDataWithFields(fields);
}

} // namespace kemodeltest
