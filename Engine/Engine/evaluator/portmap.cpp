#include "Engine/evaluator/portmap.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace kelvo::engine {
namespace {

// The port map starts with room for this many ports.
constexpr std::size_t kInitialPorts = 128;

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
            to->readsFromBackwardsEdge = !backwardsEdges.empty() && backwardsEdges.contains(connection);
        }
    });
}

namespace {

// What a walk finds from a port taken as its current port: the port it ends at and the flag of the port
// before that one, or (null target) that the links loop without a backwards edge.
struct WalkEnd {
    EvalPort* target = nullptr;
    bool currentFlag = false;
    bool operator==(const WalkEnd&) const = default;
};

bool endsWalks(const EvalPort& port) {
    return port.readsFrom == &port || port.readsFromBackwardsEdge;
}

// The walks of traverseAncestors in linear time. Every input is still shortened in pre-order against the
// links as earlier inputs left them; what is shared is the end of a walk from each port, remembered until a
// shortened input changes what a walk arriving at it finds. Shortening an input keeps that in every
// well-formed case (it only skips ports the walk would pass anyway); where it does not (a first link into
// a port that ends walks, a loop of links) and some port still reads the input, everything remembered is
// forgotten.
class AncestorWalker {
  public:
    explicit AncestorWalker(PortMap& portMap) : portMap_(portMap) {}

    void shorten(EvalPort& in) {
        EvalPort* first = in.readsFrom;
        // Most inputs read nothing, or read a port that reads nothing through no backwards edge: the walk
        // would leave the link, the flag and what readers find as they are.
        if (first == nullptr
                ? !in.readsFromBackwardsEdge
                : first != &in && first->readsFrom == nullptr && !first->readsFromBackwardsEdge) {
            return;
        }
        if (!prepared_) {
            prepare();
        }
        const std::optional<WalkEnd> before = seenByReaders(in);
        if (first == nullptr) {
            in.readsFromBackwardsEdge = false;
        } else if (const WalkEnd end = endFrom(first); end.target == nullptr) {
            // The links loop without a backwards edge: keep the direct link and treat it as one.
            in.readsFromBackwardsEdge = true;
        } else {
            in.readsFromBackwardsEdge = in.readsFromBackwardsEdge || end.currentFlag;
            relink(in, end.target);
        }
        const std::uint32_t index = indexOf(&in);
        endEpoch_[index] = 0;
        if (seenByReaders(in) != before && (readers_[index] > 0 || foreignPorts_)) {
            ++epoch_;
        }
    }

  private:
    // Made when the first input needs a walk: until then no link has changed, so the counts are those of
    // the links as updateAllConnections left them.
    void prepare() {
        prepared_ = true;
        const std::size_t count = portMap_.size();
        ends_.resize(count);
        endEpoch_.assign(count, 0);
        onWalk_.assign(count, 0);
        readers_.assign(count, 0);
        for (EvalPort* port : portMap_.ports()) {
            if (port->readsFrom != nullptr && port->readsFrom != port) {
                ++readers_[indexOf(port->readsFrom)];
            }
        }
    }

    // What a walk arriving at `port` finds: nothing when the port ends it there. The first step is taken
    // here, so the port's own remembered end is neither needed nor made.
    std::optional<WalkEnd> seenByReaders(EvalPort& port) {
        if (endsWalks(port)) {
            return std::nullopt;
        }
        EvalPort* next = port.readsFrom;
        if (next == nullptr) {
            return WalkEnd{&port, port.readsFromBackwardsEdge};
        }
        if (endsWalks(*next)) {
            return WalkEnd{next, port.readsFromBackwardsEdge};
        }
        return endFrom(next);
    }

    // The end of the walk that takes `start` as its current port, remembering it for every port passed.
    WalkEnd endFrom(EvalPort* start) {
        ++walk_;
        path_.clear();
        WalkEnd end;
        for (EvalPort* current = start;;) {
            const std::uint32_t index = indexOf(current);
            if (endEpoch_[index] == epoch_) {
                end = ends_[index];
                break;
            }
            if (onWalk_[index] == walk_) {
                end = WalkEnd{};
                break;
            }
            onWalk_[index] = walk_;
            path_.push_back(index);
            EvalPort* next = current->readsFrom;
            if (next == nullptr) {
                end = WalkEnd{current, current->readsFromBackwardsEdge};
                break;
            }
            if (endsWalks(*next)) {
                end = WalkEnd{next, current->readsFromBackwardsEdge};
                break;
            }
            current = next;
        }
        for (const std::uint32_t index : path_) {
            ends_[index] = end;
            endEpoch_[index] = epoch_;
        }
        return end;
    }

    void relink(EvalPort& port, EvalPort* target) {
        if (port.readsFrom == target) {
            return;
        }
        if (port.readsFrom != &port) {
            --readers_[indexOf(port.readsFrom)];
        }
        port.readsFrom = target;
        if (target != &port) {
            ++readers_[indexOf(target)];
        }
    }

    // The dense index of a port: its slot when the map holds it, else one given on first sight (a link left
    // from another tree).
    std::uint32_t indexOf(const EvalPort* port) {
        std::uint32_t slot = port->slot;
        if (slot >= portMap_.size() || portMap_.port(slot) != port) {
            slot = portMap_.slotOf(port->identifier); // the hint is another map's
        }
        if (slot != PortMap::npos && portMap_.port(slot) == port) {
            return slot;
        }
        const auto [found, added] = foreign_.try_emplace(port, static_cast<std::uint32_t>(ends_.size()));
        if (added) {
            foreignPorts_ = true;
            ends_.emplace_back();
            endEpoch_.push_back(0);
            onWalk_.push_back(0);
            readers_.push_back(0);
        }
        return found->second;
    }

    PortMap& portMap_;
    bool prepared_ = false;
    std::vector<WalkEnd> ends_;
    std::vector<std::uint64_t> endEpoch_; // ends_[i] holds while endEpoch_[i] == epoch_
    std::vector<std::uint64_t> onWalk_;   // the walk that last passed the port
    std::vector<std::uint32_t> readers_;  // ports whose link points at the port, itself left out
    std::unordered_map<const EvalPort*, std::uint32_t> foreign_;
    bool foreignPorts_ = false;
    std::uint64_t epoch_ = 1;
    std::uint64_t walk_ = 0;
    std::vector<std::uint32_t> path_;
};

} // namespace

void traverseAncestors(const Patch& graph, PortMap& portMap) {
    AncestorWalker walker(portMap);
    forEachPatchPreOrder(graph, [&](const Patch& patch) {
        for (const Port& input : patch.inputs) {
            if (EvalPort* in = portMap.find(input.identifier)) {
                walker.shorten(*in);
            }
        }
    });
}

} // namespace kelvo::engine
