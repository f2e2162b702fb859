// The patch graph records: `Patch` (a node of the graph, a group when it has children), `Port`,
// `Connection` and `ModelLayer` (a node of a patch's layer tree), plus the evaluation copies `EvalPatch` and
// `EvalPort` that the evaluator links and walks every frame.
//
// The records are plain values whose lists are shared and never changed: a changed graph is a new root that
// shares every unchanged subtree's lists with the old one. That sharing is what keeps copying a patch cheap
// and comparing the root with last frame's root cheap: equality does not descend into a list both sides
// share. The evaluation copies hold `MutableArray`s instead, because the port map sets the `readsFrom` links
// in place; those links point into the lists, which therefore never reallocate.
//
// Equality, the record text and evaluation copies recurse once per level of nesting (patches inside
// patches, layers inside layers). Code that builds records from outside input must refuse nesting deeper
// than kPatchMaxDepth, the depth these operations are made and tested for.

#pragma once

#include "Base/array.h"
#include "Base/unstructured.h"
#include "Base/value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace kelvo::engine {

// The builtin patch kind, which selects the prototype that evaluates a patch.
using Builtin = std::uint16_t;

// Deepest nesting of subpatches, and of sublayers and masked layers, that records built from untrusted
// input may reach.
inline constexpr std::size_t kPatchMaxDepth = 512;

// Every field of the records below has an initializer, so designated initializers may leave any out.

// An edge from an output port of one patch to an input port of another. It is stored in the group whose
// children it joins; its from end may be the group itself (carrying one of the group's inputs inward).
struct Connection {
    std::uint64_t fromPatch = 0;
    std::uint64_t fromPort = 0;
    std::uint64_t toPatch = 0;
    std::uint64_t toPort = 0;

    // All four identifiers equal.
    bool operator==(const Connection&) const = default;
};

