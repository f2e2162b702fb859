#include "Engine/evaluator/evaluation_plan.h"

#include "Engine/evaluator/id_index.h"

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelvo::engine {
namespace {

// Lookups over one group, built once per group instead of scanning its lists for every patch and port.
class GroupIndex {
  public:
    explicit GroupIndex(const Patch& group) : group_(group) {
        const auto& subpatches = group.subpatches;
        childIndex_.reserve(subpatches.size());
        for (std::size_t i = 0; i < subpatches.size(); ++i) {
            childIndex_.insert(subpatches[i].identifier, static_cast<std::uint32_t>(i));
        }
        const auto& connections = group.connections;
        firstIncoming_.reserve(connections.size());
        sources_.reserve(connections.size());
        for (std::size_t i = 0; i < connections.size(); ++i) {
            firstIncoming_.insert(connections[i].toPort, static_cast<std::uint32_t>(i));
            sources_.insert(connections[i].fromPatch, 0);
        }
    }

    // Position of the first direct child with that id, or npos.
    std::uint32_t childIndex(std::uint64_t id) const { return childIndex_.find(id); }

    // The first connection of the group into that port (findIncomingConnectionToPort), or null.
    const Connection* incomingConnection(std::uint64_t portId) const {
        const std::uint32_t at = firstIncoming_.find(portId);
        return at == IdIndex::npos ? nullptr : &group_.connections[at];
    }

    // Whether some connection of the group leaves that patch.
    bool hasOutgoing(std::uint64_t patchId) const { return sources_.contains(patchId); }

    // The inputs of the direct children as dense arrays, made by indexInputs: the search then follows them
    // without reading the children's records or looking up ids again, which in a large group listed out of
    // evaluation order is a walk all over memory. The inputs of child i are the positions
    // inputsBegin(i) to inputsBegin(i + 1); each holds the position of the input's incomingConnection in
    // the group's list (npos for none), whose source is connectionSource of that position.
    static constexpr std::uint32_t kFromGroup = IdIndex::npos - 1;
    void indexInputs() {
        if (!inputsBegin_.empty()) {
            return;
        }
        const auto& subpatches = group_.subpatches;
        const auto& connections = group_.connections;
        connectionSources_.reserve(connections.size());
        for (const Connection& connection : connections) {
            connectionSources_.push_back(connection.fromPatch == group_.identifier
                                             ? kFromGroup
                                             : childIndex_.find(connection.fromPatch));
        }
        inputsBegin_.reserve(subpatches.size() + 1);
        for (const Patch& child : subpatches) {
            inputsBegin_.push_back(static_cast<std::uint32_t>(inputConnections_.size()));
            for (const Port& input : child.inputs) {
                inputConnections_.push_back(firstIncoming_.find(input.identifier));
            }
        }
        inputsBegin_.push_back(static_cast<std::uint32_t>(inputConnections_.size()));
    }
    std::uint32_t inputsBegin(std::uint32_t child) const { return inputsBegin_[child]; }
    std::uint32_t inputConnection(std::uint32_t at) const { return inputConnections_[at]; }
    // The child position of the connection's source (childIndex), or kFromGroup when the group itself
    // is the source.
    std::uint32_t connectionSource(std::uint32_t connection) const { return connectionSources_[connection]; }

    // findPatchRecursive on the group, answered from the indexes where it can be; `child` is
    // childIndex(id).
    const Patch* findPatch(std::uint64_t id, std::uint32_t child) {
        if (id == 0) {
            return nullptr;
        }
        if (id == group_.identifier) {
            return &group_;
        }
        if (child != IdIndex::npos) {
            return &group_.subpatches[child];
        }
        // Deeper or dangling: only a deeper patch needs the full search.
        if (!descendantsIndexed_) {
            indexDescendants();
        }
        return descendants_.contains(id) ? findPatchRecursive(group_, id) : nullptr;
    }

  private:
    void indexDescendants() {
        descendantsIndexed_ = true;
        std::vector<const Patch*> stack{&group_};
        while (!stack.empty()) {
            const Patch* patch = stack.back();
            stack.pop_back();
            for (const Patch& child : patch->subpatches) {
                descendants_.insert(child.identifier, 0);
                stack.push_back(&child);
            }
        }
    }

    const Patch& group_;
    IdIndex childIndex_;
    IdIndex firstIncoming_;
    IdIndex sources_;
    IdIndex descendants_;
    bool descendantsIndexed_ = false;
    std::vector<std::uint32_t> inputsBegin_;
    std::vector<std::uint32_t> inputConnections_;
    std::vector<std::uint32_t> connectionSources_;
};

void appendLayerSeeds(const ModelLayer& root, std::vector<std::uint64_t>& seeds) {
    // Post-order over sublayers (masked layers are not walked), with an explicit stack.
    struct Frame {
        const ModelLayer* layer;
        std::size_t next;
    };
    std::vector<Frame> stack{{&root, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.layer->sublayers.size()) {
            const ModelLayer* child = &frame.layer->sublayers[frame.next++];
            stack.push_back({child, 0});
            continue;
        }
        if (frame.layer->identifier != 0) {
            seeds.push_back(frame.layer->identifier);
        }
        stack.pop_back();
    }
}

std::vector<std::uint64_t> seedsOf(const Patch& group, const GroupIndex& index) {
    std::vector<std::uint64_t> seeds;
    seeds.reserve(group.subpatches.size() * 2);
    appendLayerSeeds(group.layerHierarchy, seeds);
    for (const Patch& child : group.subpatches) {
        if (!index.hasOutgoing(child.identifier)) {
            seeds.push_back(child.identifier);
        }
    }
    for (const Patch& child : group.subpatches) {
        seeds.push_back(child.identifier);
    }
    return seeds;
}

enum Mark : std::uint8_t { NotVisited = 0, InProgress = 1, Finished = 2 };

// Visit marks: dense for direct children (by the position of the first child with the id), a small map
// for any other id. Callers pass the id's child position, which they have looked up once.
class Marks {
  public:
    explicit Marks(std::size_t children) : children_(children, NotVisited) {}

    Mark get(std::uint64_t id, std::uint32_t child) const {
        if (child != IdIndex::npos) {
            return static_cast<Mark>(children_[child]);
        }
        const auto found = others_.find(id);
        return found == others_.end() ? NotVisited : found->second;
    }

    void set(std::uint64_t id, std::uint32_t child, Mark mark) {
        if (child != IdIndex::npos) {
            children_[child] = mark;
        } else {
            others_[id] = mark;
        }
    }

  private:
    std::vector<std::uint8_t> children_;
    std::unordered_map<std::uint64_t, Mark> others_;
};

// The order of the group from the seeds, and its backwards edges. `childIndices`, when given, receives
// the childIndex of every id of the order that has one, in order.
std::pair<std::vector<std::uint64_t>, std::vector<Connection>>
orderOf(const std::vector<std::uint64_t>& seeds, const Patch& group, GroupIndex& index,
        std::vector<std::uint32_t>* childIndices = nullptr) {
    std::vector<std::uint64_t> order;
    std::vector<Connection> backwardsEdges;
    order.reserve(group.subpatches.size());
    if (childIndices != nullptr) {
        childIndices->reserve(group.subpatches.size());
    }
    Marks marks(group.subpatches.size());
    index.indexInputs();

    struct Frame {
        std::uint64_t id;
        const Patch* patch;
        std::uint32_t child; // index.childIndex(id)
        // The patch is the direct child at `child`: its inputs are the index's positions from nextInput
        // to endInput. Otherwise they are the patch's inputs by position.
        bool direct;
        std::uint32_t nextInput;
        std::uint32_t endInput;
    };
    std::vector<Frame> stack;

    // Marks the id in progress and pushes it; an id that names no patch is marked finished and left out.
    const auto enter = [&](std::uint64_t id, std::uint32_t child) {
        const Patch* patch = index.findPatch(id, child);
        if (patch == nullptr) {
            marks.set(id, child, Finished);
            return;
        }
        marks.set(id, child, InProgress);
        if (child != IdIndex::npos && patch == &group.subpatches[child]) {
            stack.push_back({id, patch, child, true, index.inputsBegin(child), index.inputsBegin(child + 1)});
        } else {
            stack.push_back({id, patch, child, false, 0, static_cast<std::uint32_t>(patch->inputs.size())});
        }
    };

    for (const std::uint64_t seed : seeds) {
        const std::uint32_t seedChild = index.childIndex(seed);
        if (marks.get(seed, seedChild) != NotVisited) {
            continue;
        }
        enter(seed, seedChild);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.nextInput == frame.endInput) {
                marks.set(frame.id, frame.child, Finished);
                order.push_back(frame.id);
                if (childIndices != nullptr && frame.child != IdIndex::npos) {
                    childIndices->push_back(frame.child);
                }
                stack.pop_back();
                continue;
            }
            const Connection* connection = nullptr;
            std::uint32_t sourceChild = IdIndex::npos;
            if (frame.direct) {
                const std::uint32_t at = index.inputConnection(frame.nextInput++);
                if (at == IdIndex::npos) {
                    continue;
                }
                sourceChild = index.connectionSource(at);
                if (sourceChild == GroupIndex::kFromGroup) {
                    continue;
                }
                connection = &group.connections[at];
            } else {
                const Port& input = frame.patch->inputs[frame.nextInput++];
                connection = index.incomingConnection(input.identifier);
                if (connection == nullptr || connection->fromPatch == group.identifier) {
                    continue;
                }
                sourceChild = index.childIndex(connection->fromPatch);
            }
            const Mark mark = marks.get(connection->fromPatch, sourceChild);
            if (mark == InProgress) {
                backwardsEdges.push_back(*connection);
            } else if (mark == NotVisited) {
                enter(connection->fromPatch, sourceChild); // may invalidate `frame`
            }
        }
    }
    return {std::move(order), std::move(backwardsEdges)};
}

