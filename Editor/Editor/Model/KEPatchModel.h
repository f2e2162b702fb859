// KEPatchModel: a node of the editor's immutable patch tree: a patch with its ports, its subpatches (a
// group or component holds its children), the connections between them, the layer tree of the layers it
// holds and its editor-only data. The document root is the top patch.
//
// Patches are shared and never change: every change builds a new patch that shares each unchanged port,
// subpatch, layer node and editor data with the old one, and "the same patch" means the same pointer.
//
// The class is large because every editor surface asks the same questions of it; the operations are
// grouped by concern, each group implemented in its own file:
//   core            construction, equality, hash, identifiers, re-identified copies, descriptions
//                   (KEPatchModel.cpp)
//   Classifications kind predicates, copyability, grouping (KEPatchModel+Classifications.cpp)
//   Layout          graph rectangles (KEPatchModel+Layout.cpp)
//   Copying         which patches a copied selection takes along (KEPatchModel+Copying.cpp)
//   Usagelog        properties of usage events (KEPatchModel+Usagelog.cpp)
//   Search          ports, connections and subpatches by identifier, tag, text (KEPatchModel+Search.cpp)
//   PortCategories  ports grouped by category (KEPatchModel+PortCategories.cpp)
//   TypeVariance    the variant port and the port-count variance (KEPatchModel+TypeVariance.cpp)

#pragma once

#include "Model/KEConnectionModel.h"
#include "Model/KEGeometry.h"
#include "Model/KEIdentifier.h"
#include "Model/KELayerHierarchyModel.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPortModel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class KEPatchModel;
class KEPatchPrototypeNameLookup;
class KEPortBindingsState;
class KEWirelessBroadcastState;
using KEPatchModelRef = std::shared_ptr<const KEPatchModel>;
using KEPatchList = std::vector<KEPatchModelRef>;
using KEPortList = std::vector<KEPortModelRef>;
using KEConnectionList = std::vector<KEConnectionModel>;

// Unsigned 64-bit; 0 an ordinary patch, 1 a layer patch.
enum class KEPatchType : std::uint64_t {
    Patch = 0,
    Layer = 1,
};

// How a patch came into the graph; only these four exist.
enum class KEPatchInsertionSource : std::uint64_t {
    Popover = 0,
    KeyboardShortcut = 1,
    Paste = 2,
    Duplicate = 3,
};

// The string properties of a usage event.
using KEAnalyticsProperties = std::map<std::string, std::string>;

// What a copied selection takes: the identifiers of the patches to copy and the copied part of the
// container's layer tree (none when no layer is copied).
struct KEPatchesToCopy {
    KEIdentifierSet identifiers;
    KELayerHierarchyModelRef copiedLayerHierarchy;
};

class KEPatchModel final : public std::enable_shared_from_this<KEPatchModel> {
    struct Passkey {};

  public:
    // ======== Core

    // The designated constructor. Stores what it is given; a missing name becomes "Untitled".
    static KEPatchModelRef modelWithIdentifier(std::uint64_t identifier, std::uint64_t builtin,
                                               std::string prototype, KEPatchType type,
                                               std::optional<std::string> name, KEPortList inputs,
                                               KEPortList outputs, KEPatchList subpatches,
                                               KELayerHierarchyModelRef layerHierarchy,
                                               KEConnectionList connections, KEPatchEditorDataRef editorData);
    // An empty patch: identifier 0, every other field empty or none.
    static KEPatchModelRef empty();

    KEPatchModel(Passkey, std::uint64_t identifier, std::uint64_t builtin, std::string prototype,
                 KEPatchType type, std::string name, KEPortList inputs, KEPortList outputs,
                 KEPatchList subpatches, KELayerHierarchyModelRef layerHierarchy,
                 KEConnectionList connections, KEPatchEditorDataRef editorData);

    std::uint64_t identifier() const { return identifier_; }
    std::uint64_t builtin() const { return builtin_; }
    const std::string& prototype() const { return prototype_; }
    KEPatchType type() const { return type_; }
    bool isLayer() const { return type_ == KEPatchType::Layer; }
    const std::string& name() const { return name_; }
    const KEPortList& inputs() const { return inputs_; }
    const KEPortList& outputs() const { return outputs_; }
    const KEPatchList& subpatches() const { return subpatches_; }
    const KELayerHierarchyModelRef& layerHierarchy() const { return layerHierarchy_; }
    const KEConnectionList& connections() const { return connections_; }
    const KEPatchEditorDataRef& editorData() const { return editorData_; }

    // Identifier, builtin, prototype, type, name, inputs, outputs, subpatches, layer tree, connections and
    // editor data, stopping at the first difference.
    bool isEqualToPatch(const KEPatchModel& other) const;
    // The same, but the editor data compared without the position (subpatches still compared fully).
    bool isEqualExceptForEditorDataPosition(const KEPatchModel& other) const;
    static bool isEqual(const KEPatchModelRef& a, const KEPatchModelRef& b);
    // Agrees with both equalities: the editor data do not enter it, and lists enter by their length.
    std::size_t hash() const;

