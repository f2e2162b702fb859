// KEInsertionModel: the result of one structural edit of the patch being edited (the current patch). An
// edit never changes the document in place: it starts from a model holding the current patch, runs one or
// more of the operations below, each a pure function from one model to the next, and hands the last one
// to the editor, which merges the patch into the root by identifier, applies the values, places the
// patches still to be laid out, registers the resources and takes the focus, in one undoable step.
//
// An operation that cannot be carried out answers none, and the caller then applies nothing; an
// operation that finds nothing to change answers this very model. The operations are grouped by concern,
// each group implemented in its own file:
//   core              record, equality, copies (KEInsertionModel.cpp)
//   Insertion         values, one connection, rename, focus (KEInsertionModel.cpp)
//   LibraryInsertion  library patches, type change, unlink and relink
//                     (KEInsertionModel+LibraryInsertion.cpp)
//   Interactions      tap, hover, long press, double tap, scroll, kinetic switch, output binding
//                     (KEInsertionModel+Interactions.cpp)
//   CanvasStates      adding and deleting canvas states (KEInsertionModel+CanvasStates.cpp)
//   LayerToggle       showing and hiding layers (KEInsertionModel+LayerToggle.cpp)
//   PatchPositioning  placing new patches on the graph (KEInsertionModel+PatchPositioning.cpp)
//   Resources         media as layers, constant patches and loops (KEInsertionModel+Resources.cpp)
//   Publishing        published ports, patch groups and components (KEInsertionModel+Publishing.cpp)
//   LayerGrouping     layers into a new group layer where the viewer shows them
//                     (KEInsertionModel+LayerGrouping.cpp)
//   LayerArrangement  arranging layers among their siblings, masks (KEInsertionModel+LayerArrangement.cpp)
//   WirelessMutations naming a new broadcaster (KEInsertionModel+WirelessMutations.cpp)
//   CombinerMutations per-state combiner chains of layer inputs (KEInsertionModel+CombinerMutations.cpp)
//   LegacyBindingMutations layer binding patches of other documents
//                     (KEInsertionModel+LegacyBindingMutations.cpp)
//   ConnectionMutations connections, into layer inputs through their bindings
//                     (KEInsertionModel+ConnectionMutations.cpp)
// Patch upgrades, which answer insertion models too, are KEPatchUpgrade.

#pragma once

#include "Model/KEConnectionModel.h"
#include "Model/KEGeometry.h"
#include "Model/KEIdentifier.h"
#include "Model/KEPatchAndValuesModel.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KECanvasStateModel;
class KEEditorFocus;
class KEEditorRendererBridge;
class KEInsertionModel;
class KELayerRowModel;
class KELayerHierarchyModel;
class KELayerVecBindingEdits;
class KEPatchEditorData;
class KEPatchLayoutCoordinator;
class KEPatchLibraryQueries;
class KEPatchModel;
class KEPatchPrototypeNameLookup;
class KECombinerStack;
class KEPortBindingModel;
class KEPortBindingsState;
class KEPortModel;
class KETypeInfo;
class KEWirelessBroadcastState;
using KECanvasStateModelRef = std::shared_ptr<const KECanvasStateModel>;
using KEEditorFocusRef = std::shared_ptr<const KEEditorFocus>;
using KELayerHierarchyModelRef = std::shared_ptr<const KELayerHierarchyModel>;
using KEInsertionModelRef = std::shared_ptr<const KEInsertionModel>;
using KELayerRowModelRef = std::shared_ptr<const KELayerRowModel>;
using KEPatchEditorDataRef = std::shared_ptr<const KEPatchEditorData>;
using KEPatchModelRef = std::shared_ptr<const KEPatchModel>;
using KEPortModelRef = std::shared_ptr<const KEPortModel>;
using KEPortBindingModelRef = std::shared_ptr<const KEPortBindingModel>;
using KETypeInfoRef = std::shared_ptr<const KETypeInfo>;

// A combiner insertion's result: the model (none when the edit cannot be made; a model with only a focus
// when the input turned out to be fed already) and the new combiner (none unless one was added).
struct KECombinerInsertion {
    KEInsertionModelRef model;
    KEPatchModelRef combiner;
};

