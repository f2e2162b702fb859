// EngineConfig: the engine's settings, a map from key to tree that the editor sets one entry at a time.
//
// Code that uses a setting reads `settings` directly by key; a key never set reads as the undefined tree
// (indexing inserts it, which changes no reading). Every `set` notifies `ConfigEvent::Changed`, also when
// the value did not change, so a reader can tell in which frame the configuration last changed.

#pragma once

#include "Engine/observable.h"

#include "Base/unstructured.h"

#include <cstdint>
#include <map>
#include <string>

namespace kelvo::engine {

enum class ConfigEvent : std::int32_t {
    Changed = 0,
};

class EngineConfig : public Observable<EngineConfig, ConfigEvent> {
  public:
    EngineConfig() = default;

    // Creates or replaces the entry, then notifies Changed.
    void set(std::string key, Unstructured value);

    std::map<std::string, Unstructured> settings;
};

} // namespace kelvo::engine
