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
//   Mutations       graph edits (KEPatchModel+Mutations.cpp) and port edits (KEPatchModel+PortMutations.cpp)
//   Creation        the group input and output patches of published ports (KEPatchModel+PortMutations.cpp)
//   Stasis          port values that freeze a canvas state; a switch's progress output
//                   (KEPatchModel+Stasis.cpp)
//   Pasteboard      the MessagePack form of a patch on the clipboard (KEPatchModel+Pasteboard.cpp)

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

class KEEditorFocus;
class KEPatchAndValuesModel;
class KEPatchModel;
class KEPatchPrototypeNameLookup;
class KEPortBindingsState;
class KEWirelessBroadcastState;
using KEPatchAndValuesModelRef = std::shared_ptr<const KEPatchAndValuesModel>;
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

// The output that animates a switch's progress: its patch and port, both 0 when there is none.
struct KEProgressOutputResult {
    std::uint64_t patchIdentifier = 0;
    std::uint64_t portIdentifier = 0;
    bool operator==(const KEProgressOutputResult&) const = default;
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

    // The graph position of the editor data; the origin without editor data.
    KEPoint position() const;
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

    // ======== Mutations: graph edits, asked of the container being edited (a group, a component or the
    // root). Each answers a new patch that shares every unchanged part with this one; an edit that finds
    // nothing to change answers this very patch.

    // This tree with the patch of `update`'s identifier replaced by it at any depth (the update itself when
    // it is this patch); the container of the replaced patch drops its connections to ports the update no
    // longer has. New patches only along the path to it; this very patch when no identifier matches.
    KEPatchModelRef modelWithUpdate(const KEPatchModelRef& update) const;
    // `connections` without those into (inputs) or out of (outputs) a port of `oldPatch` that `newPatch`
    // does not have; unchanged when that side's ports are equal.
    static KEConnectionList cleanupConnections(const KEConnectionList& connections,
                                               const KEPatchModel& oldPatch, const KEPatchModel& newPatch,
                                               bool isInput);
    // `patch` appended to the subpatches; a layer is also placed in the layer tree in front of the first
    // focused layer (in front of every top-level layer without a focus).
    KEPatchModelRef modelByAddingPatch(const KEPatchModelRef& patch,
                                       const KEEditorFocus* focus = nullptr) const;
    // Without the patches, what is deleted with them (patches tied to them by deleteWith or layerId, the
    // children of deleted group layers), their connections, their layer nodes, the published ports of
    // deleted group input and output patches and the canvas-state transitions of deleted combiners.
    // Deleted pass-through patches are bridged: their upstream source is connected to their targets.
    KEPatchModelRef modelByDeletingPatchesWithIdentifiers(const KEIdentifierList& identifiers) const;
    // The subpatch of `oldPatch`'s identifier replaced by `newPatch` in place, its connections moved port
    // by port, by position.
    KEPatchModelRef modelByReplacingPatch(const KEPatchModel& oldPatch,
                                          const KEPatchModelRef& newPatch) const;
    // The connection appended, replacing any connection into the same input. A connection with an
    // identifier of 0, or from a patch to itself, is a caller's error: logged, and this patch answered.
    KEPatchModelRef modelByAddingConnection(const KEConnectionModel& connection) const;
    // Without every connection into the connection's input port.
    KEPatchModelRef modelByDeletingConnection(const KEConnectionModel& connection) const;
    // The subpatch `group` dissolved into this patch: its children (without its group input and output
    // patches) moved out by the group's position and its connections joined up with the outer ones. No
    // connection is left whose end is not this patch or one of its subpatches. This very patch when there
    // is no such subpatch.
    KEPatchModelRef modelByUngroupingPatchWithIdentifier(std::uint64_t group) const;
    // `parent` with this patch's subpatches and connections appended and its layers placed in front of the
    // focused layer. Nothing is re-identified or moved.
    KEPatchModelRef modelByMergingIntoParent(const KEPatchModel& parent, const KEEditorFocus* focus) const;
    // The graph surface's view: no layers, no hidden patches unless `showHidden`, and only the connections
    // between the patches kept.
    KEPatchModelRef modelByFilteringOutLayerPatchesShowingHidden(bool showHidden) const;
    // The layer panel's view: the layers, hidden patches, layer bindings and combiners with the connections
    // into them, this patch's layer tree and editor data; no ports, no name, no prototype.
    KEPatchModelRef modelByIncludingLayerAndRelatedPatches() const;