enum class KELayerArrangeOperation : std::uint64_t;

// Where a new group layer goes and what it measures: the union of the grouped layers' rendered rectangles
// (in the coordinates the renderer reports them in), the smallest x and y of their origins, the node that
// will hold the group (0 for the root) and whether the group goes among that node's masked layers.
struct KELayerGroupInfo {
    KERect bounds = KERect::null();
    KEPoint minimumOrigin{};
    std::uint64_t groupParent = 0;
    bool isMasked = false;
};

// The sibling `offset` places from the layer among its parent's sublayers (+1 the layer directly above,
// -1 the one directly below), or none; `layerNode`, when given, receives the layer's own node only when a
// sibling is answered.
KELayerHierarchyModelRef findLayerOffsetFromLayer(const KELayerHierarchyModelRef& tree, std::uint64_t layer,
                                                  std::int64_t offset,
                                                  KELayerHierarchyModelRef* layerNode = nullptr);

class KEInsertionModel final : public std::enable_shared_from_this<KEInsertionModel> {
    struct Passkey {};

  public:
    // ======== Core

    // The five members in order: the current patch as the edit leaves it; the port values the edit sets
    // (a null entry resets the port to its default); the focus after the edit (none keeps the editor's);
    // the subpatches still to be placed on the graph (none or a list); the resources the edit brings.
    static KEInsertionModelRef modelWithPatch(KEPatchModelRef patch, KEValuesMap values,
                                              KEEditorFocusRef focus,
                                              std::optional<KEIdentifierList> patchesToLayout,
                                              KEResourceList resources);
    // No patch, no values, the focus, nothing to lay out, no resources.
    static KEInsertionModelRef emptyModelWithFocus(KEEditorFocusRef focus);

    KEInsertionModel(Passkey, KEPatchModelRef patch, KEValuesMap values, KEEditorFocusRef focus,
                     std::optional<KEIdentifierList> patchesToLayout, KEResourceList resources);

    const KEPatchModelRef& patch() const { return patch_; }
    const KEValuesMap& values() const { return values_; }
    const KEEditorFocusRef& focus() const { return focus_; }
    const std::optional<KEIdentifierList>& patchesToLayout() const { return patchesToLayout_; }
    const KEResourceList& resources() const { return resources_; }

    // Copies with one member replaced.
    KEInsertionModelRef insertionModelWithPatch(KEPatchModelRef patch) const;
    KEInsertionModelRef insertionModelWithValues(KEValuesMap values) const;
    KEInsertionModelRef insertionModelWithFocus(KEEditorFocusRef focus) const;
    KEInsertionModelRef
    insertionModelWithPatchesToLayout(std::optional<KEIdentifierList> patchesToLayout) const;
    KEInsertionModelRef insertionModelWithResources(KEResourceList resources) const;

    // Equal patches (a model without a patch equals only itself), values, focuses, lists to lay out and
    // resource lists (resources by identity), an absent member equal only to an absent one.
    bool isEqualToInsertionModel(const KEInsertionModel& other) const;
    static bool isEqual(const KEInsertionModelRef& a, const KEInsertionModelRef& b);
    // Agrees with the equality: the patch's hash and the sizes of the collections.
    std::size_t hash() const;

    // ======== Insertion: small operations every edit uses

    // The values with `values` added; an entry of the argument wins.
    KEInsertionModelRef addValues(const KEValuesMap& values) const;
    // The patch with the connection added, replacing any connection into the same input.
    KEInsertionModelRef addConnection(const KEConnectionModel& connection) const;
    // The direct subpatch renamed; a published input or output patch takes the port of the current patch
    // that it stands for along. Logged, and this model answered, when there is no such subpatch.
    KEInsertionModelRef setNameForPatch(std::string name, std::uint64_t patchIdentifier) const;
    KEInsertionModelRef focus(KEEditorFocusRef focus) const {
        return insertionModelWithFocus(std::move(focus));
    }
    // A graph focus on every direct subpatch that `earlier`'s patch did not have, in subpatch order.
    KEInsertionModelRef focusInsertedLayersSinceInsertionModel(const KEInsertionModel& earlier) const;
    // The patch's editor data, or fresh editor data at (0, 0) when it has none (the patch is not changed).
    KEPatchEditorDataRef editorDataForRoot() const;

