#include "Engine/universe.h"

#include "Engine/composition.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/renderer/renderer_bridge.h"
#include "Engine/renderer/renderer_bridge_impl.h"

#include "Base/log_sink.h"

#include <utility>

namespace kelvo::engine {

namespace {

// The renderer bridge of a new universe.
std::unique_ptr<IRendererBridge> makeRendererBridge(Composition* composition, Evaluator* evaluator,
                                                    EngineConfig* config) {
    return std::make_unique<RendererBridgeImpl>(composition, evaluator, config);
}

} // namespace

// ---- Universe

Universe::Universe(UniverseType type, BuiltinRegistry* registry, Composition* composition,
                   EngineConfig* config, IIdGenerator* idGenerator)
    : type_(type), config_(config), registry_(registry), composition_(composition),
      idGenerator_(idGenerator) {
    const EvaluatorType evaluatorType =
        type_ == UniverseType::Default ? EvaluatorType::Default : EvaluatorType::Other;
    evaluator_ = std::make_unique<Evaluator>(evaluatorType, registry_, composition_, config_, idGenerator_);
    rendererBridge_ = makeRendererBridge(composition_, evaluator_.get(), config_);
}

Universe::~Universe() {
    rendererBridge_.reset();
    evaluator_.reset();
}

void Universe::setValue(std::uint64_t portId, Value value) {
    evaluator_->executionState().setToSingle(portId, std::move(value));
}

void Universe::setValues(const std::map<std::uint64_t, Value>& values) {
    evaluator_->executionState().setValues(values);
}

void Universe::replaceValue(const Value& from, const Value& to) {
    evaluator_->executionState().replaceValue(from, to);
}

void Universe::clearValue(std::uint64_t portId) {
    evaluator_->executionState().clearValue(portId);
}

void Universe::setOverrideValues(const std::map<std::uint64_t, Value>& values) {
    evaluator_->executionState().setOverrideValues(values);
}

// ---- UniverseCoordinator

UniverseCoordinator::UniverseCoordinator(BuiltinRegistry* registry, Composition* composition,
                                         EngineConfig* config, IIdGenerator* idGenerator)
    : config_(config), registry_(registry), composition_(composition), idGenerator_(idGenerator) {
    universes_.emplace(DefaultUniverseID(), std::make_unique<Universe>(UniverseType::Default, registry_,
                                                                       composition_, config_, idGenerator_));
}

UniverseCoordinator::~UniverseCoordinator() {
    // Later universes first, the default one last, each bridge before its evaluator.
    while (!universes_.empty()) {
        universes_.erase(std::prev(universes_.end()));
    }
}

void UniverseCoordinator::createUniverse(std::uint64_t id) {
    if (universes_.contains(id)) {
        return;
    }
    universes_.emplace(
        id, std::make_unique<Universe>(UniverseType::Other, registry_, composition_, config_, idGenerator_));
}

void UniverseCoordinator::deleteUniverse(std::uint64_t id) {
    const auto entry = universes_.find(id);
    if (entry == universes_.end()) {
        logLineOf("Failed to delete universe with ID ", id, " because it didn't exist");
        return;
    }
    if (id == DefaultUniverseID()) {
        // The editor bridge and the entry points rely on the default universe for the engine's whole life.
        logLineOf("Failed to delete universe with ID ", id, " because it is the default universe");
        return;
    }
    // Take the universe out of the map before destroying it, so nothing reaches it half destroyed.
    std::unique_ptr<Universe> universe = std::move(entry->second);
    universes_.erase(entry);
    universe.reset();
}

Universe* UniverseCoordinator::defaultUniverse() const {
    return universes_.at(DefaultUniverseID()).get();
}

Universe* UniverseCoordinator::universeForID(std::uint64_t id) const {
    const auto entry = universes_.find(id);
    return entry == universes_.end() ? nullptr : entry->second.get();
}

void UniverseCoordinator::setValue(std::uint64_t portId, Value value) {
    composition_->setValue(portId, value);
    for (const auto& [id, universe] : universes_) {
        universe->setValue(portId, value);
    }
}

void UniverseCoordinator::setValues(const std::map<std::uint64_t, Value>& values) {
    composition_->setValues(values);
    for (const auto& [id, universe] : universes_) {
        universe->setValues(values);
    }
}

void UniverseCoordinator::replaceValue(const Value& from, const Value& to) {
    composition_->replaceValue(from, to);
    for (const auto& [id, universe] : universes_) {
        universe->replaceValue(from, to);
    }
}

void UniverseCoordinator::clearValue(std::uint64_t portId) {
    composition_->clearValue(portId);
    for (const auto& [id, universe] : universes_) {
        universe->clearValue(portId);
    }
}

void UniverseCoordinator::setOverrideValues(std::map<std::uint64_t, Value> values, std::uint64_t universeId) {
    if (Universe* universe = universeForID(universeId)) {
        universe->setOverrideValues(values);
    }
}

} // namespace kelvo::engine
