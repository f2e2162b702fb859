// Patches for the graph view's tests: nodes with float ports at grid positions, and wires between them.

#pragma once

#include "Model/KEConnectionModel.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortEditorData.h"

#include <string>
#include <vector>

namespace kegraphtest {

inline KEPortModelRef floatPort(std::uint64_t identifier, std::string name, bool hidden = false) {
    return KEPortModel::modelWithName(std::move(name), identifier, 0, KETypeInfo::typeInfoWithType(KEValueType::Float),
                                      KEValue::defaultValueWithType(KEValueType::Float, 0),
                                      hidden ? KEPortEditorData::hidePort() : nullptr);
}

// A node `identifier` at cell `position` with inputs identifier*10+1.. and outputs identifier*10+5...
inline KEPatchModelRef makeNode(std::uint64_t identifier, KEPoint position, int inputs = 2, int outputs = 1,
                            std::string name = "", std::string prototype = "builtin.math.add") {
    KEPortList in;
    KEPortList out;
    for (int i = 0; i < inputs; ++i) {
        in.push_back(floatPort(identifier * 10 + 1 + static_cast<std::uint64_t>(i), "In " + std::to_string(i)));
    }
    for (int i = 0; i < outputs; ++i) {
        out.push_back(floatPort(identifier * 10 + 5 + static_cast<std::uint64_t>(i), "Out " + std::to_string(i)));
    }
    return KEPatchModel::modelWithIdentifier(identifier, 1000, std::move(prototype), KEPatchType::Patch,
                                             name.empty() ? "Node " + std::to_string(identifier) : name, in, out,
                                             {}, nullptr, {}, KEPatchEditorData::editorDataWithPosition(position));
}

inline KEPatchModelRef group(KEPatchList subpatches, KEConnectionList connections = {}) {
    return KEPatchModel::modelWithIdentifier(1, 0, "", KEPatchType::Patch, std::string("Root"), {}, {},
                                             std::move(subpatches), nullptr, std::move(connections),
                                             KEPatchEditorData::editorDataWithPosition({0, 0}));
}

// The first output of `from` to the first input of `to`.
inline KEConnectionModel wire(std::uint64_t from, std::uint64_t to) {
    return KEConnectionModel::modelWithFromPortIdentifier(from * 10 + 5, from, to * 10 + 1, to);
}

} // namespace kegraphtest