    // ======== LibraryInsertion

    // A library entry (identifiers and position already final) added unconnected, with its values.
    KEInsertionModelRef insertPatchFromLibrary(const KEPatchAndValuesModelRef& entry) const;
    // The same, attached to `port` (of a direct subpatch; none for unattached): spliced into that port's
    // connections through a pass-through port, taking the port's live value over. A new wireless receiver
    // joins the broadcaster for new receivers of `broadcastState`. A layer is focused in the layer panel and
    // never connected.
    KEInsertionModelRef insertPatchFromLibrary(const KEPatchAndValuesModelRef& entry,
                                               const KEPatchLibraryQueries* library,
                                               const KEPortModelRef& port, const KEValuesMap& portValues,
                                               const KEWirelessBroadcastState* broadcastState) const;
    // The direct subpatch replaced by the library's variant for the type; a broadcaster takes its receivers
    // along, a published port patch its port of the current patch. This model when there is no variant.
    KEInsertionModelRef changeTypeInfoForPatch(const KETypeInfo& typeInfo, std::uint64_t patchIdentifier,
                                               const KEPatchLibraryQueries& library) const;
    // The listed direct subpatches without their prototype, which their editor data remembers; focused.
    KEInsertionModelRef unlinkPatches(const KEIdentifierList& patches) const;
    // The listed unlinked subpatches given their prototype back and upgraded to the library's version.
    KEInsertionModelRef relinkPatchesWithPatchLibrary(const KEIdentifierList& patches,
                                                      const KEPatchLibraryQueries& library) const;

    // ======== Interactions: patches that turn input on a layer into values. `layer` is the layer patch;
    // a new patch goes to `insertionPoint` (grid cells); its output feeds `toPort` of `toPatch` when both
    // are non-zero. A missing library entry or layer port is logged and answers none.

    KEInsertionModelRef addTapForLayer(const KEPatchModelRef& layer, const KEPatchLibraryQueries& library,
                                       KEPoint insertionPoint, std::uint64_t toPatch,
                                       std::uint64_t toPort) const;
    KEInsertionModelRef addHoverForLayer(const KEPatchModelRef& layer, const KEPatchLibraryQueries& library,
                                         KEPoint insertionPoint, std::uint64_t toPatch,
                                         std::uint64_t toPort) const;
    // A long press or double tap patch 28 cells right of the insertion point, fed by a new interaction
    // patch of the layer.
    KEInsertionModelRef addLongPressForLayer(const KEPatchModelRef& layer,
                                             const KEPatchLibraryQueries& library, KEPoint insertionPoint,
                                             std::uint64_t toPatch, std::uint64_t toPort) const;
    KEInsertionModelRef addDoubleTapForLayer(const KEPatchModelRef& layer,
                                             const KEPatchLibraryQueries& library, KEPoint insertionPoint,
                                             std::uint64_t toPatch, std::uint64_t toPort) const;
    // The interaction patch of the layer, its output with `outputTag` feeding the given port.
    KEInsertionModelRef addInteractionPatchForLayer(const KEPatchModelRef& layer,
                                                    const KEPatchLibraryQueries& library,
                                                    KEPoint insertionPoint, std::uint64_t outputTag,
                                                    std::uint64_t toPatch, std::uint64_t toPort) const;
    // A scroll or kinetic switch patch of the layer driving its Position's component (0 x, 1 y) through
    // `bindingEdits`, per state in canvas documents (as `bindingsState` says) or through a binding patch.
    KEInsertionModelRef addScrollPatchForLayer(const KEPatchModelRef& layer,
                                               const KEPatchLibraryQueries& library,
                                               const KEValuesMap& layerPortValues,
                                               const KEPortBindingsState& bindingsState,
                                               KEPoint insertionPoint, std::size_t component,
                                               const KELayerVecBindingEdits& bindingEdits) const;
    KEInsertionModelRef addKineticSwitchPatchForLayer(const KEPatchModelRef& layer,
                                                      const KEPatchLibraryQueries& library,
                                                      const KEValuesMap& layerPortValues,
                                                      const KEPortBindingsState& bindingsState,
                                                      KEPoint insertionPoint, std::size_t component,
                                                      const KELayerVecBindingEdits& bindingEdits) const;
    // An output binding patch showing the layer's output `layerPort` in the graph, deleted with the layer;
    // it feeds the input port that `focus` targets. None when the library has no splitter for the type.
    KEInsertionModelRef addOutputBindingForLayerPort(const KEPortModel& layerPort, const KEPatchModel& layer,
                                                     KEPoint insertionPoint,
                                                     const KEPatchLibraryQueries& library,
                                                     const KEEditorFocus* focus) const;
    // The prepared binding patch added, fed from the layer's port and feeding the given port.
    KEInsertionModelRef addOutputBindingForLayerPort(std::uint64_t layerPort, std::uint64_t layer,
                                                     std::uint64_t toPort, std::uint64_t toPatch,
                                                     const KEPatchModelRef& bindingPatch) const;

