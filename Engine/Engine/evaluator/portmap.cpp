#include "Engine/evaluator/portmap.h"

#include <vector>

namespace kelvo::engine {
namespace {

// The port map starts with room for this many ports.
constexpr std::size_t kInitialPorts = 128;

// Calls `function` on every patch of the tree in pre-order (a patch before its subpatches, subpatches in
// list order), with an explicit stack.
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

} // namespace

PortMap::PortMap() {
    reserve(kInitialPorts);
}

void PortMap::reserve(std::size_t count) {
    ports_.reserve(count);
    index_.reserve(count);
}

bool PortMap::add(EvalPort& port) {
    const auto slot = static_cast<std::uint32_t>(ports_.size());
    const std::uint32_t held = index_.insert(port.identifier, slot);
    // A port whose id is already held shares that slot, as a lookup by its id would.
    port.slot = held;
    if (held != slot) {
        return false;
    }
    ports_.push_back(&port);
    return true;
}

PortMap createPortMap(EvalPatch& patch) {
    PortMap portMap;
    visit(patch, portMap);
    return portMap;
}

void visit(EvalPatch& patch, PortMap& portMap) {
    forEachPatchPreOrder(patch, [&](EvalPatch& each) {
        for (EvalPort& port : each.inputs) {
            portMap.add(port);
        }
        for (EvalPort& port : each.outputs) {
            portMap.add(port);
        }
    });
}

void recordReadsFromForPorts(const Patch& graph, const ConnectionSet& backwardsEdges, PortMap& portMap) {
    updateAllConnections(graph, backwardsEdges, portMap);
    traverseAncestors(graph, portMap);
}

void updateAllConnections(const Patch& graph, const ConnectionSet& backwardsEdges, PortMap& portMap) {
    forEachPatchPreOrder(graph, [&](const Patch& patch) {
        for (const Connection& connection : patch.connections) {
            EvalPort* from = portMap.find(connection.fromPort);
            EvalPort* to = portMap.find(connection.toPort);
            if (from == nullptr || to == nullptr) {
                continue;
            }
            to->readsFrom = from;
            to->readsFromBackwardsEdge = backwardsEdges.contains(connection);
        }
    });
}

void traverseAncestors(const Patch& graph, PortMap& portMap) {
    // A walk visits each port at most once unless the links loop without a backwards edge.
    const std::size_t maxSteps = portMap.size() + 1;
    forEachPatchPreOrder(graph, [&](const Patch& patch) {
        for (const Port& input : patch.inputs) {
            EvalPort* in = portMap.find(input.identifier);
            if (in == nullptr) {
                continue;
            }
            if (in->readsFrom == nullptr) {
                in->readsFromBackwardsEdge = false;
                continue;
            }
            EvalPort* current = in->readsFrom;
            EvalPort* target = nullptr;
            for (std::size_t step = 0; step < maxSteps; ++step) {
                EvalPort* next = current->readsFrom;
                if (next == nullptr) {
                    target = current;
                    break;
                }
                if (next->readsFrom == next || next->readsFromBackwardsEdge) {
                    target = next;
                    break;
                }
                current = next;
            }
            if (target == nullptr) {
                // The links loop without a backwards edge: keep the direct link and treat it as one.
                in->readsFromBackwardsEdge = true;
                continue;
            }
            in->readsFromBackwardsEdge = in->readsFromBackwardsEdge || current->readsFromBackwardsEdge;
            in->readsFrom = target;
        }
    });
}

} // namespace kelvo::engine