// The hash under which every unordered set of connections holds them; fixed because callers depend on it.
struct ConnectionHash {
    std::size_t operator()(const Connection& connection) const noexcept {
        constexpr std::uint64_t golden = 0x9e3779b9;
        std::uint64_t h = connection.fromPatch + golden;
        h ^= connection.fromPort + golden + (h << 6) + (h >> 2);
        h ^= connection.toPatch + golden + (h << 6) + (h >> 2);
        h ^= connection.toPort + golden + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

// A node of a patch's layer tree. `identifier` is the layer patch it stands for (0 at the root). The child
// lists are plain vectors, copied with the node.
struct ModelLayer {
    std::uint64_t identifier = 0;
    std::vector<ModelLayer> sublayers{};
    std::vector<ModelLayer> maskedLayers{};
};

struct Port {
    std::uint64_t identifier = 0; // unique in the graph
    std::uint64_t tag = 0;        // the port's number within its prototype: how code finds a port by role
    std::string name{};
    TypeInfo typeInfo{};
    Value defaultValue{};           // the value while nothing else provides one
    Unstructured::Map editorData{}; // editor-only metadata
};

struct Patch {
    std::uint64_t identifier = 0;
    Builtin builtin = 0;
    std::string prototype{};
    ModelLayer layerHierarchy{}; // the layer patches among the subpatches
    std::string name{};
    Array<Port> inputs{};
    Array<Port> outputs{};
    Unstructured::Map editorData{};  // "inputCount" and "outputCount" also matter to the evaluation copy
    Array<Connection> connections{}; // between the children, and between this patch's ports and its children
    Array<Patch> subpatches{};
};

// A port's own loop, read while nothing is stored for the port: nearly always exactly its default value,
// which is then held in place, so that a tree of ports costs no allocation per port. Any other loop is held
// in a vector. loop() gives the loop as a vector, built from the value held in place on first use and kept.
class PortLoop {
  public:
    PortLoop() = default; // empty
    explicit PortLoop(Value value) : single_(std::move(value)), inPlace_(true) {}
    // Holds `loop` (implicit, so that a loop can be assigned).
    PortLoop(std::vector<Value> loop) : many_(std::move(loop)) {}

    std::size_t size() const { return inPlace_ ? 1 : many_.size(); }
    bool empty() const { return size() == 0; }
    // Unchecked, like std::vector.
    const Value& operator[](std::size_t index) const { return inPlace_ ? single_ : many_[index]; }
    const Value* begin() const { return inPlace_ ? &single_ : many_.data(); }
    const Value* end() const { return begin() + size(); }
    const std::vector<Value>& loop() const {
        if (inPlace_ && many_.empty()) {
            many_.assign(1, single_);
        }
        return many_;
    }

  private:
    Value single_{};
    // The loop when not in place; otherwise empty, or the vector loop() built of single_.
    mutable std::vector<Value> many_{};
    bool inPlace_ = false;
};

// The evaluation copy of a Port. Lives inside its EvalPatch's lists; the port map sets `readsFrom` and
// `readsFromBackwardsEdge`. The current values of a port live in the execution state; `values` is only its
// own loop (its default value), read when nothing is stored for the port.
struct EvalPort {
    EvalPort() = default;
    // readsFrom null, flag false, values holding exactly the port's default value.
    explicit EvalPort(const Port& port);

    std::uint64_t identifier = 0;
    std::uint64_t tag = 0;
    // The dense number of this port's id in the last port map built over the tree (kNoSlot before any).
    // Only a hint: a port shared by trees whose maps number it differently holds the last one, so users
    // check it against the id they index by.
    static constexpr std::uint32_t kNoSlot = UINT32_MAX;
    std::uint32_t slot = kNoSlot;
    EvalPort* readsFrom = nullptr;       // not owning; points into the lists of the same tree
    bool readsFromBackwardsEdge = false; // the read runs through a connection that closes a cycle
    TypeInfo typeInfo{};
    PortLoop values{};
    std::string name{};
};

class EvalTreeBuilder;

// The evaluation copy of a Patch tree: no prototype, editor data or connections (the evaluator reads those
// from the Patch). Copies share the three lists, so they see the same ports and children.
struct EvalPatch {
    EvalPatch() = default;
    // Builds the whole subtree. Its ports, and its leaves' empty lists, are ranges of one block shared by the
    // tree; each group's children are one list.
    explicit EvalPatch(const Patch& patch);

    std::uint64_t identifier = 0;
    Builtin builtin = 0;
    MutableArray<EvalPort> inputs{};
    MutableArray<EvalPort> outputs{};
    std::string name{};
    MutableArray<EvalPatch> subpatches{};
    ModelLayer layerHierarchy{};
    bool hasInputCount = false;  // the patch's editorData has the key "inputCount", whatever its value
    bool hasOutputCount = false; // likewise "outputCount"

  private:
    friend class EvalTreeBuilder;
    EvalPatch(const Patch& patch, EvalTreeBuilder& builder);
};

EvalPatch toEvalPatch(const Patch& patch);
EvalPort toEvalPort(const Port& port);

// Deep equality. Doubles compare with == (NaN is unequal to itself), so a record holding a NaN can be
// unequal to itself. A Patch's lists compare equal at once when both sides share the very list.
bool operator==(const TypeInfo& a, const TypeInfo& b);
bool operator==(const ModelLayer& a, const ModelLayer& b);
bool operator==(const Port& a, const Port& b);
bool operator==(const Patch& a, const Patch& b);

// Text forms for logs.
std::ostream& operator<<(std::ostream& stream, const Connection& connection);
std::ostream& operator<<(std::ostream& stream, const TypeInfo& typeInfo);
std::ostream& operator<<(std::ostream& stream, const Port& port);
std::ostream& operator<<(std::ostream& stream, const ModelLayer& layer);
std::ostream& operator<<(std::ostream& stream, const Patch& patch);

} // namespace kelvo::engine

// Unordered containers of connections use the fixed hash by default.
template <> struct std::hash<kelvo::engine::Connection> : kelvo::engine::ConnectionHash {};