    // ======== CanvasStates

    // A new state caused by a switch of `switchKey` ("builtin.switch", animated by a spring patch, or
    // "lattix.kineticSwitch"), based on `basedOn` (none for the start state); none when the library lacks
    // an entry.
    KEInsertionModelRef addNewCanvasStateWithSwitchAnimation(std::string_view switchKey,
                                                             const KECanvasStateModelRef& basedOn,
                                                             const KEPatchLibraryQueries& library) const;
    // A new state with the given switch and animation entries (copies with fresh identifiers, or none).
    KEInsertionModelRef addNewCanvasStateWithSwitch(const KEPatchAndValuesModelRef& switchEntry,
                                                    const KECanvasStateModelRef& basedOn,
                                                    const KEPatchAndValuesModelRef& animationEntry) const;
    KEInsertionModelRef addNewCanvasState() const;
    // The stored state removed; focused on the last remaining state (0 when none remains). Its child states
    // take its parent, and each combiner it recorded leaves its chain: what fed the combiner's start input
    // now feeds what the combiner fed; a bottom-most combiner's base value (its start input's value in
    // `livePortValues`) moves to the start input it fed.
    KEInsertionModelRef deleteCanvasState(std::uint64_t state, const KEValuesMap& livePortValues = {}) const;

    // ======== LayerToggle: the layer panel's show and hide command

    // Whether some row of the listed layers has an Enable input.
    static bool canToggleLayersEnabled(const KEIdentifierList& layers,
                                       const std::vector<KELayerRowModelRef>& layerRowModels);
    // The Enable value a toggle sets: true (show) when one listed layer is disabled, else false (hide).
    static bool expectedResultForToggleLayerEnabled(const KEIdentifierList& layers,
                                                    const KEPatchModel& currentPatch,
                                                    const KEValuesMap& portValues);
    // The focus's selected layers' Enable inputs set to the value the rule gives for `layers`.
    KEInsertionModelRef toggleLayersEnabled(const KEIdentifierList& layers,
                                            const KEValuesMap& portValues) const;

    // ======== PatchPositioning

    // Every patch to lay out placed in a row from `startingPoint` (grid cells) to the right, each moved
    // below the nodes it would overlap; nothing left to lay out. This model when nothing is to be laid out.
    KEInsertionModelRef
    positionPatchesUsingStartingInsertionPoint(KEPoint startingPoint,
                                               const KEPatchLayoutCoordinator& coordinator) const;
    // The patches that an edit added to `before` (the current patch as it was) at places of its own (an
    // interaction and the patch it feeds, an offset patch beside its source) moved down until none overlaps
    // a node of the coordinator's layout: those wired to each other together, keeping their places
    // relative to each other, each group clear of the groups before it too; then the patches to lay out
    // placed from `startingPoint` as above, clear of those as well. Added layers keep their place. This
    // model when nothing moves or is to be laid out.
    KEInsertionModelRef placePatchesAddedSincePatch(const KEPatchModel& before, KEPoint startingPoint,
                                                    const KEPatchLayoutCoordinator& coordinator) const;

