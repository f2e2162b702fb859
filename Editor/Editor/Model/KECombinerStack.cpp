#include "Model/KECombinerStack.h"

#include "Model/KECanvasStateTreeNode.h"
#include "Model/KEPatchModel.h"
#include "Model/KEStringUtilities.h"

#include "Outcome/KELog.h"

#include <utility>

namespace {

KEPortModelRef inputWithTag(const KEPatchModelRef& patch, std::uint64_t tag) {
    return patch ? patch->findInputPortWithTag(tag) : nullptr;
}

} // namespace

KECombinerStackRef KECombinerStack::combinerStackWithTargetPort(KEPortModelRef targetPort,
                                                                KEPatchModelRef targetPatch,
                                                                KECanvasStateTreeNodeRef rootCanvasState,
                                                                CombinersByState combinersByState,
                                                                std::vector<KEPatchModelRef> orderedCombiners,
                                                                ValueConnections valueConnections) {
    return std::make_shared<const KECombinerStack>(
        Passkey{}, std::move(rootCanvasState), false, std::move(targetPort), std::move(targetPatch),
        std::move(orderedCombiners), std::move(combinersByState), std::move(valueConnections));
}

KECombinerStackRef
KECombinerStack::l_combinerStackWithTargetPort(KEPortModelRef targetPort, KEPatchModelRef targetPatch,
                                               KEPatchModelRef legacyBindingPatch,
                                               const std::optional<KEConnectionModel>& valueConnection) {
    ValueConnections valueConnections;
    if (valueConnection && legacyBindingPatch) {
        valueConnections.emplace(legacyBindingPatch->identifier(), *valueConnection);
    }
    return std::make_shared<const KECombinerStack>(
        Passkey{}, nullptr, true, std::move(targetPort), std::move(targetPatch),
        std::vector<KEPatchModelRef>{legacyBindingPatch}, CombinersByState{{0, legacyBindingPatch}},
        std::move(valueConnections));
}

KECombinerStackRef KECombinerStack::emptyStackWithTargetPort(KEPortModelRef targetPort,
                                                             KEPatchModelRef targetPatch) {
    if (!KEAssert(targetPort && targetPatch,
                  "You can't make a combiner stack without a target port and patch")) {
        return nullptr;
    }
    return std::make_shared<const KECombinerStack>(Passkey{}, nullptr, false, std::move(targetPort),
                                                   std::move(targetPatch), std::vector<KEPatchModelRef>{},
                                                   CombinersByState{}, ValueConnections{});
}

KECombinerStack::KECombinerStack(Passkey, KECanvasStateTreeNodeRef rootCanvasState, bool isLegacyBinding,
                                 KEPortModelRef targetPort, KEPatchModelRef targetPatch,
                                 std::vector<KEPatchModelRef> orderedCombiners,
                                 CombinersByState combinersByState, ValueConnections valueConnections)
    : rootCanvasState_(std::move(rootCanvasState)), isLegacyBinding_(isLegacyBinding),
      targetPort_(std::move(targetPort)), targetPatch_(std::move(targetPatch)),
      orderedCombiners_(std::move(orderedCombiners)), combinersByState_(std::move(combinersByState)),
      valueConnections_(std::move(valueConnections)) {}

KEPatchModelRef KECombinerStack::combinerForState(std::uint64_t state) const {
    const auto found = combinersByState_.find(state);
    return found == combinersByState_.end() ? nullptr : found->second;
}

KEPortModelRef KECombinerStack::startStatePort() const {
    if (orderedCombiners_.empty()) {
        return targetPort_;
    }
    return inputWithTag(orderedCombiners_.front(), kCombinerStartTag);
}

KEPortModelRef KECombinerStack::portToReadTopMostValueForState(std::uint64_t state) const {
    if (isLegacyBinding_) {
        return inputWithTag(combinerForState(0), kLayerBindingValueTag);
    }
    if (state == 0) {
        return startStatePort();
    }
    // Up the tree of states to the nearest one with a combiner; outside the tree only the start entry.
    KECanvasStateTreeNodeRef node =
        rootCanvasState_ ? rootCanvasState_->findTreeNodeForCanvasState(state) : nullptr;
    KEPatchModelRef combiner = combinerForState(node && node->state() ? node->state()->identifier() : 0);
    while (!combiner && node) {
        node = node->parent();
        if (node) {
            combiner = combinerForState(node->state() ? node->state()->identifier() : 0);
        }
    }
    return inputWithTag(combiner, kCombinerValueTag);
}

KEPortModelRef KECombinerStack::portToWriteValueForState(std::uint64_t state) const {
    if (isLegacyBinding_) {
        return inputWithTag(combinerForState(0), kLayerBindingValueTag);
    }
    if (state == 0) {
        return startStatePort();
    }
    return inputWithTag(combinerForState(state), kCombinerValueTag);
}

KEPortModelRef KECombinerStack::portToWriteTypeForState(std::uint64_t state) const {
    if (isLegacyBinding_ || state == 0) {
        return nullptr;
    }
    return inputWithTag(combinerForState(state), kCombinerTransitionTypeTag);
}

bool KECombinerStack::hasCombinerForState(std::uint64_t state) const {
    return combinerForState(state) != nullptr;
}

bool KECombinerStack::valuePortHasIncomingConnectionForState(std::uint64_t state) const {
    const KEPatchModelRef combiner = combinerForState(state);
    return combiner && valueConnections_.contains(combiner->identifier());
}

std::string KECombinerStack::description() const {
    return "<KECombinerStack " + KEAddressText(this) +
           " target:" + std::to_string(targetPort_ ? targetPort_->identifier() : 0) + ">";
}