    // Appends this patch's identifier, its inputs', its outputs', then the same for each subpatch, depth
    // first. Connections and layer nodes are not collected.
    void collectIdentifiersRecursively(KEIdentifierList& identifiers) const;

    // A copy with every patch, port, connection end, non-zero layer node and editor-data identifier mapped
    // through `map`, so that the copy refers to its own patches and ports.
    KEPatchModelRef copyByApplyingIdentifierMap(const KEIdentifierMap& map) const;
    // A fresh map: non-zero identifiers map consistently under a new seed; each 0 becomes a new identifier.
    KEIdentifierMap changedIdentifierMap() const;
    KEPatchModelRef copyByChangingAllIdentifiersRecursively() const;

    // Identifier to patch; a later patch with the same identifier replaces an earlier one.
    static std::unordered_map<std::uint64_t, KEPatchModelRef>
    patchModelArrayToDictionary(const KEPatchList& patches);

    // "<KEPatchModel 0x... id:N>".
    std::string description() const;
    std::string debugDescription() const;
    // One line per patch ("id \"name\""), subpatches indented by two spaces, then the connections.
    std::string recursiveDescription() const;

    // ======== Classifications

    // A layer binding or combiner, or a patch with inputs whose outputs are all hidden.
    bool isConsumer() const;
    // An interaction, device or output-binding patch, or a patch with outputs whose inputs are all hidden.
    bool isProducer() const;
    bool isLoopPatch() const;
    bool isHiddenVecBindingPatch() const;
    bool isLayerBinding() const;
    bool isLayerBindingOrCombiner() const;
    bool isLayerOutput() const;
    bool isGroupInputOrOutput() const;
    bool hasSublayerPlaceholder() const;
    bool canContainChildLayers() const;
    bool isComment() const;
    bool shouldScrollGraphToFocus() const;
    bool hasLayerPreviewBasedOnLayerPort() const;
    bool isExperimental() const;
    // Combiners and group ports never; layer and output bindings only along with their layer.
    bool isCopyableAlongsideIdentifiers(const KEIdentifierSet& identifiers) const;
    // Whether this subpatch of `currentPatch` may be grouped with the selected identifiers.
    bool isGroupableWithSelection(const KEIdentifierSet& selection, const KEPatchModel& currentPatch) const;

    // ======== Layout

    // The 20 by 20 square centred on the graph position.
    KERect bounds() const;
    // The union of the bounds of the patches that are not layers: the zero rectangle for no patches, the
    // null rectangle when all are layers.
    static KERect boundsOfPatches(const KEPatchList& patches);

    // ======== Copying (asked of the container)

    // The identifiers to copy for a selection: the selection, the layers under selected groups, without
    // patches that cannot be copied along, plus what the copied layer bindings need.
    KEPatchesToCopy patchesToCopyForSelectedPatches(const KEIdentifierList& selection,
                                                    const KEPortBindingsState& bindingsState) const;
    // For a layer binding: the vector patches it feeds that must be copied with it (none when the binding
    // has no first output). Empty for every other patch.
    std::optional<KEIdentifierSet>
    additionalPatchesRequiredForCopyingInCurrentPatch(const KEPatchModel& container,
                                                      const KEPortBindingsState& bindingsState) const;

    // ======== Usagelog

    // "prototype", "name" and "type" ("Layer" or "Patch").
    KEAnalyticsProperties analyticsInfo() const;
    KEAnalyticsProperties analyticsInfoWithInsertionSource(KEPatchInsertionSource source) const;
    // Adds "isConnected": whether any input of this layer is bound.
    KEAnalyticsProperties analyticsInfoWithBindingsState(const KEPortBindingsState& bindingsState) const;
    // "Popover", "Keyboard Shortcut", "Paste", "Duplicate (Option-Drag)"; empty for other numbers.
    static std::string_view insertionSourceToString(KEPatchInsertionSource source);

    // ======== Search: linear scans in list order, the first match winning; none when absent.