    // ======== Resources: `value` is the port value that refers to the resource. A resource of a kind
    // without such a patch leaves this model unchanged.

    // A layer showing the resource, named after its file, sized by its pixels over its scale, at `position`.
    KEInsertionModelRef addLayerWithResourceInfo(const KEResourceInfoRef& info, const KEValueRef& value,
                                                 KEPoint position,
                                                 const KEPatchLibraryQueries& library) const;
    // A constant patch that outputs the resource, at `graphPosition`.
    KEInsertionModelRef
    addResourceAsConstantPatchWithResourceInfo(const KEResourceInfoRef& info, const KEValueRef& value,
                                               KEPoint graphPosition,
                                               const KEPatchLibraryQueries& library) const;
    // An Image loop builder with one input per resource holding `values` in order.
    KEInsertionModelRef addResourcesAsLoop(const std::vector<KEResourceInfoRef>& infos,
                                           const std::vector<KEValueRef>& values, KEPoint graphPosition,
                                           const KEPatchLibraryQueries& library) const;

    // ======== Publishing

    // The port of a direct subpatch published as a port of the current patch through a new group input or
    // output patch placed at `insertionPoint`, which the result focuses. None when no direct subpatch has
    // the port, or when it is an input that is already fed.
    KEInsertionModelRef publishPort(std::uint64_t port, const KEPatchPrototypeNameLookup& nameLookup,
                                    KEPoint insertionPoint, const KEPortBindingsState& bindingsState) const;
    // The listed direct subpatches moved into a new patch group centred where they stood, each crossing
    // connection routed through a port of its own; focused on the group. None, logged, when the library has
    // no group input patch for the type of an incoming connection.
    KEInsertionModelRef groupPatches(const KEIdentifierList& patches, const KEPatchLibraryQueries& library,
                                     const KEPortBindingsState& bindingsState) const;
    // The listed layers grouped (as groupLayers does), then moved with the listed plain patches and the
    // patches tied to those layers (bindings, combiners, output bindings) into a new component, a layer
    // with its own layer tree, that takes the group layer's place; focused on it. None when either grouping
    // is refused.
    KEInsertionModelRef createComponentWithPatches(const KEIdentifierList& patches, KESize deviceScreenSize,
                                                   const KEValuesMap& graphPortValues,
                                                   const KEPatchLibraryQueries& library,
                                                   const KEPortBindingsState& bindingsState,
                                                   const KEEditorRendererBridge* rendererBridge) const;

    // ======== LayerGrouping