void addSolution(const Patch& group, EvaluationPlan& plan) {
    GroupIndex index(group);
    SubgraphSolution solution;
    solution.seeds = seedsOf(group, index);
    auto [order, backwardsEdges] = orderOf(solution.seeds, group, index, &solution.childIndices);
    solution.order = std::move(order);
    solution.backwardsEdges = std::move(backwardsEdges);
    plan.backwardsEdges.insert(solution.backwardsEdges.begin(), solution.backwardsEdges.end());
    plan.executionOrder.insert(plan.executionOrder.end(), solution.order.begin(), solution.order.end());
    plan.solutions.insert_or_assign(group.identifier, std::move(solution));
}

void appendInPlanOrder(EvalPatch& patch, const EvaluationPlan& plan, std::vector<EvalPatch*>& patches,
                       std::size_t depth) {
    // A patch without children has none to append, whatever the plan holds for its id.
    const auto solution = depth <= kPatchMaxDepth && !patch.subpatches.empty()
                              ? plan.solutions.find(patch.identifier)
                              : plan.solutions.end();
    if (solution != plan.solutions.end()) {
        for (const std::uint32_t child : solution->second.childIndices) {
            if (child < patch.subpatches.size()) {
                appendInPlanOrder(patch.subpatches[child], plan, patches, depth + 1);
            }
        }
    }
    patches.push_back(&patch);
}