    KEPortModelRef findInputPort(std::uint64_t identifier) const;
    KEPortModelRef findOutputPort(std::uint64_t identifier) const;
    KEPortModelRef findInputPortWithTag(std::uint64_t tag) const;
    KEPortModelRef findOutputPortWithTag(std::uint64_t tag) const;
    // By target port alone.
    std::optional<KEConnectionModel> findConnectionToInputPort(std::uint64_t portIdentifier) const;
    KEConnectionList findConnectionsFromOutputPort(std::uint64_t portIdentifier) const;
    KEPatchModelRef findPatchWithIdentifier(std::uint64_t identifier) const;
    KEPatchModelRef firstSubpatchInIdentifiers(const KEIdentifierSet& identifiers) const;
    // This patch, then depth first through the subpatches.
    KEPatchModelRef findPatchRecursivelyWithIdentifier(std::uint64_t identifier) const;
    // For each identifier in order, the first direct subpatch with it; unknown identifiers add nothing.
    KEPatchList findPatchesWithIdentifiers(const KEIdentifierList& identifiers) const;
    // Subpatches at any depth, in pre-order; none without a test.
    KEPatchList recursiveSubpatchesPassingTest(const std::function<bool(const KEPatchModel&)>& test) const;
    KEConnectionList inboundConnectionsForSubpatches(const KEIdentifierList& subpatches) const;
    KEConnectionList outboundConnectionsForSubpatches(const KEIdentifierList& subpatches) const;
    KEConnectionList internalConnectionsForSubpatches(const KEIdentifierList& subpatches) const;
    // Through the direct subpatches, each its inputs then its outputs: calls `found` once with the first
    // port that has the identifier, its subpatch, whether it is an input and its position, and answers
    // true; answers false without calling when no port matches.
    bool
    findPortIdentifier(std::uint64_t identifier,
                       const std::function<void(const KEPortModelRef& port, const KEPatchModelRef& subpatch,
                                                bool isInput, std::size_t index)>& found) const;

    std::uint64_t firstInputPortID() const;
    std::uint64_t firstOutputPortID() const;
    KEPortModelRef firstVisibleInputPort() const;
    KEPortModelRef firstVisibleOutputPort() const;

    // Group ports, asked of a group about its own subpatches.
    std::optional<KEConnectionModel> inboundConnectionToSubpatchPort(std::uint64_t portIdentifier) const;
    std::optional<KEConnectionModel> outboundConnectionFromSubpatchPort(std::uint64_t portIdentifier) const;
    bool childIsGroupInput(const KEPatchModel& child) const;
    bool childIsGroupOutput(const KEPatchModel& child) const;
    KEPatchModelRef publishedPortPatchForPortModel(const KEPortModel& port) const;
    KEPortModelRef parentPortRepresentedByPublishedPortPatch(const KEPatchModel& child) const;

    // Ports for a new connection of a value of `typeInfo`: the first visible port of the same type and
    // subtype (any subtype for a subtype-0 request), else of the same type, else the first visible port.
    KEPortModelRef bestInputPortForConnectionWithTypeInfo(const KETypeInfo& typeInfo) const;
    KEPortModelRef bestOutputPortForConnectionWithTypeInfo(const KETypeInfo& typeInfo) const;
    // The port whose passthrough tag names `port`'s tag, else the best port for its type.
    KEPortModelRef bestInputPortToPassthroughToOutputPort(const KEPortModel& port) const;
    KEPortModelRef bestOutputPortToPassthroughToInputPort(const KEPortModel& port) const;
    // The first visible port of `ports` with an equal type info.
    static KEPortModelRef firstPortWithTypeInfo(const KETypeInfo& typeInfo, const KEPortList& ports);

    // The direct subpatches (never layers) whose name, library display name or, for a wireless receiver,
    // broadcaster's name contains the query, case folded; an empty query finds nothing.
    KEPatchList findSubpatchesMatchingSearchQuery(std::string_view query,
                                                  const KEPatchPrototypeNameLookup* nameLookup,
                                                  const KEWirelessBroadcastState* broadcastState) const;

    // ======== PortCategories

    using PortsByCategory = std::map<std::string, KEPortList>;
    // Ports (passing the filter, when given) by their category trimmed of white space; "" for none.
    static PortsByCategory categorizePorts(const KEPortList& ports,
                                           const std::function<bool(const KEPortModel&)>& filter);
    PortsByCategory
    categorizedInputPortsPassingTest(const std::function<bool(const KEPortModel&)>& test) const;
    PortsByCategory
    categorizedOutputPortsPassingTest(const std::function<bool(const KEPortModel&)>& test) const;
    PortsByCategory categorizedInputPorts() const;
    PortsByCategory categorizedOutputPorts() const;

    // ======== TypeVariance

    bool hasInputCountVariance() const;
    bool hasOutputCountVariance() const;
    // The type and subtype of the variant port; Float and 0 without one.
    KEValueType typeVariant() const;
    KEValueSubtype subtypeVariant() const;
    // The number of inputs, less the option input of a multiplexer.
    std::size_t inputCountVariant() const;
    std::size_t outputCountVariant() const;

  private:
    bool isEqualExceptEditorData(const KEPatchModel& other) const;
    KEPortModelRef bestPortForConnection(const KETypeInfo& typeInfo, const KEPortList& ports) const;
    KEPortModelRef variantPort() const;
    void describeRecursively(std::string& text, const std::string& indent) const;

    std::uint64_t identifier_;
    std::uint64_t builtin_;
    std::string prototype_;
    KEPatchType type_;
    std::string name_;
    KEPortList inputs_;
    KEPortList outputs_;
    KEPatchList subpatches_;
    KELayerHierarchyModelRef layerHierarchy_;
    KEConnectionList connections_;
    KEPatchEditorDataRef editorData_;
};