    // The layers (in selection order) put into a new group layer that stands where they are rendered, each
    // grouped layer given the Position that keeps it there (through an offset patch when its Position is
    // driven by a connection); focused on the group in the layer panel. Without the viewer's geometry
    // (no bridge, or nothing measured) it is logged and this very model answered.
    KEInsertionModelRef groupLayers(const KEIdentifierList& layers, KESize deviceScreenSize,
                                    const KEPatchLibraryQueries& library, const KEValuesMap& graphPortValues,
                                    const KEPortBindingsState& bindingsState,
                                    const KEEditorRendererBridge* rendererBridge) const;
    // The group layers dissolved: each one's masked layers and sublayers take its place and its patch
    // goes. Every sublayer stays where the viewer renders it: its Position is recomputed in the group's
    // parent from the rendered geometry (as grouping does), and the group's Scale and Opacity multiply, its
    // Rotation adds, into the sublayer's own plain values. Without the viewer's geometry, or for an
    // identifier that names no group layer, it is logged and none answered rather than let layers jump.
    KEInsertionModelRef ungroupLayers(const KEIdentifierList& groups, KESize deviceScreenSize,
                                      const KEPatchLibraryQueries& library, const KEValuesMap& graphPortValues,
                                      const KEPortBindingsState& bindingsState,
                                      const KEEditorRendererBridge* rendererBridge) const;
    static KELayerGroupInfo layerGroupInfoForLayers(const KEIdentifierList& layers, KESize screenSize,
                                                    const std::vector<KELayerRowModelRef>& rowModels,
                                                    const KEPatchModel& patch,
                                                    const KEEditorRendererBridge* rendererBridge);
    // Whether some ancestor of the layer (through sublayer parents) is among `layers`.
    static bool ancestorLayerIsAlsoBeingGrouped(std::uint64_t layer, const KEIdentifierList& layers,
                                                const KEPatchModel& patch);
    // The identifier to ask the renderer about: a component's own for its bottom-most top-level layer.
    static std::uint64_t identifierForLayerIdentifier(std::uint64_t layer, const KEPatchModel& patch);
    // The input carrying the value of a binding or combiner patch.
    static KEPortModelRef portModelToConnectOffsetPatchForBindingPatch(const KEPatchModel& patch);
    // b - a, component by component.
    static KEFloatVec4 offsetForVector4(KEFloatVec4 a, KEFloatVec4 b);
    // `currentPatch` with a "Grouping Offset" addition patch spliced into `existingConnection` (which
    // feeds `port`), its added operand written into `values`.
    static KEPatchModelRef insertOffsetBindingForPort(const KEPortModel& port,
                                                      const KEConnectionModel& existingConnection,
                                                      const KEPatchModelRef& currentPatch,
                                                      const KEPatchLibraryQueries& library,
                                                      KEValuesMap& values, const KEValueRef& offsetValue);

    // ======== LayerArrangement: edits of the layer tree alone. The mask edits keep this model's focus,
    // values, patches to lay out and resources, and answer none when the edit is not possible. Masks do not
    // nest: an edit that would put a mask among masked layers is refused.

    // The layers brought to the front or forward, or sent backward or to the back, among their siblings;
    // focused on them. This very model when nothing moves.
    KEInsertionModelRef arrangeLayers(const KEIdentifierList& layers,
                                      KELayerArrangeOperation operation) const;
    // The layer made the mask of the layer directly above it (after those it already masks).
    KEInsertionModelRef createLayerMaskWithLayerId(std::uint64_t layer) const;
    // The mask layer made to mask the given layers, taken out of wherever they stand.
    KEInsertionModelRef maskLayerID(std::uint64_t mask, const KEIdentifierList& maskedLayers) const;
    // The mask a plain layer again, its masked layers directly above it.
    KEInsertionModelRef unsetAsMaskWithLayerId(std::uint64_t layer) const;
    // The layer made the top-most masked layer of the mask directly below it.
    KEInsertionModelRef addToAdjacentMaskWithLayerId(std::uint64_t layer) const;
    // The masked layer put directly above its mask.
    KEInsertionModelRef removeFromMaskedLayers(std::uint64_t layer) const;

    // ======== WirelessMutations

    // The broadcaster (a subpatch of the current patch) named after the patch owning `port` when the user
    // named that patch; the empty name otherwise.
    KEInsertionModelRef customNamedBroadcasterForPatch(const KEPatchModel& broadcaster,
                                                       const KEPatchPrototypeNameLookup& nameLookup,
                                                       const KEPortModelRef& port) const;

    // ======== CombinerMutations: in canvas documents each layer input takes a value per canvas state
    // through a chain of combiner patches, one per state, wired through their start inputs; the top-most
    // feeds the input. `layerPatch` names the layer the new patches belong to; `point` is in grid cells.

