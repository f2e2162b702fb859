#include "Model/KEPortBindingsState.h"

#include "Outcome/KELog.h"
#include "Model/KEPatchModel.h"

#include <utility>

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
    const BindingsByLayer& a = bindingModelsByLayerId_;
    const BindingsByLayer& b = other.bindingModelsByLayerId_;
    if (a.size() != b.size()) {
        return false;
    }
    for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
        if (left->first != right->first || left->second.size() != right->second.size()) {
            return false;
        }
        for (auto l = left->second.begin(), r = right->second.begin(); l != left->second.end(); ++l, ++r) {
            if (l->first != r->first || !KEPortBindingModel::isEqual(l->second, r->second)) {
                return false;
            }
        }
    }
    return true;
}
