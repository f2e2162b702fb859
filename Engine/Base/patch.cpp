#include "Base/patch.h"

#include "Base/type_names.h"

#include <memory>
#include <ostream>
#include <string>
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

} // namespace

EvalPort::EvalPort(const Port& port)
    : identifier(port.identifier), tag(port.tag), readsFrom(nullptr), readsFromBackwardsEdge(false),
      typeInfo(port.typeInfo), values(port.defaultValue), name(port.name) {}

// Builds the evaluation copy of one tree with few allocations: every port of the tree lives in one block,
// sized by a first pass, and each patch's port lists are ranges of it; empty lists are ranges of no
// elements, told apart by a byte of their own in the block. A group's children are built in place in one
// vector. A large tree is copied once per frame whose root changed, so this is a first frame's cost.
class EvalTreeBuilder {
  public:
    explicit EvalTreeBuilder(const Patch& root) {
        std::size_t ports = 0;
        std::size_t emptyLists = 0;
        count(root, ports, emptyLists);
        block_ = std::make_shared<Block>();
        block_->ports.reserve(ports);
        block_->emptyLists = std::make_unique<unsigned char[]>(emptyLists);
        emptyListsLeft_ = emptyLists;
    }

    // The copy of `patch`'s fields and lists into `copy`.
    void fill(EvalPatch& copy, const Patch& patch) {
        copy.identifier = patch.identifier;
        copy.builtin = patch.builtin;
        copy.inputs = ports(patch.inputs);
        copy.outputs = ports(patch.outputs);
        copy.name = patch.name;
        copy.subpatches = subpatches(patch.subpatches);
        // `copy` is new: its layer tree is empty, and most patches have none to copy.
        copy.layerHierarchy.identifier = patch.layerHierarchy.identifier;
        if (!patch.layerHierarchy.sublayers.empty() || !patch.layerHierarchy.maskedLayers.empty()) {
            copy.layerHierarchy = patch.layerHierarchy;
        }
        copy.hasInputCount = patch.editorData.count(inputCount_) != 0;
        copy.hasOutputCount = patch.editorData.count(outputCount_) != 0;
    }

  private:
    struct Block {
        std::vector<EvalPort> ports; // reserved once: never reallocates
        std::unique_ptr<unsigned char[]> emptyLists;
    };

    static void count(const Patch& patch, std::size_t& ports, std::size_t& emptyLists) {
        ports += patch.inputs.size() + patch.outputs.size();
        emptyLists += (patch.inputs.empty() ? 1 : 0) + (patch.outputs.empty() ? 1 : 0) +
                      (patch.subpatches.empty() ? 1 : 0);
        for (const Patch& subpatch : patch.subpatches) {
            count(subpatch, ports, emptyLists);
        }
    }

    template <class T> MutableArray<T> emptyList() {
        // The first pass counted every empty list.
        --emptyListsLeft_;
        return MutableArray<T>(block_, nullptr, 0, &block_->emptyLists[emptyListsLeft_]);
    }

    MutableArray<EvalPort> ports(const Array<Port>& list) {
        if (list.empty()) {
            return emptyList<EvalPort>();
        }
        std::vector<EvalPort>& all = block_->ports;
        const std::size_t first = all.size();
        for (const Port& port : list) {
            all.emplace_back(port);
        }
        EvalPort* begin = all.data() + first;
        return MutableArray<EvalPort>(block_, begin, list.size(), begin);
    }

    MutableArray<EvalPatch> subpatches(const Array<Patch>& list) {
        if (list.empty()) {
            return emptyList<EvalPatch>();
        }
        std::vector<EvalPatch> copies;
        copies.reserve(list.size());
        for (const Patch& subpatch : list) {
            copies.push_back(EvalPatch(subpatch, *this));
        }
        return MutableArray<EvalPatch>(std::move(copies));
    }

    std::shared_ptr<Block> block_;
    std::size_t emptyListsLeft_ = 0;
    // The editor data keys, made once rather than for every patch.
    const std::string inputCount_{"inputCount"};
    const std::string outputCount_{"outputCount"};
};

EvalPatch::EvalPatch(const Patch& patch) {
    EvalTreeBuilder builder(patch);
    builder.fill(*this, patch);
}

// The lists are filled at once, so the default ones (an allocation each) are not made first.
EvalPatch::EvalPatch(const Patch& patch, EvalTreeBuilder& builder)
    : inputs(nullptr, nullptr, 0, nullptr), outputs(nullptr, nullptr, 0, nullptr),
      subpatches(nullptr, nullptr, 0, nullptr) {
    builder.fill(*this, patch);
}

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
