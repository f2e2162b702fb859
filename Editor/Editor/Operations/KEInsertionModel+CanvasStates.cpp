// KEInsertionModel canvas states: adding a named state together with the switch (and spring animation)
// patches that cause it, and deleting a state.

#include "Operations/KEInsertionModel.h"

#include "Operations/KEPatchLibraryQueries.h"

#include "Model/KECanvasStateModel.h"
#include "Model/KECombinerStack.h"
#include "Model/KEEditorFocus.h"
#include "Model/KELocalization.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"

#include "Outcome/KELog.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::string_view kKineticSwitch = "lattix.kineticSwitch";

// "%@ Copy" with the name filled in, through the localised format.
std::string copyName(const std::string& name) {
    std::string format = KELocalizedString("%@ Copy");
    if (const std::size_t at = format.find("%@"); at != std::string::npos) {
        format.replace(at, 2, name);
    }
    return format;
}

KEPatchAndValuesModelRef freshCopy(const KEPatchAndValuesModelRef& entry) {
    return entry && entry->patch() ? entry->copyByChangingAllIdentifiersRecursively() : nullptr;
}

} // namespace

KEInsertionModelRef
KEInsertionModel::addNewCanvasStateWithSwitchAnimation(std::string_view switchKey,
                                                       const KECanvasStateModelRef& basedOn,
                                                       const KEPatchLibraryQueries& library) const {
    const KEPatchAndValuesModelRef switchEntry = freshCopy(library.defaultPrototypeWithKey(switchKey));
    if (!switchEntry) {
        return nullptr;
    }
    // A kinetic switch animates by itself.
    const KEPatchAndValuesModelRef animationEntry =
        switchKey == kKineticSwitch ? switchEntry
                                    : freshCopy(library.defaultPrototypeWithKey("builtin.bouncy"));
    if (!animationEntry) {
        return nullptr;
    }
    return addNewCanvasStateWithSwitch(switchEntry, basedOn, animationEntry);
}

KEInsertionModelRef KEInsertionModel::addNewCanvasState() const {
    return addNewCanvasStateWithSwitch(nullptr, nullptr, nullptr);
}

KEInsertionModelRef
KEInsertionModel::addNewCanvasStateWithSwitch(const KEPatchAndValuesModelRef& switchEntry,
                                              const KECanvasStateModelRef& basedOn,
                                              const KEPatchAndValuesModelRef& animationEntry) const {
    if (!hasPatchOrLog("addNewCanvasState")) {
        return nullptr;
    }
    const KEPatchEditorDataRef editorData = editorDataForRoot();
    const std::string name =
        basedOn && !basedOn->name().empty() ? copyName(basedOn->name()) : KELocalizedString("New State");

    KEInsertionModelRef model = shared_from_this();
    const KEPatchModelRef switchPatch =
        switchEntry && switchEntry->patch() ? switchEntry->patch()->modelByChangingName(name) : nullptr;
    const KEPatchModelRef animationPatch = animationEntry ? animationEntry->patch() : nullptr;
    if (switchPatch) {
        model = model->insertPatchFromLibrary(KEPatchAndValuesModel::modelWithPatch(
            switchPatch, switchEntry->values(), switchEntry->resources()));
        if (animationPatch && animationPatch->identifier() != switchPatch->identifier()) {
            model = model->insertPatchFromLibrary(animationEntry);
            if (!switchPatch->outputs().empty() && !animationPatch->inputs().empty()) {
                model = model->addConnection(KEConnectionModel::modelWithFromPortIdentifier(
                    switchPatch->firstOutputPortID(), switchPatch->identifier(),
                    animationPatch->firstInputPortID(), animationPatch->identifier()));
            }
        }
    }

    const KECanvasStateModelRef state =
        KECanvasStateModel::modelWithName(name, KEIdentifierCreate(), basedOn ? basedOn->identifier() : 0,
                                          switchPatch ? switchPatch->identifier() : 0, {});
    std::vector<KECanvasStateModelRef> states =
        editorData->canvasStates().value_or(std::vector<KECanvasStateModelRef>{});
    states.push_back(state);
    const KEPatchModelRef patch =
        model->patch()->modelByApplyingEditorData(editorData->withCanvasStates(std::move(states)));

    return modelWithPatch(patch, model->values(), KEEditorFocus::canvasState(state->identifier()),
                          KEIdentifierList{switchPatch ? switchPatch->identifier() : 0,
                                           animationPatch ? animationPatch->identifier() : 0},
                          resources_);
}

