// Builders: the mutable companions of the immutable graph records. The document reader fills them field
// by field and calls `build` once per record; a few editing operations serve code that changes a patch.
//
// `build` moves the builder's contents into the new record (the builder then holds a default record's
// values), except that PatchBuilder copies its lists into the new shared lists and keeps them.

#pragma once

#include "Base/patch.h"
#include "Base/unstructured.h"
#include "Base/value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::engine {

struct PatchBuilder {
    PatchBuilder() = default;
    // Copies every field of the patch, its layer tree included.
    explicit PatchBuilder(const Patch& patch);

    std::uint64_t identifier = 0;
    Builtin builtin = 0;
    std::string name;
    std::string prototype;
    std::vector<Port> inputs;
    std::vector<Port> outputs;
    Unstructured::Map editorData;
    std::vector<Patch> subpatches;
    std::vector<Connection> connections;
    ModelLayer layerHierarchy;

    // Removes every connection from or to that patch, then the first subpatch with that identifier.
    PatchBuilder& deleteSubpatch(std::uint64_t patchId);
    // Replaces the first subpatch with the patch's identifier by the patch, moved to the end of the list;
    // nothing when no subpatch has that identifier.
    PatchBuilder& updateSubpatch(const Patch& patch);
    // Removes the first connection between those two ports (patch identifiers are not compared).
    PatchBuilder& deleteConnection(std::uint64_t fromPort, std::uint64_t toPort);

    Patch build();
};

struct ModelLayerBuilder {
    std::uint64_t identifier = 0;
    std::vector<ModelLayer> sublayers;
    std::vector<ModelLayer> maskedLayers;

    ModelLayer build();
};

struct TypeInfoBuilder {
    Type type = TypeFloat;

    // Subtype 0, no bounds, no auto sentinel.
    TypeInfo build() const;
};

struct PortBuilder {
    std::uint64_t identifier = 0;
    std::uint64_t tag = 0;
    std::string name;
    TypeInfo typeInfo;
    Value defaultValue; // meaningful only when defaultValueGiven
    bool defaultValueGiven = false;
    Unstructured::Map editorData;

    // Takes every field of the port in place of the builder's, and sets defaultValueGiven.
    PortBuilder& merge(const Port& port);
    // Without a given default, the default value is that of the type alone (subtype 0).
    Port build();
};

struct ConnectionBuilder {
    std::uint64_t fromPatch = 0;
    std::uint64_t fromPort = 0;
    std::uint64_t toPatch = 0;
    std::uint64_t toPort = 0;

    Connection build() const;
};

} // namespace kelvo::engine
