#include "Engine/serializer/yaml_serializer.h"

namespace kelvo::engine {

std::unique_ptr<ISerializer> YamlSerializerFactory::makeSerializer() {
    return std::make_unique<YamlSerializer>();
}

std::unique_ptr<IDeserializer> YamlSerializerFactory::makeDeserializer() {
    return std::make_unique<YamlSerializer>();
}

} // namespace kelvo::engine
