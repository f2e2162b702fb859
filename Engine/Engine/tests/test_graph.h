// Small makers of graph records for the tests of the evaluation core.

#pragma once

#include "Base/patch.h"
#include "Base/value.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace kelvo::engine::testing {

inline Port makePort(std::uint64_t id, Value defaultValue = Value(0.0), TypeInfo typeInfo = {}) {
    Port port;
    port.identifier = id;
    port.typeInfo = std::move(typeInfo);
    port.defaultValue = std::move(defaultValue);
    return port;
}

inline Connection connect(std::uint64_t fromPatch, std::uint64_t fromPort, std::uint64_t toPatch,
                          std::uint64_t toPort) {
    return Connection{fromPatch, fromPort, toPatch, toPort};
}

struct PatchSpec {
    std::uint64_t id = 0;
    std::vector<Port> inputs{};
    std::vector<Port> outputs{};
    std::vector<Patch> subpatches{};
    std::vector<Connection> connections{};
    ModelLayer layers{};
};

inline Patch makePatch(PatchSpec spec) {
    Patch patch;
    patch.identifier = spec.id;
    patch.inputs = Array<Port>(std::move(spec.inputs));
    patch.outputs = Array<Port>(std::move(spec.outputs));
    patch.subpatches = Array<Patch>(std::move(spec.subpatches));
    patch.connections = Array<Connection>(std::move(spec.connections));
    patch.layerHierarchy = std::move(spec.layers);
    return patch;
}

// A leaf patch with one input (id * 10 + 1) and one output (id * 10 + 2).
inline Patch makeNode(std::uint64_t id) {
    return makePatch({.id = id, .inputs = {makePort(id * 10 + 1)}, .outputs = {makePort(id * 10 + 2)}});
}

// Connects the output of node `from` to the input of node `to` (both made by makeNode).
inline Connection wire(std::uint64_t from, std::uint64_t to) {
    return connect(from, from * 10 + 2, to, to * 10 + 1);
}

} // namespace kelvo::engine::testing
