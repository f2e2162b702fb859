#include "Model/KEPortBindingsState.h"

#include "Model/KECanvasStateTreeNode.h"
#include "Model/KECombinerStack.h"
#include "Model/KELayerRowModel.h"
#include "Model/KEPatchModel.h"
#include "Model/KEStringUtilities.h"

#include "Outcome/KELog.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

bool bindingsEqual(const std::map<std::uint64_t, KEPortBindingModelRef>& a,
                   const std::map<std::uint64_t, KEPortBindingModelRef>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& left, const auto& right) {
        return left.first == right.first && KEPortBindingModel::isEqual(left.second, right.second);
    });
}

bool tablesEqual(const KEPortBindingsState::BindingsByLayer& a,
                 const KEPortBindingsState::BindingsByLayer& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& left, const auto& right) {
        return left.first == right.first && bindingsEqual(left.second, right.second);
    });
}

bool tablesEqual(const KEPortBindingsState::BindingsByState& a,
                 const KEPortBindingsState::BindingsByState& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& left, const auto& right) {
        return left.first == right.first &&
               std::equal(left.second.begin(), left.second.end(), right.second.begin(), right.second.end(),
                          KEPortBindingModel::isEqual);
    });
}

std::string describeStack(const KECombinerStackRef& stack) {
    return stack ? stack->description() : "(null)";
}

// What a derivation looks up again and again, indexed once: the first connection into each input and the
// first subpatch with each identifier, as the patch's linear searches find them.
class PatchIndex {
  public:
    explicit PatchIndex(const KEPatchModel& patch) {
        for (const KEConnectionModel& connection : patch.connections()) {
            intoPort_.try_emplace(connection.toPort(), connection);
        }
        for (const KEPatchModelRef& subpatch : patch.subpatches()) {
            subpatches_.try_emplace(subpatch->identifier(), subpatch);
        }
    }

    std::optional<KEConnectionModel> connectionInto(std::uint64_t port) const {
        const auto found = intoPort_.find(port);
        return found == intoPort_.end() ? std::nullopt : std::optional<KEConnectionModel>(found->second);
    }

    KEPatchModelRef subpatch(std::uint64_t identifier) const {
        const auto found = subpatches_.find(identifier);
        return found == subpatches_.end() ? nullptr : found->second;
    }

  private:
    std::unordered_map<std::uint64_t, KEConnectionModel> intoPort_;
    std::unordered_map<std::uint64_t, KEPatchModelRef> subpatches_;
};

KECombinerStackRef buildStack(const KEPortModelRef& port, const KEPatchModelRef& owner,
                              const KECanvasStateTreeNodeRef& rootCanvasState,
                              const KEPortBindingsState::CombinersByIdentifier& combinersByIdentifier,
                              const KEPortBindingsState::StatesByCombinerId& statesByCombinerId,
                              const PatchIndex& index) {
    const auto sourceOf = [&](std::uint64_t inputIdentifier) -> KEPatchModelRef {
        const std::optional<KEConnectionModel> connection = index.connectionInto(inputIdentifier);
        if (!connection) {
            return nullptr;
        }
        const auto found = combinersByIdentifier.find(connection->fromPatch());
        return found == combinersByIdentifier.end() ? nullptr : found->second;
    };
    KEPatchModelRef source = port ? sourceOf(port->identifier()) : nullptr;
    if (!source) {
        return nullptr;
    }
    if (source->isLayerBinding()) {
        const KEPortModelRef valuePort = source->findInputPortWithTag(kLayerBindingValueTag);
        if (!valuePort) {
            KELog("Weird, can't find the value port on the layer binding patch.");
            return nullptr;
        }
        return KECombinerStack::l_combinerStackWithTargetPort(port, owner, source,
                                                              index.connectionInto(valuePort->identifier()));
    }

    // Down the chain from the top through the start inputs. A document may loop the chain back on itself:
    // the walk ends at the first patch met twice.
    std::vector<KEPatchModelRef> chain;
    std::unordered_set<std::uint64_t> visited;
    while (source && visited.insert(source->identifier()).second) {
        chain.push_back(source);
        if (source->prototype() != kCombinerPrototype) {
            break;
        }
        const KEPortModelRef start = source->findInputPortWithTag(kCombinerStartTag);
        source = start ? sourceOf(start->identifier()) : nullptr;
    }
    std::reverse(chain.begin(), chain.end());

    KECombinerStack::CombinersByState combinersByState;
    KECombinerStack::ValueConnections valueConnections;
    for (const KEPatchModelRef& patch : chain) {
        const auto state = statesByCombinerId.find(patch->identifier());
        combinersByState.insert_or_assign(state == statesByCombinerId.end() ? 0 : state->second, patch);
        if (const KEPortModelRef value = patch->findInputPortWithTag(kCombinerValueTag)) {
            if (const auto connection = index.connectionInto(value->identifier())) {
                valueConnections.insert_or_assign(patch->identifier(), *connection);
            }
        }
    }
    return KECombinerStack::combinerStackWithTargetPort(port, owner, rootCanvasState,
                                                        std::move(combinersByState), std::move(chain),
                                                        std::move(valueConnections));
}

} // namespace

