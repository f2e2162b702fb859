// The node encodings of the graph file, each a pair of free functions: one builds the YAML node of an
// engine record inside a document being written, the other reads the record back from a loaded node.
//
// Readers are lenient field by field (a missing or unreadable field gets its default), but a node of the
// wrong shape where the format has no default raises YamlReadError, which ends the read of the whole
// document. Readers recurse once per level of the YAML tree, whose depth the loader bounds, so no input can
// exhaust the stack.
//
// Index: patch and layer nodes; port and connection nodes; value node and decode; unstructured node; path
// element node; the patch tree reader.

#pragma once

#include "Engine/serializer/yaml_document.h"

#include "Base/patch.h"
#include "Base/unstructured.h"
#include "Base/value.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kelvo::engine {

class Composition;
class PathElement;
struct PatchBuilder;

using NodeIndex = std::uint32_t;
// The connections of a tree by the port they leave. A tree may hold one id on several ports (nothing on
// the wire forbids it); only the first of them in writing order writes the connections leaving that id,
// so that each connection is written exactly once.
class OutgoingByPort {
  public:
    OutgoingByPort() = default;
    OutgoingByPort(std::initializer_list<std::pair<const std::uint64_t, std::vector<Connection>>> entries);
    void add(const Connection& connection) { byPort_[connection.fromPort].connections.push_back(connection); }
    // Makes the first port of each id under `root` (inputs, outputs, then subpatches, depth first: the
    // writing order) the one that writes its connections.
    void assignWriters(const Patch& root);
    // The connections `port` writes: those leaving its id, unless another port of that id writes them.
    const std::vector<Connection>& of(const Port& port) const;

  private:
    struct Outgoing {
        const Port* writer = nullptr;
        std::vector<Connection> connections;
    };
    void assignWritersBelow(const Patch& patch);
    std::unordered_map<std::uint64_t, Outgoing> byPort_;
};
using IncomingByPort = std::unordered_map<std::uint64_t, Connection>;
using StoredValues = std::map<std::uint64_t, Value>;
using PortTagSet = std::unordered_set<std::uint64_t>;

// --- Patch and layer nodes

// The node {"patch": patch map} of a patch and its subtree. `skipOutsideValues` applies to this patch's own
// inputs only, never to its subpatches'. With `deferSubpatches` the subpatches are deferred values whose
// payload is the subpatch's `const Patch*`, for the writer to build and emit one at a time.
NodeIndex patchToNode(YamlDocument& document, const Patch& patch, const OutgoingByPort& outgoingByPort,
                      const IncomingByPort& incomingByPort, const StoredValues& values,
                      bool skipOutsideValues, bool deferSubpatches = false);
NodeIndex layerHierarchyToNode(YamlDocument& document, const ModelLayer& layer);
ModelLayer nodeToLayerHierarchy(YamlNode node);

// --- Port and connection nodes

// The node {"port": port map}; `storedValue` is written only when given and different from the default.
NodeIndex portToNode(YamlDocument& document, const Port& port, const std::vector<Connection>& outgoing,
                     const Value* storedValue);
Port nodeToPort(YamlNode portMap);
Connection nodeToConnection(YamlNode node);
// The editor data with "hidden" and "hiddenValue" set to the integer 1 where the tag is in the sets.
Unstructured::Map legacyUpgradePortEditorData(std::uint64_t tag, const Unstructured::Map& editorData,
                                              const PortTagSet& hiddenTags,
                                              const PortTagSet& hiddenValueTags);

// --- Value node

NodeIndex valueToNode(YamlDocument& document, const Value& value);
// Empty for a missing node, an unknown type name, an unreadable vector component or a matrix of another
// count than sixteen; the boolean false for an unreadable float, boolean, int, resource id or string.
std::optional<Value> nodeToValue(YamlNode node);

// The node converted with the standard conversion, or nothing when it is missing or does not convert.
// Defined for std::string (a scalar's text) and std::uint16_t.
template <class T> std::optional<T> decode(YamlNode node);
template <> std::optional<std::string> decode<std::string>(YamlNode node);
template <> std::optional<std::uint16_t> decode<std::uint16_t>(YamlNode node);

// --- Unstructured node

NodeIndex unstructuredToNode(YamlDocument& document, const Unstructured& tree);
Unstructured unstructuredFromNode(YamlNode node);
// The entries of a map node as unstructuredFromNode reads them, without the tree around them (a large
// editor data map is not copied out of it).
Unstructured::Map unstructuredMapFromNode(YamlNode node);

// --- Path element node

NodeIndex pathElementToNode(YamlDocument& document, const PathElement& element);
PathElement pathElementFromNode(YamlNode node);

// --- The patch tree reader

// Reads a patch map and its subtree: stores the values of input ports in `composition`, gives every patch
// the connections listed under its inputs and its subpatches' outputs, and appends the connections listed
// under this patch's outputs to `parent`. `version` is the file's "_version".
Patch readNodeToPatchAndUpdateValuesAndParentPatchBuilder(YamlNode patchMap, PatchBuilder& parent,
                                                          Composition& composition, std::uint32_t version);

// --- Scalars shared by the encodings

NodeIndex unsignedToNode(YamlDocument& document, std::uint64_t number);
NodeIndex signedToNode(YamlDocument& document, std::int64_t number);
NodeIndex doubleToNode(YamlDocument& document, double number);
// The number a scalar node holds by the standard conversion; nothing for any other node or text.
std::optional<std::uint64_t> nodeToUnsigned(YamlNode node);
std::optional<double> nodeToDouble(YamlNode node);
// The scalar's text, or nothing for any other kind of node.
std::optional<std::string_view> nodeToText(YamlNode node);

} // namespace kelvo::engine
