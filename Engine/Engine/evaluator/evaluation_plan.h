// EvaluationPlan: for every group patch the order in which its children are evaluated, and the
// connections that close cycles (backwards edges). Built from scratch whenever the root patch changes;
// a plain value with no side effects.
//
// A group's order comes from a depth-first search against the direction of data flow, started from the
// layer patches (post-order of the layer tree), then the sinks, then every child; a connection whose
// source is still being visited closes a cycle and becomes a backwards edge. The search keeps its own
// stack, so a chain of any length cannot overflow the native one.

#pragma once

#include "Engine/evaluator/patchmap.h"
#include "Engine/evaluator/portmap.h"

#include "Base/graph_lookups.h"
#include "Base/patch.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelvo::engine {

struct SubgraphSolution {
    std::vector<std::uint64_t> seeds; // as findSeeds returned them, duplicates kept
    std::vector<std::uint64_t> order; // every id reached from the seeds, once, feeders first
    std::vector<Connection> backwardsEdges;
    // For each id of `order`, the position of the first direct child with that id in the group's
    // subpatch list, ids without such a child left out: the evaluator walks the children by index rather
    // than searching the list for every id.
    std::vector<std::uint32_t> childIndices;
};

struct EvaluationPlan {
    // One entry per patch with at least one subpatch, by its id.
    std::unordered_map<std::uint64_t, SubgraphSolution> solutions;
    // The patches of the EvalPatch handed to evaluationPlanForGraph in the order patchesInPlanOrder gives.
    // Like `portMap`, it points into that tree, which must outlive it.
    std::vector<EvalPatch*> patchesInOrder;
    // Every patch of that tree (mapPatches): built once here and shared by whoever needs it while the tree
    // is the one the plan was made for.
    PatchMap patchMap;
    // Ports are numbered in the order of `patchesInOrder`, inputs before outputs.
    PortMap portMap;
    ConnectionSet backwardsEdges;
    // The groups' orders in pre-order of the groups.
    std::vector<std::uint64_t> executionOrder;
};

// The plan of the tree `root`, whose evaluation copy is `evalRoot` (the port map points into it).
EvaluationPlan evaluationPlanForGraph(const Patch& root, EvalPatch& evalRoot);

// The patches of `evalRoot` that the plan evaluates, in the order it evaluates them: a group's ordered
// children (depth first), then the group. Patches outside every order are left out.
std::vector<EvalPatch*> patchesInPlanOrder(EvalPatch& evalRoot, const EvaluationPlan& plan);

// The start ids of a group's ordering: its layer tree in post-order (ids other than 0), then the children
// without outgoing connections, then every child.
std::vector<std::uint64_t> findSeeds(const Patch& group);

// The group's order and backwards edges, searching from the seeds in turn. Ids that name no patch are
// skipped.
std::pair<std::vector<std::uint64_t>, std::vector<Connection>>
topological_dfs_incoming_consumers(std::vector<std::uint64_t> seeds, const Patch& group);

} // namespace kelvo::engine