// The port map of portMapInPlanOrder when no two ports of the tree share an id, the case of every sound
// document: each port is then the one first seen with its id, so the map is built in one pass without the
// pre-order map that resolves repeated ids. Nullopt when some id repeats.
std::optional<PortMap> portMapWithoutRepeatedIds(EvalPatch& evalRoot, const EvaluationPlan& plan) {
    std::size_t portCount = 0;
    for (const EvalPatch* patch : plan.patchesInOrder) {
        portCount += patch->inputs.size() + patch->outputs.size();
    }
    PortMap portMap;
    portMap.reserve(portCount);
    for (EvalPatch* patch : plan.patchesInOrder) {
        for (auto* ports : {&patch->inputs, &patch->outputs}) {
            for (EvalPort& port : *ports) {
                if (!portMap.add(port)) {
                    return std::nullopt;
                }
            }
        }
    }
    // Ports of patches that are never evaluated follow in pre-order; a port of an evaluated patch is met
    // again there and must find itself. When every patch of the tree is evaluated there are none.
    if (plan.patchMap.treeSize() == plan.patchesInOrder.size()) {
        return portMap;
    }
    bool repeated = false;
    forEachPatchPreOrder(evalRoot, [&](EvalPatch& patch) {
        for (auto* ports : {&patch.inputs, &patch.outputs}) {
            for (EvalPort& port : *ports) {
                const bool added = port.slot < portMap.size() && portMap.port(port.slot) == &port;
                if (!added && !portMap.add(port)) {
                    repeated = true;
                }
            }
        }
    });
    if (repeated) {
        return std::nullopt;
    }
    return portMap;
}