    // The combiner with its start and value inputs of `typeInfo`, its other ports unchanged.
    static KEPatchModelRef updateCombinerToMatchTypeInfo(const KEPatchModel& combiner,
                                                         const KETypeInfoRef& typeInfo);
    // A fresh copy of the library's combiner for the type, named, at `point`, focused and to be laid out;
    // no model when the library has none.
    KECombinerInsertion insertCombinerPatchWithPortType(const KETypeInfoRef& typeInfo, KEPoint point,
                                                        std::uint64_t layerPatch, std::string name,
                                                        const KEPatchLibraryQueries& library) const;
    // The combiner recorded in the transitions of the stored canvas state `state`; this model when no
    // stored state has that identifier (the start state is never stored).
    KEInsertionModelRef associateCombiner(std::uint64_t combiner, std::uint64_t targetPort,
                                          std::uint64_t state) const;
    // A new combiner for `state` on top of `stack`'s chain, feeding the stack's target, recorded in the
    // state, its progress 1.0 in the start state and animated by the state's switch otherwise. With an
    // empty stack the start input takes `baseValue`; `stateValue` (or none) goes to the value input. No
    // model when the state has a combiner already or the chain is not one line; a model with only a focus
    // on the feeding patch when an empty stack's target is fed already.
    KECombinerInsertion insertCombinerForState(std::uint64_t state, const KECombinerStack& stack,
                                               std::string name, const KEValueRef& stateValue,
                                               const KEValueRef& baseValue, std::uint64_t layerPatch,
                                               const KETypeInfoRef& typeInfo,
                                               const KEPatchLibraryQueries& library, KEPoint point) const;
    // One component of a vector layer input driven in `state` through a hidden vector patch (reused when
    // `binding` has one) whose component input takes a combiner chain: the new combiner's value input fed
    // by `valuePort` of `valuePatch` (when both are non-zero). No model for an input bound as a whole.
    KEInsertionModelRef addLayerVecBindingForPort(const KEPortModelRef& layerPort, std::size_t component,
                                                  std::uint64_t valuePort, std::uint64_t valuePatch,
                                                  const KEPatchModelRef& layerPatch, std::uint64_t state,
                                                  const KEPortBindingModelRef& binding, KEPoint point,
                                                  const KEPatchLibraryQueries& library) const;
    // The same with the value `componentValue` for the state; the start value and the vector patch's
    // inputs come from `layerPortCurrentValue` (the base component value is not consulted).
    KEInsertionModelRef addLayerVecBindingForPort(const KEPortModelRef& layerPort, std::size_t component,
                                                  double componentValue, double baseLayerComponentValue,
                                                  const KEValueRef& layerPortCurrentValue,
                                                  const KEPatchModelRef& layerPatch, std::uint64_t state,
                                                  const KEPortBindingModelRef& binding, KEPoint point,
                                                  const KEPatchLibraryQueries& library) const;
    // The hidden vector patch of a component binding with `drivenBy` (a combiner or binding patch) added
    // to the patches it is deleted with: an existing one keeps its position, hidden flag and layer, a new
    // one is hidden at the origin.
    static KEPatchModelRef vectorBindingPatchDrivenBy(const KEPatchModel& vector, bool existing,
                                                      std::uint64_t drivenBy);
    // The hidden vector patch that feeds input `port`, or none.
    KEPatchModelRef findExistingVectorBindingPatchForPort(std::uint64_t port) const;

    // ======== LegacyBindingMutations: outside canvas documents a layer input is driven by a layer binding
    // patch next to its layer, one component of a vector input through a hidden vector patch.

    // A binding patch at `point` feeding the whole input and holding `portValue`, fed by the output that
    // `focus` selects, else by a new vector patch of the value's components for a position, size or
    // rotation (placed 91 cells times `sizeMultiplier` to the left). An input fed already is only focused.
    KEInsertionModelRef l_addLayerBindingForLayerPort(const KEPortModelRef& layerPort,
                                                      const KEPatchModelRef& layerPatch, KEPoint point,
                                                      const KEValueRef& portValue,
                                                      const KEPatchLibraryQueries& library,
                                                      const KEEditorFocus* focus,
                                                      double sizeMultiplier) const;
    // One component bound through a binding patch fed by the output this model's focus selects (the
    // component value and the binding are not consulted).
    KEInsertionModelRef l_addLayerVecBindingForPort(const KEPortModelRef& layerPort, std::size_t component,
                                                    double componentValue,
                                                    const KEValueRef& layerPortCurrentValue,
                                                    const KEPatchModelRef& layerPatch,
                                                    const KEPortBindingModelRef& binding, KEPoint point,
                                                    const KEPatchLibraryQueries& library) const;
    // One component bound through a binding patch fed by `valuePort` of `valuePatch` (when both are
    // non-zero). An input fed by something other than a two- or three-component vector patch, or a
    // component fed already, is only focused.
    KEInsertionModelRef l_addLayerVecBindingForPort(const KEPortModelRef& layerPort,
                                                    const KEValueRef& currentValue, std::size_t component,
                                                    std::uint64_t valuePort, std::uint64_t valuePatch,
                                                    const KEPatchModelRef& layerPatch,
                                                    const KEPortBindingModelRef& binding, KEPoint point,
                                                    const KEPatchLibraryQueries& library) const;

