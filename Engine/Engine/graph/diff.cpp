#include "Engine/graph/diff.h"

#include "Base/graph_lookups.h"

#include <unordered_map>
#include <vector>

namespace kelvo::engine {
namespace {

// Subpatches by identifier; of two with the same identifier, the later one is found.
std::unordered_map<std::uint64_t, const Patch*> indexSubpatches(const Patch& patch) {
    std::unordered_map<std::uint64_t, const Patch*> index;
    index.reserve(patch.subpatches.size());
    for (const Patch& subpatch : patch.subpatches) {
        index.insert_or_assign(subpatch.identifier, &subpatch);
    }
    return index;
}

void appendConnectionsMissingFrom(const Array<Connection>& connections, const Array<Connection>& other,
                                  std::vector<Connection>& result) {
    const ConnectionSet present(other.begin(), other.end());
    for (const Connection& connection : connections) {
        if (!present.contains(connection)) {
            result.push_back(connection);
        }
    }
}

} // namespace

GraphDiff diff(const Patch& a, const Patch& b) {
    GraphDiff result;
    // The walk keeps its own stack: a pair is compared when it is reached, its subpatch pairs are walked
    // in A's order before B's added subpatches are recorded.
    struct Frame {
        const Patch* a;
        const Patch* b;
        std::unordered_map<std::uint64_t, const Patch*> subpatchesOfB;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;

    const auto enter = [&](const Patch& oldPatch, const Patch& newPatch) {
        if (oldPatch == newPatch) {
            return;
        }
        result.changedPatches.push_back(oldPatch.identifier);
        appendConnectionsMissingFrom(oldPatch.connections, newPatch.connections, result.removedConnections);
        appendConnectionsMissingFrom(newPatch.connections, oldPatch.connections, result.addedConnections);
        stack.push_back(Frame{&oldPatch, &newPatch, indexSubpatches(newPatch)});
    };

    enter(a, b);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.a->subpatches.size()) {
            const Patch& subpatch = frame.a->subpatches[frame.next++];
            const auto found = frame.subpatchesOfB.find(subpatch.identifier);
            if (found == frame.subpatchesOfB.end()) {
                result.removedPatches.push_back(subpatch.identifier);
            } else {
                enter(subpatch, *found->second); // may invalidate `frame`
            }
            continue;
        }
        const auto subpatchesOfA = indexSubpatches(*frame.a);
        for (const Patch& subpatch : frame.b->subpatches) {
            if (!subpatchesOfA.contains(subpatch.identifier)) {
                result.addedPatches.push_back(subpatch.identifier);
            }
        }
        stack.pop_back();
    }
    return result;
}

} // namespace kelvo::engine
