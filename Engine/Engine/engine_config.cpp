#include "Engine/engine_config.h"

#include <utility>

namespace kelvo::engine {

void EngineConfig::set(std::string key, Unstructured value) {
    settings[std::move(key)] = std::move(value);
    notify(ConfigEvent::Changed);
}

} // namespace kelvo::engine
