// A graph of Add nodes for the graph benchmarks: each node reads the one before it.

#pragma once

#include "Model/KEConnectionModel.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"
#include "Model/KETypeInfo.h"
#include "Model/KEValue.h"

#include <cstdint>
#include <string>
#include <utility>

namespace kelvo::bench {

inline KEPortModelRef addChainFloatPort(std::uint64_t identifier, const char* name) {
    return KEPortModel::modelWithName(name, identifier, 0, KETypeInfo::typeInfoWithType(KEValueType::Float),
                                      KEValue::defaultValueWithType(KEValueType::Float, 0), nullptr);
}

// The ports of node `node` (from 1): its inputs 0 and 1, and its output.
inline std::uint64_t addChainInput(int node, int index) {
    return static_cast<std::uint64_t>(node) * 10 + 1 + static_cast<std::uint64_t>(index);
}
inline std::uint64_t addChainOutput(int node) {
    return static_cast<std::uint64_t>(node) * 10 + 5;
}

// `count` nodes of two inputs and one output; `placed` puts them in rows of `columns`, else they have no
// editor data and lie on the origin. Nodes 3 to 2 + `alsoReadingTwoBefore` read the node two before too.
inline KEPatchModelRef addChain(int count, int columns, bool placed, int alsoReadingTwoBefore = 0) {
    KEPatchList nodes;
    KEConnectionList connections;
    const auto wire = [&connections](int from, int to, int input) {
        connections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
            addChainOutput(from), static_cast<std::uint64_t>(from), addChainInput(to, input),
            static_cast<std::uint64_t>(to)));
    };
    for (int i = 1; i <= count; ++i) {
        const double x = static_cast<double>((i - 1) % columns) * 30;
        const double y = static_cast<double>((i - 1) / columns) * 8;
        nodes.push_back(KEPatchModel::modelWithIdentifier(
            static_cast<std::uint64_t>(i), 1000, "builtin.math.add", KEPatchType::Patch, std::string("Add"),
            {addChainFloatPort(addChainInput(i, 0), "First"), addChainFloatPort(addChainInput(i, 1), "Second")},
            {addChainFloatPort(addChainOutput(i), "Sum")}, {}, nullptr, {},
            placed ? KEPatchEditorData::editorDataWithPosition({x, y}) : nullptr));
        if (i > 1) {
            wire(i - 1, i, 0);
        }
        if (i > 2 && i <= 2 + alsoReadingTwoBefore) {
            wire(i - 2, i, 1);
        }
    }
    return KEPatchModel::modelWithIdentifier(100000, 0, "", KEPatchType::Patch, std::string("Root"), {}, {},
                                             std::move(nodes), nullptr, std::move(connections), nullptr);
}

} // namespace kelvo::bench
