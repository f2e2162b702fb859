// GraphDiff: what changed between two versions of one patch tree. The editor bridge compares the old
// root with the new one when the editor sends a new root, and carries input values across the
// connections and patches that were removed.
//
// Patches are paired by identifier under parents that exist in both versions: a patch that differs is
// recorded with every ancestor before it; an added or removed subpatch is recorded by its own identifier
// only; connections are matched by value within each patch's own list.

#pragma once

#include "Base/patch.h"

#include <cstdint>
#include <vector>

namespace kelvo::engine {

struct GraphDiff {
    std::vector<std::uint64_t> addedPatches;
    std::vector<std::uint64_t> removedPatches;
    std::vector<std::uint64_t> changedPatches; // each before its descendants
    std::vector<Connection> addedConnections;
    std::vector<Connection> removedConnections;
};

// The differences from `a` to `b`, two versions of one patch (equal identifiers). Roots with different
// identifiers are compared as if they were one patch.
GraphDiff diff(const Patch& a, const Patch& b);

} // namespace kelvo::engine
