// Port bindings: how each input of each layer of the current patch is driven across canvas states.
// KEPortBindingModel answers for one layer input: bound to the entire port (fed by a layer binding patch or
// the top of a combiner chain, with one combiner stack) or bound per component (fed by a vector patch whose
// component inputs may each have a stack). KEPortBindingsState holds the bindings of the whole current
// patch by layer and by canvas state; the editor derives a new one after every change.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class KECanvasStateTreeNode;
class KECombinerStack;
class KELayerRowModel;
class KEPatchModel;
class KEPortBindingModel;
class KEPortBindingsState;
class KEPortModel;
using KECanvasStateTreeNodeRef = std::shared_ptr<const KECanvasStateTreeNode>;
using KECombinerStackRef = std::shared_ptr<const KECombinerStack>;
using KELayerRowModelRef = std::shared_ptr<const KELayerRowModel>;
using KEPatchModelRef = std::shared_ptr<const KEPatchModel>;
using KEPortBindingModelRef = std::shared_ptr<const KEPortBindingModel>;
using KEPortBindingsStateRef = std::shared_ptr<const KEPortBindingsState>;
using KEPortModelRef = std::shared_ptr<const KEPortModel>;

class KEPortBindingModel final {
    struct Passkey {};

  public:
    // Bound to the entire port: the stack (which may be none) in slot 0, no binding patch.
    static KEPortBindingModelRef modelWithLayerPort(KEPortModelRef layerPort,
                                                    KECombinerStackRef combinerStack);
    // Bound per component through `bindingPatch`: slot i takes stack i (null entries, and entries past the
    // fourth, leave slots empty).
    static KEPortBindingModelRef modelWithLayerPort(KEPortModelRef layerPort, KEPatchModelRef bindingPatch,
                                                    const std::vector<KECombinerStackRef>& combinerStacks);

    KEPortBindingModel(Passkey, std::array<KECombinerStackRef, 4> combinerStacks, bool isBoundToEntirePort,
                       KEPortModelRef layerPort, KEPatchModelRef bindingPatch);

    bool isBoundToEntirePort() const { return isBoundToEntirePort_; }
    const KEPortModelRef& layerPort() const { return layerPort_; }
    const KEPatchModelRef& bindingPatch() const { return bindingPatch_; }

    // Per component with a binding patch, index at most 3, and a stack in that slot.
    bool componentBound(std::size_t index) const;
    // Slot 0 of a binding to the entire port. Asking a per-component binding is a caller's error: logged,
    // and none is answered.
    KECombinerStackRef entirePortCombinerStack() const;
    // Slot `index` of a per-component binding. Asking a binding to the entire port, or an index above 3,
    // is a caller's error: logged, and none is answered.
    KECombinerStackRef combinerStackForComponent(std::size_t index) const;
    // The binding patch's input at position `index`, or none.
    KEPortModelRef targetPortForComponent(std::size_t index) const;

    // The very same layer port and stacks, and equal binding patches.
    bool isEqualToBindingModel(const KEPortBindingModel& other) const;
    static bool isEqual(const KEPortBindingModelRef& a, const KEPortBindingModelRef& b);

    // "<KEPortBindingModel 0x... boundPort:N bindingPatch:P stacks:S0 S1 S2 S3>".
    std::string description() const;
    // The stacks of the binding: slot 0 when bound to the entire port, else the four slots; empty slots
    // are none.
    const std::array<KECombinerStackRef, 4>& combinerStacks() const { return combinerStacks_; }

  private:
    std::array<KECombinerStackRef, 4> combinerStacks_;
    bool isBoundToEntirePort_;
    KEPortModelRef layerPort_;
    KEPatchModelRef bindingPatch_;
};

class KEPortBindingsState final {
    struct Passkey {};

  public:
    // Layer patch identifier to (layer input identifier to binding).
    using BindingsByLayer = std::map<std::uint64_t, std::map<std::uint64_t, KEPortBindingModelRef>>;
    // Canvas state identifier to the bindings that have a patch for that state, in order.
    using BindingsByState = std::map<std::uint64_t, std::vector<KEPortBindingModelRef>>;

    // Every direct layer binding or combiner subpatch of the current patch, by identifier.
    using CombinersByIdentifier = std::unordered_map<std::uint64_t, KEPatchModelRef>;
    // Combiner identifier to the canvas state whose transitions name it.
    using StatesByCombinerId = std::unordered_map<std::uint64_t, std::uint64_t>;

    // The bindings of every input of the layers of `rowModels` in `currentPatch`, derived afresh. Bindings
    // (and the previous state itself) that come out equal to those of `oldBindingsState` are kept, so that
    // an unchanged patch answers the very same state. Transitions of a document that break the invariants
    // the edits keep (a port of 0, a combiner that is no binding or combiner subpatch) are logged and
    // skipped.
    static KEPortBindingsStateRef
    updatedStateWithCurrentPatch(const KEPatchModel& currentPatch, KECanvasStateTreeNodeRef rootCanvasState,
                                 const std::vector<KELayerRowModelRef>& rowModels, bool isCanvasDocument,
                                 const KEPortBindingsStateRef& oldBindingsState);
    // The combiner stack that drives `port` of `owner`: a legacy stack when a layer binding patch feeds
    // it, else the chain of combiners below the patch that feeds it (walked down through start inputs,
    // each patch at most once). None when nothing of `combinersByIdentifier` feeds the port.
    static KECombinerStackRef combinerStackForPort(const KEPortModelRef& port, const KEPatchModelRef& owner,
                                                   const KECanvasStateTreeNodeRef& rootCanvasState,
                                                   const CombinersByIdentifier& combinersByIdentifier,
                                                   const StatesByCombinerId& statesByCombinerId,
                                                   const KEPatchModel& currentPatch);

    static KEPortBindingsStateRef stateWithBindings(BindingsByLayer bindingModelsByLayerId,
                                                    BindingsByState bindingModelsByState,
                                                    bool isCanvasDocument,
                                                    KECanvasStateTreeNodeRef rootCanvasState);

    KEPortBindingsState(Passkey, BindingsByLayer bindingModelsByLayerId, BindingsByState bindingModelsByState,
                        bool isCanvasDocument, KECanvasStateTreeNodeRef rootCanvasState);

    const BindingsByLayer& bindingModelsByLayerId() const { return bindingModelsByLayerId_; }
    const BindingsByState& bindingModelsByState() const { return bindingModelsByState_; }
    bool isCanvasDocument() const { return isCanvasDocument_; }
    const KECanvasStateTreeNodeRef& rootCanvasState() const { return rootCanvasState_; }

    // The binding of one layer input, or none.
    KEPortBindingModelRef bindingForLayerPort(std::uint64_t portIdentifier,
                                              std::uint64_t layerIdentifier) const;
    // Every binding of the layer's inputs (empty when none is bound); none for a layer not in the table.
    std::optional<std::vector<KEPortBindingModelRef>>
    bindingsForLayerPatch(std::uint64_t layerIdentifier) const;
    // The bindings recorded for the state, or none.
    std::optional<std::vector<KEPortBindingModelRef>> bindingsForState(std::uint64_t stateIdentifier) const;

    // The same object, or equal by-layer tables (bindings compared by isEqualToBindingModel).
    bool isEqualToBindingsState(const KEPortBindingsState& other) const;

  private:
    BindingsByLayer bindingModelsByLayerId_;
    BindingsByState bindingModelsByState_;
    bool isCanvasDocument_;
    KECanvasStateTreeNodeRef rootCanvasState_;
};
