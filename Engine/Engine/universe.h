// Universes: independent evaluations of an engine's one composition. Each universe has its own evaluator
// (port values, frame clock, renderer input, last frame's outputs) and its own renderer bridge, through
// which renderers attach to it and step its frames; all of them share the engine's composition, builtin
// registry, configuration and id generator.
//
// The default universe (id 0) lives as long as the engine: it is the document's main evaluation, the one
// the viewer shows and whose frames the editor observes. Others are made and deleted under ids the editor
// chooses, for previews beside the main one.
//
// The coordinator owns the universes and keeps port values consistent: a value the editor sets, clears
// or replaces goes to the composition's stored values first, then to every universe in ascending id;
// override values go to one universe only and are never stored.

#pragma once

#include "Base/value.h"

#include <cstdint>
#include <map>
#include <memory>

namespace kelvo::engine {

class BuiltinRegistry;
class Composition;
class EngineConfig;
class Evaluator;
class IIdGenerator;
class IRendererBridge;

enum class UniverseType : std::int32_t {
    Default = 0,
    Other = 1,
};

class Universe {
  public:
    // Makes the evaluator (of the default kind for UniverseType::Default) and the renderer bridge. The four
    // shared objects must outlive the universe.
    Universe(UniverseType type, BuiltinRegistry* registry, Composition* composition, EngineConfig* config,
             IIdGenerator* idGenerator);
    // Destroys the renderer bridge (which detaches its channels) and then the evaluator.
    ~Universe();
    Universe(const Universe&) = delete;
    Universe& operator=(const Universe&) = delete;

    UniverseType type() const { return type_; }
    Evaluator* evaluator() const { return evaluator_.get(); }
    // Null while the engine is built without a renderer protocol.
    IRendererBridge* rendererBridge() const { return rendererBridge_.get(); }

    // Each goes to the evaluator's execution state.
    void setValue(std::uint64_t portId, Value value);
    void setValues(const std::map<std::uint64_t, Value>& values);
    void replaceValue(const Value& from, const Value& to);
    void clearValue(std::uint64_t portId);
    // Replaces the universe's override values.
    void setOverrideValues(const std::map<std::uint64_t, Value>& values);

  private:
    UniverseType type_;
    EngineConfig* config_;
    BuiltinRegistry* registry_;
    Composition* composition_;
    IIdGenerator* idGenerator_;
    std::unique_ptr<Evaluator> evaluator_;
    std::unique_ptr<IRendererBridge> rendererBridge_; // refers to evaluator_, so declared after it
};

class UniverseCoordinator {
  public:
    using Universes = std::map<std::uint64_t, std::unique_ptr<Universe>>;

    // Creates the default universe. The four shared objects must outlive the coordinator.
    UniverseCoordinator(BuiltinRegistry* registry, Composition* composition, EngineConfig* config,
                        IIdGenerator* idGenerator);
    ~UniverseCoordinator();
    UniverseCoordinator(const UniverseCoordinator&) = delete;
    UniverseCoordinator& operator=(const UniverseCoordinator&) = delete;

    static constexpr std::uint64_t DefaultUniverseID() { return 0; }

    // A new universe under the id; nothing when the id has one already.
    void createUniverse(std::uint64_t id);
    // Destroys the universe under the id, its evaluator and renderer bridge included. An id without a
    // universe, and the default universe, are refused with a line on standard output.
    void deleteUniverse(std::uint64_t id);

    Universe* defaultUniverse() const;
    // Null when the id has no universe; never creates one.
    Universe* universeForID(std::uint64_t id) const;
    // In ascending id; the default universe first.
    const Universes& universes() const { return universes_; }

    // The composition first, then every universe in ascending id.
    void setValue(std::uint64_t portId, Value value);
    void setValues(const std::map<std::uint64_t, Value>& values);
    void replaceValue(const Value& from, const Value& to);
    void clearValue(std::uint64_t portId);
    // Only the universe under the id; nothing when there is none.
    void setOverrideValues(std::map<std::uint64_t, Value> values, std::uint64_t universeId);

  private:
    EngineConfig* config_;
    BuiltinRegistry* registry_;
    Composition* composition_;
    IIdGenerator* idGenerator_;
    Universes universes_;
};

} // namespace kelvo::engine