KEPortBindingModelRef KEPortBindingModel::modelWithLayerPort(KEPortModelRef layerPort,
                                                             KECombinerStackRef combinerStack) {
    return std::make_shared<const KEPortBindingModel>(
        Passkey{}, std::array<KECombinerStackRef, 4>{std::move(combinerStack)}, true, std::move(layerPort),
        nullptr);
}

KEPortBindingModelRef
KEPortBindingModel::modelWithLayerPort(KEPortModelRef layerPort, KEPatchModelRef bindingPatch,
                                       const std::vector<KECombinerStackRef>& combinerStacks) {
    std::array<KECombinerStackRef, 4> slots;
    for (std::size_t i = 0; i < slots.size() && i < combinerStacks.size(); ++i) {
        slots[i] = combinerStacks[i];
    }
    return std::make_shared<const KEPortBindingModel>(Passkey{}, std::move(slots), false,
                                                      std::move(layerPort), std::move(bindingPatch));
}

KEPortBindingModel::KEPortBindingModel(Passkey, std::array<KECombinerStackRef, 4> combinerStacks,
                                       bool isBoundToEntirePort, KEPortModelRef layerPort,
                                       KEPatchModelRef bindingPatch)
    : combinerStacks_(std::move(combinerStacks)), isBoundToEntirePort_(isBoundToEntirePort),
      layerPort_(std::move(layerPort)), bindingPatch_(std::move(bindingPatch)) {}

bool KEPortBindingModel::componentBound(std::size_t index) const {
    return index <= 3 && bindingPatch_ && !isBoundToEntirePort_ && combinerStacks_[index];
}

KECombinerStackRef KEPortBindingModel::entirePortCombinerStack() const {
    if (!KEAssert(isBoundToEntirePort_,
                  "Not valid to ask for a stack for a component when the port is not bound to entire port")) {
        return nullptr;
    }
    return combinerStacks_[0];
}

KECombinerStackRef KEPortBindingModel::combinerStackForComponent(std::size_t index) const {
    if (!KEAssert(!isBoundToEntirePort_,
                  "Not valid to ask for a stack for a component when the port is bound to entire port") ||
        !KEAssert(index <= 3, "Component index out of range")) {
        return nullptr;
    }
    return combinerStacks_[index];
}

KEPortModelRef KEPortBindingModel::targetPortForComponent(std::size_t index) const {
    if (!bindingPatch_ || index >= bindingPatch_->inputs().size()) {
        return nullptr;
    }
    return bindingPatch_->inputs()[index];
}

bool KEPortBindingModel::isEqualToBindingModel(const KEPortBindingModel& other) const {
    if (this == &other) {
        return true;
    }
    // Stacks are built anew at every derivation, so they (and the layer port) compare by identity.
    return layerPort_ == other.layerPort_ && combinerStacks_ == other.combinerStacks_ &&
           KEPatchModel::isEqual(bindingPatch_, other.bindingPatch_);
}

bool KEPortBindingModel::isEqual(const KEPortBindingModelRef& a, const KEPortBindingModelRef& b) {
    if (a == b) {
        return true;
    }
    return a && b && a->isEqualToBindingModel(*b);
}

