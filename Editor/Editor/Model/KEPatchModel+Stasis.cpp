// KEPatchModel stasis: port values that freeze the patch in one canvas state, and the output that animates
// the change into a state caused by a switch.

#include "Model/KEPatchModel.h"

#include "Model/KECanvasStateTreeNode.h"
#include "Model/KECombinerStack.h"
#include "Model/KEPatchAndValuesModel.h"

#include "Outcome/KELog.h"

namespace {

constexpr std::uint64_t kKineticSwitchProgressTag = 111;

std::string describeStates(const std::optional<std::vector<KECanvasStateModelRef>>& states) {
    if (!states) {
        return "(null)";
    }
    std::string text = "(";
    for (std::size_t i = 0; i < states->size(); ++i) {
        text +=
            (i ? ",\n    " : "\n    ") + ((*states)[i] ? (*states)[i]->description() : std::string("(null)"));
    }
    return text + "\n)";
}

} // namespace

KEPatchAndValuesModelRef KEPatchModel::modelByStasisForState(std::uint64_t state) const {
    static const std::optional<std::vector<KECanvasStateModelRef>> noStates;
    const std::optional<std::vector<KECanvasStateModelRef>>& states =
        editorData_ ? editorData_->canvasStates() : noStates;
    if (state != 0 && !(editorData_ && editorData_->canvasStateWithIdentifier(state))) {
        KELog("Rejecting Stasis because state is not found " + std::to_string(state) + " in " +
              describeStates(states) + ".");
        return nullptr;
    }
    std::vector<KECanvasStateModelRef> list{KECanvasStateModel::startStateModel()};
    if (states) {
        list.insert(list.end(), states->begin(), states->end());
    }
    const KECanvasStateTreeNodeRef node =
        KECanvasStateTreeNode::buildTreeFromStates(list)->findTreeNodeForCanvasState(state);

    KEValuesMap values;
    for (const KEPatchModelRef& combiner : subpatches_) {
        if (combiner->prototype() != kCombinerPrototype) {
            continue;
        }
        const KEPortModelRef progressPort = combiner->findInputPortWithTag(kCombinerProgressTag);
        if (!progressPort) {
            KELog("Very strange! Combiner without a progress port.");
            return nullptr;
        }
        // The nearest state on the way up to the start state that names the combiner decides.
        double progress = 0.0;
        bool named = false;
        for (KECanvasStateTreeNodeRef at = node; at && !named; at = at->parent()) {
            for (const KECanvasStateTransitionAssoc& transition : at->state()->transitions()) {
                if (transition.combinerId == combiner->identifier()) {
                    progress = transition.progress ? 1.0 : 0.0;
                    named = true;
                    break;
                }
            }
        }
        values.insert_or_assign(progressPort->identifier(), KEValue::valueWithFloat(progress));
    }
    return KEPatchAndValuesModel::modelWithPatch(shared_from_this(), std::move(values));
}

KEProgressOutputResult KEPatchModel::findProgressOutputForSwitch(std::uint64_t identifier) const {
    const KEPatchModelRef patch = findPatchWithIdentifier(identifier);
    if (!patch) {
        return {};
    }
    if (patch->prototype() == "lattix.kineticSwitch") {
        const KEPortModelRef output = patch->findOutputPortWithTag(kKineticSwitchProgressTag);
        return output ? KEProgressOutputResult{patch->identifier(), output->identifier()}
                      : KEProgressOutputResult{};
    }
    if (patch->prototype() == "builtin.switch" && !patch->outputs().empty()) {
        for (const KEConnectionModel& connection :
             findConnectionsFromOutputPort(patch->firstOutputPortID())) {
            const KEPatchModelRef target = findPatchWithIdentifier(connection.toPatch());
            if (target && target->prototype() == "builtin.bouncy" && !target->outputs().empty()) {
                return {target->identifier(), target->firstOutputPortID()};
            }
        }
    }
    return {};
}
