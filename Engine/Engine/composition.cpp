#include "Engine/composition.h"

#include "Engine/resource/resource_manager.h"

#include <utility>

namespace kelvo::engine {

void ValueStore::set(std::uint64_t portId, Value value) {
    values_.insert_or_assign(portId, std::move(value));
}

void ValueStore::setValues(Map values) {
    values_ = std::move(values);
}

std::optional<Value> ValueStore::get(std::uint64_t portId) const {
    const auto found = values_.find(portId);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void ValueStore::replaceValue(const Value& from, const Value& to) {
    for (auto& [portId, value] : values_) {
        if (value == from) {
            value = to;
        }
    }
}

void ValueStore::erase(std::uint64_t portId) {
    values_.erase(portId);
}

void ValueStore::clear() {
    values_.clear();
}

Composition::Composition(std::unique_ptr<IResourceManager> resourceManager)
    : valueStore_(std::make_unique<ValueStore>()), resourceManager_(std::move(resourceManager)) {}

Composition::~Composition() = default;

template <typename P> void Composition::replaceRoot(P&& patch) {
    if (patch == rootPatch_) {
        return;
    }
    rootPatch_ = std::forward<P>(patch);
    ++rootGeneration_;
    rootEvalPatchStale_ = true;
    notify(CompositionEvent::Changed);
}

void Composition::refreshRootEvalPatch() const {
    if (rootEvalPatchStale_) {
        rootEvalPatch_ = EvalPatch(rootPatch_);
        rootEvalPatchStale_ = false;
    }
}

EvalPatch& Composition::rootEvalPatch() {
    refreshRootEvalPatch();
    return rootEvalPatch_;
}

const EvalPatch& Composition::rootEvalPatch() const {
    refreshRootEvalPatch();
    return rootEvalPatch_;
}

void Composition::setRootPatch(const Patch& patch) {
    replaceRoot(patch);
}

void Composition::setRootPatch(Patch&& patch) {
    replaceRoot(std::move(patch));
}

void Composition::setLibraryPatch(const Patch& patch, const std::string& name) {
    libraryPatches_.insert_or_assign(name, patch);
}

std::optional<Patch> Composition::getLibraryPatch(const std::string& name) const {
    const auto found = libraryPatches_.find(name);
    if (found == libraryPatches_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void Composition::setValue(std::uint64_t portId, Value value) {
    valueStore_->set(portId, std::move(value));
    notify(CompositionEvent::Changed);
}

void Composition::setValues(ValueStore::Map values) {
    valueStore_->setValues(std::move(values));
    notify(CompositionEvent::Changed);
}

void Composition::clearValue(std::uint64_t portId) {
    valueStore_->erase(portId);
    notify(CompositionEvent::Changed);
}

std::optional<Value> Composition::getValue(std::uint64_t portId) const {
    return valueStore_->get(portId);
}

void Composition::replaceValue(const Value& from, const Value& to) {
    valueStore_->replaceValue(from, to);
}

void Composition::clearValues() {
    valueStore_->clear();
}

void Composition::notifyDidExecute() {
    notify(CompositionEvent::DidExecute);
}

} // namespace kelvo::engine