std::string KEPortBindingModel::description() const {
    return "<KEPortBindingModel " + KEAddressText(this) +
           " boundPort:" + std::to_string(layerPort_ ? layerPort_->identifier() : 0) +
           " bindingPatch:" + (bindingPatch_ ? bindingPatch_->description() : "(null)") +
           " stacks:" + describeStack(combinerStacks_[0]) + " " + describeStack(combinerStacks_[1]) + " " +
           describeStack(combinerStacks_[2]) + " " + describeStack(combinerStacks_[3]) + ">";
}

// ---- Deriving the bindings

KECombinerStackRef KEPortBindingsState::combinerStackForPort(
    const KEPortModelRef& port, const KEPatchModelRef& owner, const KECanvasStateTreeNodeRef& rootCanvasState,
    const CombinersByIdentifier& combinersByIdentifier, const StatesByCombinerId& statesByCombinerId,
    const KEPatchModel& currentPatch) {
    return buildStack(port, owner, rootCanvasState, combinersByIdentifier, statesByCombinerId,
                      PatchIndex(currentPatch));
}

KEPortBindingsStateRef KEPortBindingsState::updatedStateWithCurrentPatch(
    const KEPatchModel& currentPatch, KECanvasStateTreeNodeRef rootCanvasState,
    const std::vector<KELayerRowModelRef>& rowModels, bool isCanvasDocument,
    const KEPortBindingsStateRef& oldBindingsState) {
    CombinersByIdentifier combinersByIdentifier;
    for (const KEPatchModelRef& subpatch : currentPatch.subpatches()) {
        if (subpatch->isLayerBindingOrCombiner()) {
            combinersByIdentifier.insert_or_assign(subpatch->identifier(), subpatch);
        }
    }
    StatesByCombinerId statesByCombinerId;
    if (currentPatch.editorData() && currentPatch.editorData()->canvasStates()) {
        for (const KECanvasStateModelRef& state : *currentPatch.editorData()->canvasStates()) {
            for (const KECanvasStateTransitionAssoc& transition : state->transitions()) {
                // Documents can break what the edits keep; such a transition is left out.
                if (!KEAssert(transition.targetPortId != 0, "This can't be invalid") ||
                    !KEAssert(combinersByIdentifier.contains(transition.combinerId),
                              "Combiner patch is missing.")) {
                    continue;
                }
                statesByCombinerId.insert_or_assign(transition.combinerId, state->identifier());
            }
        }
    }

    const PatchIndex index(currentPatch);
    const BindingsByLayer* previousByLayer =
        oldBindingsState ? &oldBindingsState->bindingModelsByLayerId_ : nullptr;
    BindingsByLayer byLayer;
    BindingsByState byState;
    const auto indexByState = [&byState](const KEPortBindingModelRef& binding,
                                         const KECombinerStackRef& stack) {
        if (!stack) {
            return;
        }
        for (const auto& [state, patch] : stack->combinersByState()) {
            // A binding is listed once per state. Its stacks are indexed one after the other, and a binding
            // of another input never equals it (stacks are new objects at every derivation), so only the
            // last entry can hold it already.
            std::vector<KEPortBindingModelRef>& list = byState[state];
            if (list.empty() || !KEPortBindingModel::isEqual(list.back(), binding)) {
                list.push_back(binding);
            }
        }
    };

    for (const KELayerRowModelRef& row : rowModels) {
        const KEPatchModelRef& layer = row ? row->patch() : nullptr;
        if (!layer) {
            continue;
        }
        const std::map<std::uint64_t, KEPortBindingModelRef>* previousInputs = nullptr;
        if (previousByLayer) {
            const auto found = previousByLayer->find(layer->identifier());
            previousInputs = found == previousByLayer->end() ? nullptr : &found->second;
        }
        std::map<std::uint64_t, KEPortBindingModelRef> inputs;
        for (const KEPortModelRef& input : layer->inputs()) {
            const std::optional<KEConnectionModel> connection = index.connectionInto(input->identifier());
            if (!connection) {
                continue;
            }
            const KEPatchModelRef source = index.subpatch(connection->fromPatch());
            KEPortBindingModelRef binding;
            if (source && source->isHiddenVecBindingPatch()) {
                std::vector<KECombinerStackRef> stacks;
                stacks.reserve(source->inputs().size());
                for (const KEPortModelRef& component : source->inputs()) {
                    stacks.push_back(buildStack(component, source, rootCanvasState, combinersByIdentifier,
                                                statesByCombinerId, index));
                }
                binding = KEPortBindingModel::modelWithLayerPort(input, source, stacks);
            } else if (!source || !source->isLayerBindingOrCombiner()) {
                KELog("Unexpected patch type \"" + (source ? source->prototype() : std::string("(null)")) +
                      "\" connected to a layer port!");
                continue;
            } else {
                binding = KEPortBindingModel::modelWithLayerPort(
                    input, buildStack(input, layer, rootCanvasState, combinersByIdentifier,
                                      statesByCombinerId, index));
            }

            KEPortBindingModelRef recorded = binding;
            if (previousInputs) {
                const auto previous = previousInputs->find(input->identifier());
                if (previous != previousInputs->end() &&
                    KEPortBindingModel::isEqual(previous->second, binding)) {
                    recorded = previous->second;
                }
            }
            inputs.insert_or_assign(input->identifier(), std::move(recorded));

            if (binding->isBoundToEntirePort()) {
                indexByState(binding, binding->combinerStacks()[0]);
            } else {
                for (const KECombinerStackRef& stack : binding->combinerStacks()) {
                    indexByState(binding, stack);
                }
            }
        }
        byLayer.insert_or_assign(layer->identifier(), std::move(inputs));
    }

    if (oldBindingsState && tablesEqual(oldBindingsState->bindingModelsByLayerId_, byLayer) &&
        tablesEqual(oldBindingsState->bindingModelsByState_, byState)) {
        return oldBindingsState;
    }
    return stateWithBindings(std::move(byLayer), std::move(byState), isCanvasDocument,
                             std::move(rootCanvasState));
}

