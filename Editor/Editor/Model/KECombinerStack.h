// KECombinerStack: the editor's read-only view of one chain of combiner patches that drives a layer input
// (or a component input of a vector binding patch) across canvas states. The chain is wired through the
// combiners' start inputs: the bottom-most combiner's start input holds the start state's value, each
// further combiner blends from the one below it, and the top-most one feeds the target port. A stack tells
// which combiner belongs to which state and which port shows, takes or animates a state's value. Older
// documents drive an input through a single layer binding patch instead: a legacy stack.
//
// Stacks are derived anew from the current patch with every derivation of the port bindings and compare by
// identity only.

#pragma once

#include "Model/KEConnectionModel.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KECanvasStateTreeNode;
class KECombinerStack;
class KEPatchModel;
class KEPortModel;
using KECanvasStateTreeNodeRef = std::shared_ptr<const KECanvasStateTreeNode>;
using KECombinerStackRef = std::shared_ptr<const KECombinerStack>;
using KEPatchModelRef = std::shared_ptr<const KEPatchModel>;
using KEPortModelRef = std::shared_ptr<const KEPortModel>;

// The layer property combiner patch and its inputs by tag.
inline constexpr std::string_view kCombinerPrototype = "builtin.layer.combiner";
inline constexpr std::uint64_t kCombinerProgressTag = 1;
inline constexpr std::uint64_t kCombinerStartTag = 2;
inline constexpr std::uint64_t kCombinerValueTag = 3;
inline constexpr std::uint64_t kCombinerTransitionTypeTag = 4;
// The value input of a legacy layer binding patch.
inline constexpr std::uint64_t kLayerBindingValueTag = 1;

class KECombinerStack final {
    struct Passkey {};

  public:
    // State identifier to the chain patch recorded for it (0: the start state and unnamed patches).
    using CombinersByState = std::map<std::uint64_t, KEPatchModelRef>;
    // Chain patch identifier to the connection into its value input.
    using ValueConnections = std::map<std::uint64_t, KEConnectionModel>;

    static KECombinerStackRef combinerStackWithTargetPort(KEPortModelRef targetPort,
                                                          KEPatchModelRef targetPatch,
                                                          KECanvasStateTreeNodeRef rootCanvasState,
                                                          CombinersByState combinersByState,
                                                          std::vector<KEPatchModelRef> orderedCombiners,
                                                          ValueConnections valueConnections);
    // A legacy stack of one layer binding patch, recorded under state 0.
    static KECombinerStackRef
    l_combinerStackWithTargetPort(KEPortModelRef targetPort, KEPatchModelRef targetPatch,
                                  KEPatchModelRef legacyBindingPatch,
                                  const std::optional<KEConnectionModel>& valueConnection);
    // A stack without combiners. Both targets are required: without them it is a caller's error (logged,
    // and none is answered).
    static KECombinerStackRef emptyStackWithTargetPort(KEPortModelRef targetPort,
                                                       KEPatchModelRef targetPatch);

    KECombinerStack(Passkey, KECanvasStateTreeNodeRef rootCanvasState, bool isLegacyBinding,
                    KEPortModelRef targetPort, KEPatchModelRef targetPatch,
                    std::vector<KEPatchModelRef> orderedCombiners, CombinersByState combinersByState,
                    ValueConnections valueConnections);

    const KECanvasStateTreeNodeRef& rootCanvasState() const { return rootCanvasState_; }
    bool isLegacyBinding() const { return isLegacyBinding_; }
    const KEPortModelRef& targetPort() const { return targetPort_; }
    const KEPatchModelRef& targetPatch() const { return targetPatch_; }
    // Bottom-most first; the last one feeds the target port.
    const std::vector<KEPatchModelRef>& orderedCombiners() const { return orderedCombiners_; }
    const CombinersByState& combinersByState() const { return combinersByState_; }
    const ValueConnections& valueConnections() const { return valueConnections_; }

    // ---- Queries by canvas state (0 is the start state). Each answers none where no port applies; callers
    // then fall back to the target port themselves.

    // The port that shows the state's value: for a state without a combiner of its own, the value of its
    // nearest ancestor that has one.
    KEPortModelRef portToReadTopMostValueForState(std::uint64_t state) const;
    // The port that takes a new value for the state: its own combiner's value input.
    KEPortModelRef portToWriteValueForState(std::uint64_t state) const;
    // The transition type input of the state's own combiner.
    KEPortModelRef portToWriteTypeForState(std::uint64_t state) const;
    bool hasCombinerForState(std::uint64_t state) const;
    // Whether the state's combiner takes its value from a connection.
    bool valuePortHasIncomingConnectionForState(std::uint64_t state) const;

    // "<KECombinerStack 0x... target:N>".
    std::string description() const;

  private:
    KEPatchModelRef combinerForState(std::uint64_t state) const;
    // The start input of the bottom-most chain patch, or the target port of a stack without one.
    KEPortModelRef startStatePort() const;

    KECanvasStateTreeNodeRef rootCanvasState_;
    bool isLegacyBinding_;
    KEPortModelRef targetPort_;
    KEPatchModelRef targetPatch_;
    std::vector<KEPatchModelRef> orderedCombiners_;
    CombinersByState combinersByState_;
    ValueConnections valueConnections_;
};