KEInsertionModelRef KEInsertionModel::deleteCanvasState(std::uint64_t state,
                                                        const KEValuesMap& livePortValues) const {
    if (!hasPatchOrLog("deleteCanvasState")) {
        return nullptr;
    }
    const KEPatchEditorDataRef editorData = editorDataForRoot();
    const std::vector<KECanvasStateModelRef> states =
        editorData->canvasStates().value_or(std::vector<KECanvasStateModelRef>{});

    // The deleted states' children move up to the deleted state's parent, so that none is cut off from the
    // start state.
    std::vector<KECanvasStateModelRef> remaining;
    KEIdentifierList combiners;
    std::uint64_t newParent = 0;
    for (const KECanvasStateModelRef& stored : states) {
        if (stored && stored->identifier() == state) {
            newParent = stored->parentStateIdentifier();
            for (const KECanvasStateTransitionAssoc& transition : stored->transitions()) {
                combiners.push_back(transition.combinerId);
            }
        }
    }
    for (const KECanvasStateModelRef& stored : states) {
        if (!stored || stored->identifier() == state) {
            continue;
        }
        remaining.push_back(stored->parentStateIdentifier() == state ? stored->modelWithParent(newParent)
                                                                     : stored);
    }

    KEPatchModelRef patch = patch_->modelByApplyingEditorData(editorData->withCanvasStates(remaining));
    KEValuesMap values = values_;

    // Each combiner of the deleted state leaves its chain: whatever fed its start input now feeds what the
    // combiner fed, and a bottom-most combiner hands its base value on. Left in place, it would read as a
    // combiner of the start state.
    for (const std::uint64_t identifier : combiners) {
        const KEPatchModelRef combiner = patch->findPatchWithIdentifier(identifier);
        if (!combiner || combiner->prototype() != kCombinerPrototype || combiner->outputs().empty()) {
            KELog("Canvas state " + std::to_string(state) + " names " + std::to_string(identifier) +
                  ", which is no combiner of the patch; it is left as it is.");
            continue;
        }
        const KEPortModelRef start = combiner->findInputPortWithTag(kCombinerStartTag);
        const std::optional<KEConnectionModel> feed =
            start ? patch->findConnectionToInputPort(start->identifier()) : std::nullopt;
        const KEConnectionList targets = patch->findConnectionsFromOutputPort(combiner->firstOutputPortID());
        std::optional<KEValueRef> baseValue;
        if (!feed && start) {
            if (const auto live = livePortValues.find(start->identifier()); live != livePortValues.end()) {
                baseValue = live->second;
            } else if (const auto edited = values_.find(start->identifier()); edited != values_.end()) {
                baseValue = edited->second;
            }
        }
        // Its connections go first, so that the deletion does not bridge its progress source into the chain.
        KEConnectionList untouched;
        for (const KEConnectionModel& connection : patch->connections()) {
            if (connection.fromPatch() != combiner->identifier() &&
                connection.toPatch() != combiner->identifier()) {
                untouched.push_back(connection);
            }
        }
        patch = patch->modelWithConnections(std::move(untouched))
                    ->modelByDeletingPatchesWithIdentifiers({combiner->identifier()});
        for (const KEConnectionModel& target : targets) {
            // A hidden vector patch goes with the last combiner it was deleted with.
            if (target.toPatch() != patch->identifier() &&
                !patch->findPatchWithIdentifier(target.toPatch())) {
                continue;
            }
            if (feed) {
                patch = patch->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
                    feed->fromPort(), feed->fromPatch(), target.toPort(), target.toPatch()));
            } else if (baseValue) {
                values.insert_or_assign(target.toPort(), *baseValue);
            }
        }
        for (const KEPortModelRef& input : combiner->inputs()) {
            values.erase(input->identifier());
        }
    }

    const std::uint64_t focused = remaining.empty() ? 0 : remaining.back()->identifier();
    return modelWithPatch(std::move(patch), std::move(values), KEEditorFocus::canvasState(focused),
                          patchesToLayout_, resources_);
}