    // ======== ConnectionMutations

    // The connection from `outputPort` to `inputPort`, both ports of direct subpatches, replacing what fed
    // the input; logged, and no model, when either port is unknown.
    KEInsertionModelRef addConnectionToPort(std::uint64_t inputPort, std::uint64_t outputPort) const;
    // The direct subpatch owning the port; 0 when none does.
    std::uint64_t findPatchForPort(std::uint64_t port) const;
    // `outputPort` connected to a layer input (its component `component`, or the whole input for
    // KENotFound) through its binding: a combiner for the focused canvas state with `useCombiners`, a
    // layer binding patch otherwise. `currentValue` is the input's live value, or none.
    KEInsertionModelRef addConnectionToLayerPort(const KEPortModelRef& layerPort, std::uint64_t component,
                                                 const KEPatchModelRef& layerPatch,
                                                 const KEValueRef& currentValue, std::uint64_t outputPort,
                                                 const KEPortBindingsState& bindingsState,
                                                 const KEPatchLibraryQueries& library, bool useCombiners,
                                                 KEPoint point, const KEEditorFocusRef& focus,
                                                 double sizeMultiplier) const;

  private:
    // Whether the model has a patch; an operation asked of a model without one is logged.
    bool hasPatchOrLog(std::string_view operation) const;
    KEInsertionModelRef addLayerReadingPatch(std::string_view key, std::string_view missing,
                                             const KEPatchModelRef& layer,
                                             const KEPatchLibraryQueries& library, KEPoint insertionPoint,
                                             std::uint64_t outputTag, std::uint64_t toPatch,
                                             std::uint64_t toPort) const;
    KEInsertionModelRef addTimedInteractionForLayer(std::string_view key, const KEPatchModelRef& layer,
                                                    const KEPatchLibraryQueries& library,
                                                    KEPoint insertionPoint, std::uint64_t toPatch,
                                                    std::uint64_t toPort) const;
    KEInsertionModelRef
    driveLayerPositionComponent(const KEPatchModelRef& layer, const KEPortModelRef& position,
                                std::uint64_t outputPort, std::uint64_t outputPatch,
                                const KEValuesMap& layerPortValues, const KEPortBindingsState& bindingsState,
                                KEPoint point, std::size_t component, const KEPatchLibraryQueries& library,
                                const KELayerVecBindingEdits& bindingEdits) const;
    KEInsertionModelRef
    createGroupHierarchyForLayers(const KEIdentifierList& layers, const KELayerHierarchyModelRef& groupParent,
                                  bool isMasked, const KEPatchModelRef& groupPrototype,
                                  const std::map<std::uint64_t, KEValueRef>& groupValues) const;
    KEInsertionModelRef maskLayerID(std::uint64_t mask, const KEIdentifierList& maskedLayers,
                                    const KELayerHierarchyModelRef& maskNode) const;
    KEInsertionModelRef insertResourcePatch(const KEPatchModelRef& patch,
                                            const KEPatchAndValuesModelRef& copy, KEValuesMap values,
                                            const std::vector<KEResourceInfoRef>& addedResources) const;

    KEPatchModelRef patch_;
    KEValuesMap values_;
    KEEditorFocusRef focus_;
    std::optional<KEIdentifierList> patchesToLayout_;
    KEResourceList resources_;
};