KEPortBindingsStateRef KEPortBindingsState::stateWithBindings(BindingsByLayer bindingModelsByLayerId,
                                                              BindingsByState bindingModelsByState,
                                                              bool isCanvasDocument,
                                                              KECanvasStateTreeNodeRef rootCanvasState) {
    return std::make_shared<const KEPortBindingsState>(Passkey{}, std::move(bindingModelsByLayerId),
                                                       std::move(bindingModelsByState), isCanvasDocument,
                                                       std::move(rootCanvasState));
}

KEPortBindingsState::KEPortBindingsState(Passkey, BindingsByLayer bindingModelsByLayerId,
                                         BindingsByState bindingModelsByState, bool isCanvasDocument,
                                         KECanvasStateTreeNodeRef rootCanvasState)
    : bindingModelsByLayerId_(std::move(bindingModelsByLayerId)),
      bindingModelsByState_(std::move(bindingModelsByState)), isCanvasDocument_(isCanvasDocument),
      rootCanvasState_(std::move(rootCanvasState)) {}

KEPortBindingModelRef KEPortBindingsState::bindingForLayerPort(std::uint64_t portIdentifier,
                                                               std::uint64_t layerIdentifier) const {
    const auto layer = bindingModelsByLayerId_.find(layerIdentifier);
    if (layer == bindingModelsByLayerId_.end()) {
        return nullptr;
    }
    const auto binding = layer->second.find(portIdentifier);
    return binding == layer->second.end() ? nullptr : binding->second;
}

std::optional<std::vector<KEPortBindingModelRef>>
KEPortBindingsState::bindingsForLayerPatch(std::uint64_t layerIdentifier) const {
    const auto layer = bindingModelsByLayerId_.find(layerIdentifier);
    if (layer == bindingModelsByLayerId_.end()) {
        return std::nullopt;
    }
    std::vector<KEPortBindingModelRef> bindings;
    bindings.reserve(layer->second.size());
    for (const auto& [port, binding] : layer->second) {
        bindings.push_back(binding);
    }
    return bindings;
}

std::optional<std::vector<KEPortBindingModelRef>>
KEPortBindingsState::bindingsForState(std::uint64_t stateIdentifier) const {
    const auto state = bindingModelsByState_.find(stateIdentifier);
    if (state == bindingModelsByState_.end()) {
        return std::nullopt;
    }
    return state->second;
}

bool KEPortBindingsState::isEqualToBindingsState(const KEPortBindingsState& other) const {
    if (this == &other) {
        return true;
    }
    return tablesEqual(bindingModelsByLayerId_, other.bindingModelsByLayerId_);
}