// The port map with slots numbered in evaluation order, so that a frame walks the port store forwards.
// Only the port that holds its id in a pre-order map is added, so a repeated id resolves to the same port
// as it would without the renumbering.
PortMap portMapInPlanOrder(EvalPatch& evalRoot, const EvaluationPlan& plan) {
    if (std::optional<PortMap> portMap = portMapWithoutRepeatedIds(evalRoot, plan)) {
        return std::move(*portMap);
    }
    const PortMap firstSeen = createPortMap(evalRoot);
    PortMap portMap;
    portMap.reserve(firstSeen.size());
    for (EvalPatch* patch : plan.patchesInOrder) {
        for (auto* ports : {&patch->inputs, &patch->outputs}) {
            for (EvalPort& port : *ports) {
                if (firstSeen.port(port.slot) == &port && !portMap.contains(port.identifier)) {
                    portMap.add(port);
                }
            }
        }
    }
    // Ports of patches that are never evaluated follow, in the order they were first seen.
    for (EvalPort* port : firstSeen.ports()) {
        if (!portMap.contains(port->identifier)) {
            portMap.add(*port);
        }
    }
    // A port whose id another port already holds takes that port's new slot.
    visit(evalRoot, portMap);
    return portMap;
}

} // namespace

EvaluationPlan evaluationPlanForGraph(const Patch& root, EvalPatch& evalRoot) {
    EvaluationPlan plan;
    // Groups in pre-order: a group's solution, then those below each of its subpatches in list order.
    std::vector<const Patch*> stack{&root};
    while (!stack.empty()) {
        const Patch* patch = stack.back();
        stack.pop_back();
        if (patch->subpatches.empty()) {
            continue;
        }
        addSolution(*patch, plan);
        for (std::size_t i = patch->subpatches.size(); i > 0; --i) {
            stack.push_back(&patch->subpatches[i - 1]);
        }
    }
    plan.patchesInOrder = patchesInPlanOrder(evalRoot, plan);
    plan.patchMap = mapPatches(evalRoot, plan.patchesInOrder.size());
    plan.portMap = portMapInPlanOrder(evalRoot, plan);
    return plan;
}

std::vector<EvalPatch*> patchesInPlanOrder(EvalPatch& evalRoot, const EvaluationPlan& plan) {
    std::vector<EvalPatch*> patches;
    appendInPlanOrder(evalRoot, plan, patches, 0);
    return patches;
}

std::vector<std::uint64_t> findSeeds(const Patch& group) {
    const GroupIndex index(group);
    return seedsOf(group, index);
}

std::pair<std::vector<std::uint64_t>, std::vector<Connection>>
topological_dfs_incoming_consumers(std::vector<std::uint64_t> seeds, const Patch& group) {
    GroupIndex index(group);
    return orderOf(seeds, group, index);
}

} // namespace kelvo::engine
