#include "Base/patch.h"

#include "Base/type_names.h"

#include <ostream>
#include <utility>
#include <vector>

namespace kelvo::engine {

namespace {

// The very same list is equal without looking inside: this is what keeps comparing a new root with the
// previous one proportional to the rebuilt part of the tree.
template <class T> bool listsEqual(const Array<T>& a, const Array<T>& b) {
    if (a.sharesListWith(b)) {
        return true;
    }
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

void writeLayer(std::ostream& stream, const ModelLayer& layer, std::size_t depth) {
    for (std::size_t i = 0; i < depth; ++i) {
        stream << '-';
    }
    stream << layer.identifier << std::endl;
    for (const ModelLayer& sublayer : layer.sublayers) {
        writeLayer(stream, sublayer, depth + 1);
    }
}

// The evaluation copies of a list's elements, each built in its place in the new list: a large tree is
// copied once per frame whose root changed, and a temporary per element would be moved and destroyed.
template <class Copy, class T> MutableArray<Copy> copiesOf(const Array<T>& list) {
    std::vector<Copy> copies;
    copies.reserve(list.size());
    for (const T& element : list) {
        copies.emplace_back(element);
    }
    return MutableArray<Copy>(std::move(copies));
}

} // namespace

EvalPort::EvalPort(const Port& port)
    : identifier(port.identifier), tag(port.tag), readsFrom(nullptr), readsFromBackwardsEdge(false),
      typeInfo(port.typeInfo), values(1, port.defaultValue), name(port.name) {}

EvalPatch::EvalPatch(const Patch& patch)
    : identifier(patch.identifier), builtin(patch.builtin), inputs(copiesOf<EvalPort>(patch.inputs)),
      outputs(copiesOf<EvalPort>(patch.outputs)), name(patch.name),
      subpatches(copiesOf<EvalPatch>(patch.subpatches)), layerHierarchy(patch.layerHierarchy),
      hasInputCount(patch.editorData.count("inputCount") != 0),
      hasOutputCount(patch.editorData.count("outputCount") != 0) {}

EvalPatch toEvalPatch(const Patch& patch) {
    return EvalPatch(patch);
}

EvalPort toEvalPort(const Port& port) {
    return EvalPort(port);
}

bool operator==(const TypeInfo& a, const TypeInfo& b) {
    return a.type == b.type && a.subtype == b.subtype && a.minimumValue == b.minimumValue &&
           a.maximumValue == b.maximumValue && a.autoSentinelValue == b.autoSentinelValue;
}

bool operator==(const ModelLayer& a, const ModelLayer& b) {
    // std::vector's == compares lengths, then elements in order with this operator.
    return a.identifier == b.identifier && a.sublayers == b.sublayers && a.maskedLayers == b.maskedLayers;
}

bool operator==(const Port& a, const Port& b) {
    // std::map's == compares sizes, then the entries in key order, keys first.
    return a.identifier == b.identifier && a.tag == b.tag && a.name == b.name && a.typeInfo == b.typeInfo &&
           a.defaultValue == b.defaultValue && a.editorData == b.editorData;
}

bool operator==(const Patch& a, const Patch& b) {
    return a.identifier == b.identifier && a.prototype == b.prototype && a.builtin == b.builtin &&
           a.name == b.name && listsEqual(a.inputs, b.inputs) && listsEqual(a.outputs, b.outputs) &&
           listsEqual(a.subpatches, b.subpatches) && a.layerHierarchy == b.layerHierarchy &&
           listsEqual(a.connections, b.connections) && a.editorData == b.editorData;
}

std::ostream& operator<<(std::ostream& stream, const Connection& connection) {
    return stream << "[connection:" << connection.fromPort << "->" << connection.toPort << "]";
}

std::ostream& operator<<(std::ostream& stream, const TypeInfo& typeInfo) {
    return stream << "[type: " << typeToString(typeInfo.type) << "]";
}

std::ostream& operator<<(std::ostream& stream, const Port& port) {
    return stream << "[" << port.name << ":" << port.identifier << " tag: " << port.tag
                  << " typeInfo: " << port.typeInfo << " defaultValue: " << port.defaultValue << "]";
}

std::ostream& operator<<(std::ostream& stream, const ModelLayer& layer) {
    writeLayer(stream, layer, 0);
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const Patch& patch) {
    // The header line is continued by the first port and gets its closing bracket only without ports.
    stream << "[patch:" << patch.identifier << " name: " << patch.name << " builtin: " << patch.builtin;
    for (const Port& port : patch.inputs) {
        stream << "  " << port << std::endl;
    }
    for (const Port& port : patch.outputs) {
        stream << "  " << port << std::endl;
    }
    if (patch.inputs.empty() && patch.outputs.empty()) {
        stream << "]";
    }
    for (const Patch& subpatch : patch.subpatches) {
        stream << subpatch << std::endl;
    }
    for (const Connection& connection : patch.connections) {
        stream << connection << std::endl;
    }
    return stream;
}

} // namespace kelvo::engine
