// The port map: every input and output port of one EvalPatch tree by port id, and the linking of each
// port that receives a connection to the port whose values it reads.
//
// The map does not own the ports; the EvalPatch tree it was built over must outlive its use (the
// evaluator keeps a copy of the root it evaluated, whose shared lists keep the ports alive). Besides the
// lookup by id it numbers the ports densely in the order they were added (a patch's inputs, then its
// outputs, then its subpatches depth first), so per-port tables can be plain arrays indexed by slot.
//
// Linking (`recordReadsFromForPorts`) sets `readsFrom` and `readsFromBackwardsEdge` along the graph's
// connections, then shortens every input's link across the ports of group boundaries so that it reads
// directly from the port that produces its values. Documents are outside input: connections whose ends
// are not in the map are skipped, and every walk along links is bounded.

#pragma once

#include "Engine/evaluator/id_index.h"

#include "Base/graph_lookups.h"
#include "Base/patch.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvo::engine {

class PortMap {
  public:
    static constexpr std::uint32_t npos = IdIndex::npos;

    PortMap();

    // Adds the port under its id; a repeated id keeps the port added first. True when added. Either way
    // the port's `slot` becomes the slot of its id.
    bool add(EvalPort& port);

    // The port of that id, or null.
    EvalPort* find(std::uint64_t portId) const {
        const std::uint32_t slot = index_.find(portId);
        return slot == npos ? nullptr : ports_[slot];
    }
    bool contains(std::uint64_t portId) const { return index_.contains(portId); }

    // Dense numbering: slots run from 0 to size() - 1 in the order the ports were added.
    std::uint32_t slotOf(std::uint64_t portId) const { return index_.find(portId); }
    EvalPort* port(std::uint32_t slot) const { return ports_[slot]; }
    std::span<EvalPort* const> ports() const { return ports_; }

    std::size_t size() const { return ports_.size(); }
    bool empty() const { return ports_.empty(); }
    void reserve(std::size_t count);

  private:
    std::vector<EvalPort*> ports_;
    IdIndex index_;
};

// Calls `function` on every patch of the tree in pre-order (a patch before its subpatches, subpatches in
// list order), with an explicit stack. P is Patch or EvalPatch, const or not.
template <typename P, typename F> void forEachPatchPreOrder(P& root, F&& function) {
    std::vector<P*> stack{&root};
    while (!stack.empty()) {
        P* patch = stack.back();
        stack.pop_back();
        function(*patch);
        auto& subpatches = patch->subpatches;
        for (std::size_t i = subpatches.size(); i > 0; --i) {
            stack.push_back(&subpatches[i - 1]);
        }
    }
}

// The port map of the whole tree: each patch's inputs in order, then its outputs, then its subpatches'
// ports depth first.
PortMap createPortMap(EvalPatch& patch);

// Adds the ports of the patch and of its whole subtree, in the order of createPortMap.
void visit(EvalPatch& patch, PortMap& portMap);

// Links the ports of the tree built from `graph`: updateAllConnections, then traverseAncestors.
void recordReadsFromForPorts(const Patch& graph, const ConnectionSet& backwardsEdges, PortMap& portMap);

// First pass: for every connection of every patch (pre-order), the to-port reads from the from-port,
// through a backwards edge when the connection is one of `backwardsEdges`. A connection with an end that
// is not in the map is skipped.
void updateAllConnections(const Patch& graph, const ConnectionSet& backwardsEdges, PortMap& portMap);

// Second pass: every input port (pre-order, so a group's inputs before those inside it) is linked directly
// to the port that produces its values, skipping the ports of group boundaries, but never past a port whose
// own link is a backwards edge. A walk that meets a loop of links without a backwards edge (possible only
// in a broken document) stops after visiting every port once; the input then keeps its direct link and is
// treated as reading through a backwards edge.
void traverseAncestors(const Patch& graph, PortMap& portMap);

} // namespace kelvo::engine
