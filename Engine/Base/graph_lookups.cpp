#include "Base/graph_lookups.h"

#include <utility>

namespace kelvo::engine {

namespace {

// One search for Patch and EvalPatch trees, const or not. A node's whole row of children is tested before
// the search descends into the first child.
template <class Node> Node* findPatchRecursiveImpl(Node& node, std::uint64_t identifier) {
    if (identifier == 0) {
        return nullptr;
    }
    if (node.identifier == identifier) {
        return &node;
    }
    for (auto& child : node.subpatches) {
        if (child.identifier == identifier) {
            return &child;
        }
    }
    for (auto& child : node.subpatches) {
        if (Node* found = findPatchRecursiveImpl(child, identifier)) {
            return found;
        }
    }
    return nullptr;
}

// A pointer to an element of the list, const when the list is.
template <class Ports> using ElementPointer = decltype(&*std::declval<Ports&>().begin());

template <class Ports> ElementPointer<Ports> findPortWithIdentifier(Ports& ports, std::uint64_t identifier) {
    for (auto& port : ports) {
        if (port.identifier == identifier) {
            return &port;
        }
    }
    return nullptr;
}

template <class Ports> ElementPointer<Ports> findPortWithTag(Ports& ports, std::uint64_t tag) {
    for (auto& port : ports) {
        if (port.tag == tag) {
            return &port;
        }
    }
    return nullptr;
}

// The patch's own ports first, then those of its direct children; `list` picks inputs or outputs.
template <class Node, class List>
auto findPortOneLevelDown(Node& patch, List list, std::uint64_t identifier)
    -> ElementPointer<decltype(list(patch))> {
    if (auto* port = findPortWithIdentifier(list(patch), identifier)) {
        return port;
    }
    for (auto& child : patch.subpatches) {
        if (auto* port = findPortWithIdentifier(list(child), identifier)) {
            return port;
        }
    }
    return nullptr;
}

constexpr auto inputsOf = [](auto& patch) -> auto& {
    return patch.inputs;
};
constexpr auto outputsOf = [](auto& patch) -> auto& {
    return patch.outputs;
};

// The connections of the parent of the port's owner, or nothing when no descendant has such an output.
std::optional<ConnectionSet> findOutgoingConnectionsFromPortImpl(const Patch& patch, std::uint64_t portId) {
    for (const Patch& child : patch.subpatches) {
        if (findPortWithIdentifier(child.outputs, portId) != nullptr) {
            ConnectionSet connections;
            for (const Connection& connection : patch.connections) {
                if (connection.fromPort == portId) {
                    connections.insert(connection);
                }
            }
            return connections;
        }
    }
    for (const Patch& child : patch.subpatches) {
        if (auto connections = findOutgoingConnectionsFromPortImpl(child, portId)) {
            return connections;
        }
    }
    return std::nullopt;
}

} // namespace

const Patch* findPatchRecursive(const Patch& patch, std::uint64_t identifier) {
    return findPatchRecursiveImpl(patch, identifier);
}

const EvalPatch* findPatchRecursive(const EvalPatch& patch, std::uint64_t identifier) {
    return findPatchRecursiveImpl(patch, identifier);
}

EvalPatch* findPatchRecursive(EvalPatch& patch, std::uint64_t identifier) {
    return findPatchRecursiveImpl(patch, identifier);
}

const EvalPort* findInputPort(const EvalPatch& patch, std::uint64_t portIdentifier) {
    return findPortOneLevelDown(patch, inputsOf, portIdentifier);
}

EvalPort* findInputPort(EvalPatch& patch, std::uint64_t portIdentifier) {
    return findPortOneLevelDown(patch, inputsOf, portIdentifier);
}

const EvalPort* findOutputPort(const EvalPatch& patch, std::uint64_t portIdentifier) {
    return findPortOneLevelDown(patch, outputsOf, portIdentifier);
}

EvalPort* findOutputPort(EvalPatch& patch, std::uint64_t portIdentifier) {
    return findPortOneLevelDown(patch, outputsOf, portIdentifier);
}

const Port* inPortForTag(const Patch& patch, std::uint64_t tag) {
    return findPortWithTag(patch.inputs, tag);
}

const EvalPort* inPortForTag(const EvalPatch& patch, std::uint64_t tag) {
    return findPortWithTag(patch.inputs, tag);
}

EvalPort* inPortForTag(EvalPatch& patch, std::uint64_t tag) {
    return findPortWithTag(patch.inputs, tag);
}

const Port* outPortForTag(const Patch& patch, std::uint64_t tag) {
    return findPortWithTag(patch.outputs, tag);
}

const EvalPort* outPortForTag(const EvalPatch& patch, std::uint64_t tag) {
    return findPortWithTag(patch.outputs, tag);
}

EvalPort* outPortForTag(EvalPatch& patch, std::uint64_t tag) {
    return findPortWithTag(patch.outputs, tag);
}

std::optional<Connection> findIncomingConnectionToPort(const Patch& patch, std::uint64_t portIdentifier) {
    for (const Connection& connection : patch.connections) {
        if (connection.toPort == portIdentifier) {
            return connection;
        }
    }
    return std::nullopt;
}

ConnectionSet findIncomingConnectionsToPatch(const Patch& patch, std::uint64_t patchIdentifier) {
    ConnectionSet connections;
    for (const Connection& connection : patch.connections) {
        if (connection.toPatch == patchIdentifier) {
            connections.insert(connection);
        }
    }
    return connections;
}

ConnectionSet findOutgoingConnectionsFromPatch(const Patch& patch, std::uint64_t patchIdentifier) {
    ConnectionSet connections;
    for (const Connection& connection : patch.connections) {
        if (connection.fromPatch == patchIdentifier) {
            connections.insert(connection);
        }
    }
    return connections;
}

ConnectionSet findOutgoingConnectionsFromPort(const Patch& patch, std::uint64_t portIdentifier) {
    return findOutgoingConnectionsFromPortImpl(patch, portIdentifier).value_or(ConnectionSet());
}

} // namespace kelvo::engine