    // Plain copies with one field replaced.
    KEPatchModelRef modelWithSubpatches(KEPatchList subpatches) const;
    KEPatchModelRef modelByChangingSubpatches(KEPatchList subpatches) const;
    KEPatchModelRef modelWithConnections(KEConnectionList connections) const;
    KEPatchModelRef modelByUpdatingLayerHierarchy(KELayerHierarchyModelRef layerHierarchy) const;
    KEPatchModelRef modelByApplyingEditorData(KEPatchEditorDataRef editorData) const;
    // The editor data moved to `position` (new editor data at `position` when there is none).
    KEPatchModelRef modelWithPosition(KEPoint position) const;
    KEPatchModelRef modelByChangingName(std::string name) const;
    KEPatchModelRef modelByChangingPrototype(std::string prototype) const;
    KEPatchModelRef modelWithInputs(KEPortList inputs) const;
    KEPatchModelRef modelWithOutputs(KEPortList outputs) const;

    // ======== Mutations: ports

    // Every untagged port tagged: inputs from 101 and outputs from 1001 on, skipping the tags in use.
    KEPatchModelRef modelByAddingPortTags() const;
    // The ports of a side with tag 0: those a user added to a patch with a variable number of ports.
    std::size_t variableInputPortCount() const;
    std::size_t variableOutputPortCount() const;
    static std::size_t variablePortCount(const KEPortList& ports);
    // `count` ports after the static ones (the option input of a multiplexer): existing ones kept as they
    // are (names and tags too), new ones named from their index ("Set To %lu" for an index switch's inputs,
    // else the empty name) and typed like the last port (a Float without any port to copy), ports beyond
    // dropped; this patch itself when the count is unchanged. Connections to dropped ports go when the
    // caller puts the patch back with modelByReplacingPatch.
    KEPatchModelRef modelByChangingInputPortCountTo(std::size_t count) const;
    KEPatchModelRef modelByChangingOutputPortCountTo(std::size_t count) const;
    // The input and the output with the port's identifier replaced by it. A port of identifier 0 is a
    // caller's error: logged, and this patch answered.
    KEPatchModelRef modelByUpdatingPort(const KEPortModelRef& port) const;
    // A fresh copy of the first of `libraryVariants` (the patch library's entries of this patch's
    // prototype) whose type variant is `type` and `subtype`, with this patch's name, variable port counts
    // and editor data; none when no variant has that type.
    KEPatchModelRef modelByChangingType(KEValueType type, KEValueSubtype subtype,
                                        const std::vector<KEPatchAndValuesModelRef>& libraryVariants) const;
    // Without the port (an input or output of this container) and without the group input or output patch
    // that stands for it inside.
    KEPatchModelRef modelByDeletingPortAndPublishedPatch(const KEPortModel& port) const;

    // ======== Creation: the patch standing inside a container for its published `port`, at `position`.
    // Its outer port is hidden; both ports carry the published port's type and default value.
    static KEPatchModelRef publishedInputPatchForPort(const KEPortModel& port, KEPoint position);
    static KEPatchModelRef publishedOutputPatchForPort(const KEPortModel& port, KEPoint position);
    static KEPatchModelRef publishedPatchForPort(const KEPortModel& port, bool isInput, KEPoint position);

    // ======== Stasis, asked of the patch that holds the canvas states

    // This patch with values pinning every combiner's progress input to 1.0 or 0.0, as in `state` (0 the
    // start state): each combiner takes the setting of the nearest state on the path to the start state
    // that names it. None when the state is not stored here or a combiner has no progress input.
    KEPatchAndValuesModelRef modelByStasisForState(std::uint64_t state) const;
    // The output whose value animates the change into a state caused by the switch subpatch `identifier`.
    KEProgressOutputResult findProgressOutputForSwitch(std::uint64_t identifier) const;

    // ======== Pasteboard

    // The patch as one MessagePack document (the wire's Patch record); empty when it cannot be encoded.
    std::vector<std::uint8_t> serializedForPasteboard() const;
    // The patch of such bytes, from any application: decoded within the wire's size and depth limits; none
    // for bytes that do not decode.
    static KEPatchModelRef modelFromPasteboardData(const std::uint8_t* bytes, std::size_t size);

  private:
    // A new patch with this one's identity (identifier, builtin, prototype, type, name) and the given parts.
    KEPatchModelRef withParts(KEPortList inputs, KEPortList outputs, KEPatchList subpatches,
                              KELayerHierarchyModelRef layerHierarchy, KEConnectionList connections,
                              KEPatchEditorDataRef editorData) const;
    KEPatchList patchesAfterDeletingPatchesWithIdentifiers(const KEIdentifierSet& identifiers,
                                                           const KEPatchList& patches,
                                                           KEIdentifierSet* outRemainingIdentifiers) const;
    KEConnectionList connectionsToPreserveGraphWhenDeletingPatches(const KEIdentifierSet& deleted) const;
    KEPatchModelRef modelByChangingPortCount(bool inputs, std::size_t count) const;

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
