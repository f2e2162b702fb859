// Lookups in a patch tree: patches by identifier, ports by identifier or by tag, and the connections into
// or out of a patch or port.
//
// They are plain linear scans over the shared lists with fixed search orders and build no index: callers
// that look up many ports build their own table once (the port map). Single results point into the
// searched tree and live as long as it does; several connections come back as a new set, which callers use
// for membership and emptiness only. The searches of a whole tree recurse once per level, as far as
// kPatchMaxDepth (patch.h).

#pragma once

#include "Base/patch.h"

#include <cstdint>
#include <optional>
#include <unordered_set>

namespace kelvo::engine {

// Hashed with the fixed connection hash (patch.h); members are equal when all four identifiers are.
using ConnectionSet = std::unordered_set<Connection>;

// The patch of that identifier in the tree: the node itself, then its whole row of children, then each
// child's subtree in order. Identifier 0 means no patch and gives null.
const Patch* findPatchRecursive(const Patch& patch, std::uint64_t identifier);
const EvalPatch* findPatchRecursive(const EvalPatch& patch, std::uint64_t identifier);
EvalPatch* findPatchRecursive(EvalPatch& patch, std::uint64_t identifier);

// The port of that identifier among the patch's own inputs (outputs), else among its direct children's.
// Grandchildren are not searched.
const EvalPort* findInputPort(const EvalPatch& patch, std::uint64_t portIdentifier);
EvalPort* findInputPort(EvalPatch& patch, std::uint64_t portIdentifier);
const EvalPort* findOutputPort(const EvalPatch& patch, std::uint64_t portIdentifier);
EvalPort* findOutputPort(EvalPatch& patch, std::uint64_t portIdentifier);

// The first of the patch's own inputs (outputs) with that tag; children are not searched.
const Port* inPortForTag(const Patch& patch, std::uint64_t tag);
const EvalPort* inPortForTag(const EvalPatch& patch, std::uint64_t tag);
EvalPort* inPortForTag(EvalPatch& patch, std::uint64_t tag);
const Port* outPortForTag(const Patch& patch, std::uint64_t tag);
const EvalPort* outPortForTag(const EvalPatch& patch, std::uint64_t tag);
EvalPort* outPortForTag(EvalPatch& patch, std::uint64_t tag);

// The first of the patch's own connections into that port.
std::optional<Connection> findIncomingConnectionToPort(const Patch& patch, std::uint64_t portIdentifier);

// The patch's own connections whose toPatch (fromPatch) is that identifier.
ConnectionSet findIncomingConnectionsToPatch(const Patch& patch, std::uint64_t patchIdentifier);
ConnectionSet findOutgoingConnectionsFromPatch(const Patch& patch, std::uint64_t patchIdentifier);

// The connections leaving the output port of that identifier, wherever below `patch` its owner lies: they
// are those of the owner's parent. Only outputs of descendants are searched, so the root's own outputs and
// any input port give an empty set, as does an identifier that no such port carries.
ConnectionSet findOutgoingConnectionsFromPort(const Patch& patch, std::uint64_t portIdentifier);

} // namespace kelvo::engine
